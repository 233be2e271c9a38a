/*
 * Turns the Google Cast state into texts, icons and numbers for the cast sheet, and sends its
 * button presses to the controller. The watcher copies each new state into state_, the getters
 * compute from that copy, and changed() makes the view read them again. Presses do not touch
 * state_: their effect comes back through the watcher. A shared CastSheetEnd links the sheet to
 * showCastSheet's task, which wakes on done() and asks the host to close the sheet.
 */
#include "features/cast/presentation/cast_sheet_model.h"

#include <qcoro/qcorosignal.h>

#include <QPointer>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

#include "features/cast/providers/google_cast_route.h"
#include "shared/views/dialog_host.h"

namespace vorelune {

// Closing and destroying a sheet both lead here, so the flag keeps done() to one emission.
void CastSheetEnd::settle() {
    if (settled_) {
        return;
    }
    settled_ = true;
    Q_EMIT done();
}

CastSheetModel::CastSheetModel(di::Container& container, std::shared_ptr<CastSheetEnd> end,
                               QObject* parent)
    : QObject(parent), container_(container), watcher_(container), end_(std::move(end)) {
    watcher_.watch(googleCastProvider, [this](const GoogleCastState& next) {
        state_ = next;
        Q_EMIT changed();
    });
}

CastSheetModel::~CastSheetModel() {
    // Covers a sheet destroyed without close(); the waiting task would otherwise stay suspended.
    end_->settle();
}

GoogleCastController* CastSheetModel::controller() const {
    // Null once the container is disposed, so each caller tests the pointer before using it.
    if (container_.isDisposed()) {
        return nullptr;
    }
    return &container_.read(googleCastProvider.notifier());
}

QString CastSheetModel::headerIcon() const {
    return state_.connected ? QStringLiteral("cast_connected") : QStringLiteral("cast");
}

QString CastSheetModel::statusText() const {
    // isPlaying can be true with nothing on the receiver, as stopCasting leaves it, so casting is
    // tested first.
    if (!state_.casting) {
        return QStringLiteral("Connecté");
    }
    return state_.isPlaying ? QStringLiteral("En cours de lecture") : QStringLiteral("En pause");
}

QString CastSheetModel::searchLabel() const {
    if (!state_.devices.isEmpty()) {
        return QStringLiteral("Arrêter la recherche");
    }
    return state_.discovering ? QStringLiteral("Recherche en cours...")
                              : QStringLiteral("Rechercher des appareils");
}

QString CastSheetModel::searchIcon() const {
    return state_.discovering ? QStringLiteral("stop") : QStringLiteral("search");
}

QVariantList CastSheetModel::devices() const {
    QVariantList list;
    for (const CastDevice& device : state_.devices) {
        const bool chromecast = device.protocol == CastProtocol::chromecast;
        list.append(QVariantMap{
            {QStringLiteral("name"), device.name},
            {QStringLiteral("subtitle"),
             chromecast ? QStringLiteral("Chromecast / Home") : castProtocolName(device.protocol)},
            {QStringLiteral("icon"),
             chromecast ? QStringLiteral("cast") : QStringLiteral("devices_other")},
        });
    }
    return list;
}

QString CastSheetModel::castButtonLabel() const {
    return state_.casting ? QStringLiteral("Revenir sur cet appareil")
                          : QStringLiteral("Lancer sur ") + deviceName();
}

QString CastSheetModel::castButtonIcon() const {
    return state_.casting ? QStringLiteral("phone") : QStringLiteral("cast");
}

double CastSheetModel::seekMaximum() const {
    // A duration of 215000 ms gives 215000.0; a missing, zero or negative one gives 1.0, so the
    // seek range is never empty.
    const qint64 duration = state_.duration ? state_.duration->count() : 0;
    return duration > 0 ? static_cast<double>(duration) : 1.0;
}

double CastSheetModel::seekValue() const {
    // A position of 216000 ms in a 215000 ms track gives 215000.0. The clamp needs an upper bound
    // that is not below 0, which seekMaximum guarantees.
    return std::clamp(static_cast<double>(state_.position.count()), 0.0, seekMaximum());
}

QString CastSheetModel::playPauseLabel() const {
    return state_.isPlaying ? QStringLiteral("Mettre en pause") : QStringLiteral("Lire");
}

QString CastSheetModel::playPauseIcon() const {
    return state_.isPlaying ? QStringLiteral("pause") : QStringLiteral("play");
}

void CastSheetModel::pressSearch() {
    GoogleCastController* cast = controller();
    if (!cast || state_.connecting) {
        return;
    }
    // While a search has found nothing the list is still empty, and startDiscovery ignores the
    // extra call.
    if (state_.devices.isEmpty()) {
        cast->startDiscovery();
    } else {
        cast->stopDiscovery();
    }
}

void CastSheetModel::connectDevice(int index) {
    GoogleCastController* cast = controller();
    // The view's index may be stale, since a new search empties the list.
    if (!cast || state_.connecting || index < 0 || index >= state_.devices.size()) {
        return;
    }
    cast->connect(state_.devices[index]);
}

void CastSheetModel::reconnectLastDevice() {
    GoogleCastController* cast = controller();
    if (!cast || state_.connecting || !state_.lastDeviceName) {
        return;
    }
    cast->reconnectLastDevice();
}

void CastSheetModel::pressCastButton() {
    if (GoogleCastController* cast = controller()) {
        if (state_.casting) {
            cast->stopCasting();
        } else {
            cast->castCurrent();
        }
    }
}

void CastSheetModel::disconnect() {
    if (GoogleCastController* cast = controller()) {
        cast->disconnect();
    }
}

void CastSheetModel::togglePlayPause() {
    if (GoogleCastController* cast = controller()) {
        // Buffering counts as playing in the controller, so a press during it pauses.
        if (state_.isPlaying) {
            cast->pause();
        } else {
            cast->play();
        }
    }
}

void CastSheetModel::skipToPrevious() {
    if (GoogleCastController* cast = controller()) {
        cast->skipToPrevious();
    }
}

void CastSheetModel::skipToNext() {
    if (GoogleCastController* cast = controller()) {
        cast->skipToNext();
    }
}

void CastSheetModel::seekTo(double positionMs) {
    if (GoogleCastController* cast = controller()) {
        // Negative input becomes 0 and the rest rounds to whole milliseconds: 1500.6 seeks to
        // 1501.
        cast->seek(std::chrono::milliseconds(std::llround(std::max(positionMs, 0.0))));
    }
}

void CastSheetModel::close() {
    end_->settle();
}

namespace {

QCoro::Task<void> waitForSheet(std::weak_ptr<DialogHost> shownBy, QPointer<CastSheetModel> model,
                               std::shared_ptr<CastSheetEnd> end) {
    // A signal emitted before the wait is not seen, so an end already settled must skip it.
    if (!end->settled()) {
        co_await qCoro(end.get(), &CastSheetEnd::done);
    }
    // The host may have destroyed the model, and the host itself may be gone; both are held weakly
    // so that this wait keeps neither alive.
    if (model) {
        if (auto host = shownBy.lock()) {
            host->close(model.data());
        }
    }
}

}  // namespace

QCoro::Task<void> showCastSheet(di::Container& container) {
    // Everything that needs the container happens before the first wait.
    std::shared_ptr<DialogHost> host = container.read(dialogHostProvider);
    auto end = std::make_shared<CastSheetEnd>();
    auto owned = std::make_unique<CastSheetModel>(container, end);
    QPointer<CastSheetModel> model(owned.get());
    host->show(QStringLiteral("CastSheet"), std::move(owned));
    return waitForSheet(host, model, std::move(end));
}

di::Override googleCastRouteOverride() {
    return di::overrideWith(castRouteProvider, [](di::Ref& ref) {
        di::Container* container = &ref.container();
        return makeGoogleCastRoute(ref, [container] {
            if (!container->isDisposed()) {
                // The returned task is dropped: the coroutine runs on by itself until the sheet
                // ends.
                showCastSheet(*container);
            }
        });
    });
}

}  // namespace vorelune
