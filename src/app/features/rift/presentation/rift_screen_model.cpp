/*
 * Keeps a copy of the controller's state and derives the page's texts from it. Each state from
 * riftProvider goes through show(), which stores it, points the track watcher at the session's
 * track and then emits changed(), so the getters read the new copy. join() and leave() set busy_
 * and hand the controller's coroutine to run(), whose callback clears it. The getters hold no
 * session data of their own, except the playing text, which waits for the track to load.
 */
#include "features/rift/presentation/rift_screen_model.h"

#include <qcoro/qcorotask.h>

#include <QLoggingCategory>
#include <QPointer>
#include <exception>
#include <utility>

#include "core/di/async_value.h"
#include "core/di/container.h"
#include "core/models/track.h"
#include "features/catalog/providers/catalog_providers.h"
#include "features/rift/providers/rift_controller.h"

namespace vorelune {

namespace {

Q_LOGGING_CATEGORY(riftScreenLog, "vorelune.rift", QtWarningMsg)

// Runs a step of the controller; the page shows what comes of it through the
// controller's state, and stops being busy once it ended (if still shown).
QCoro::Task<> run(QPointer<RiftScreenModel> page, QCoro::Task<> step,
                  std::function<void(RiftScreenModel&)> done) {
    try {
        // The callers drop the task run() returns, so a std::exception has to end here. The
        // controller's join() lets a failure to store the id through, and that one only reaches
        // the log.
        co_await std::move(step);
    } catch (const std::exception& failure) {
        qCWarning(riftScreenLog) << "session step failed:" << failure.what();
    }
    // The page can be destroyed while the step is suspended. The QPointer is null by then, and the
    // callback is skipped.
    if (page) {
        done(*page);
    }
}

}  // namespace

RiftScreenModel::RiftScreenModel(const PageContext& context, QObject* parent)
    : QObject(parent),
      container_(context.container),
      stateWatcher_(context.container),
      trackWatcher_(context.container),
      state_(std::make_unique<CastState>()) {
    // show() writes through state_, so the copy has to exist before the watch begins.
    stateWatcher_.watch(riftProvider, [this](const CastState& state) { show(state); });
}

// Defined here because deleting through unique_ptr needs the full CastState, which the header only
// declares.
RiftScreenModel::~RiftScreenModel() = default;

void RiftScreenModel::show(const CastState& state) {
    *state_ = state;
    followTrack(state.lastSession ? sessionTrackId(*state.lastSession) : std::nullopt);
    // Comes after the copy and the track change, so that listeners read both in their new form.
    Q_EMIT changed();
}

void RiftScreenModel::followTrack(const std::optional<QString>& trackId) {
    // Polling brings a state every few seconds; while the track stays the same, its watch and its
    // text are left alone.
    if (trackId == trackId_) {
        return;
    }
    trackId_ = trackId;
    trackWatcher_.clear();
    // With a new track the text stays blank until the title arrives.
    playing_ = trackId ? QString() : QStringLiteral("Rien en lecture");
    if (!trackId) {
        return;
    }
    // A track still loading matches neither branch, so the text stays as it was. Title "A" with
    // artist "B" gives "A — B"; without an artist it gives "A".
    trackWatcher_.watch(trackDetailProvider(*trackId), [this](const di::AsyncValue<Track>& track) {
        if (track.hasValue()) {
            const Track& t = track.requireValue();
            playing_ =
                t.artist().isEmpty() ? t.title() : t.title() + QStringLiteral(" — ") + t.artist();
        } else if (track.isError()) {
            playing_ = QStringLiteral("Piste inconnue");
        }
        Q_EMIT changed();
    });
}

bool RiftScreenModel::active() const {
    return state_->isActive();
}

QString RiftScreenModel::heading() const {
    return active() ? QStringLiteral("Session en cours") : QStringLiteral("Aucune session");
}

QString RiftScreenModel::message() const {
    if (active()) {
        // The id is set before the first document has been read, and this text covers that gap.
        return state_->lastSession ? QString() : QStringLiteral("Connexion à la session…");
    }
    return QStringLiteral(
        "Rejoignez une session d’écoute partagée pour écouter ce que joue un autre appareil.");
}

QString RiftScreenModel::code() const {
    return state_->sessionCode.value_or(QStringLiteral("—"));
}

QString RiftScreenModel::role() const {
    if (!state_->role) {
        return QStringLiteral("—");
    }
    // Whatever role is not the host role is shown as a listener.
    return *state_->role == QString::fromLatin1(kRiftHostRole) ? QStringLiteral("Hôte")
                                                               : QStringLiteral("Auditeur");
}

QString RiftScreenModel::participants() const {
    if (!state_->lastSession || !state_->lastSession->is_object()) {
        return QStringLiteral("—");
    }
    auto it = state_->lastSession->find("participants");
    // A missing or malformed list shows a dash, while an empty array shows "0 participants".
    if (it == state_->lastSession->end() || !it->is_array()) {
        return QStringLiteral("—");
    }
    const auto count = static_cast<int>(it->size());
    return count == 1 ? QStringLiteral("1 participant")
                      : QStringLiteral("%1 participants").arg(count);
}

QString RiftScreenModel::error() const {
    return state_->error.value_or(QString());
}

void RiftScreenModel::setFieldText(const QString& text) {
    if (text == fieldText_) {
        return;
    }
    fieldText_ = text;
    fieldError_.clear();
    Q_EMIT fieldTextChanged();
}

void RiftScreenModel::join() {
    const QString id = fieldText_.trimmed();
    // Tested before busy_, so a blank field gets its error text even while a step runs.
    if (id.isEmpty()) {
        fieldError_ = QStringLiteral("Saisissez l’identifiant de la session.");
        Q_EMIT fieldTextChanged();
        return;
    }
    if (busy_) {
        return;
    }
    // Set before the controller is called, because its coroutine runs at once up to its first
    // wait.
    busy_ = true;
    Q_EMIT changed();
    run(this, container_.read(riftProvider.notifier()).join(id), [](RiftScreenModel& page) {
        // Reached after a failed step too, since run() calls back either way.
        page.busy_ = false;
        page.fieldText_.clear();
        Q_EMIT page.fieldTextChanged();
        Q_EMIT page.changed();
    });
}

void RiftScreenModel::leave() {
    if (busy_) {
        return;
    }
    busy_ = true;
    Q_EMIT changed();
    run(this, container_.read(riftProvider.notifier()).leave(), [](RiftScreenModel& page) {
        page.busy_ = false;
        Q_EMIT page.changed();
    });
}

}  // namespace vorelune
