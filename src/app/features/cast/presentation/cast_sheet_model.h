#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <memory>

#include "core/di/container.h"
#include "core/di/provider_watcher.h"
#include "features/cast/providers/google_cast_provider.h"
#include "features/player/providers/cast_route.h"

namespace vorelune {

// Tells the task that waits for a cast sheet that it has gone. The task holds
// it, so it outlives the sheet's model.
class CastSheetEnd : public QObject {
    Q_OBJECT

public:
    // The first call counts.
    void settle();
    bool settled() const { return settled_; }

Q_SIGNALS:
    void done();

private:
    bool settled_ = false;
};

// The cast sheet: finding receivers, connecting, casting and controlling the
// receiver. Every text and decision follows from the Google Cast state; the
// sheet keeps nothing of its own. Its view is CastSheet.qml.
class CastSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showCastSheet")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(bool casting READ casting NOTIFY changed)
    Q_PROPERTY(bool discovering READ discovering NOTIFY changed)
    Q_PROPERTY(bool connecting READ connecting NOTIFY changed)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY changed)
    Q_PROPERTY(QString headerIcon READ headerIcon NOTIFY changed)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool hasLastDevice READ hasLastDevice NOTIFY changed)
    Q_PROPERTY(QString lastDeviceName READ lastDeviceName NOTIFY changed)
    Q_PROPERTY(QString lastDeviceSubtitle READ lastDeviceSubtitle CONSTANT)
    Q_PROPERTY(QString searchLabel READ searchLabel NOTIFY changed)
    Q_PROPERTY(QString searchIcon READ searchIcon NOTIFY changed)
    Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)
    Q_PROPERTY(QString castButtonLabel READ castButtonLabel NOTIFY changed)
    Q_PROPERTY(QString castButtonIcon READ castButtonIcon NOTIFY changed)
    Q_PROPERTY(QString disconnectLabel READ disconnectLabel CONSTANT)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(double seekMaximum READ seekMaximum NOTIFY changed)
    Q_PROPERTY(double seekValue READ seekValue NOTIFY changed)
    Q_PROPERTY(QString playPauseLabel READ playPauseLabel NOTIFY changed)
    Q_PROPERTY(QString playPauseIcon READ playPauseIcon NOTIFY changed)
    Q_PROPERTY(QString previousLabel READ previousLabel CONSTANT)
    Q_PROPERTY(QString nextLabel READ nextLabel CONSTANT)
    Q_PROPERTY(QString seekLabel READ seekLabel CONSTANT)

public:
    CastSheetModel(di::Container& container, std::shared_ptr<CastSheetEnd> end,
                   QObject* parent = nullptr);
    // A sheet taken away by its host counts as closed.
    ~CastSheetModel() override;

    static QString title() { return QStringLiteral("Cast"); }
    bool connected() const { return state_.connected; }
    bool casting() const { return state_.casting; }
    bool discovering() const { return state_.discovering; }
    bool connecting() const { return state_.connecting; }
    bool isPlaying() const { return state_.isPlaying; }
    QString headerIcon() const;
    QString deviceName() const { return state_.deviceName.value_or(QString()); }
    QString statusText() const;
    bool hasLastDevice() const { return state_.lastDeviceName.has_value(); }
    QString lastDeviceName() const { return state_.lastDeviceName.value_or(QString()); }
    static QString lastDeviceSubtitle() { return QStringLiteral("Dernier appareil"); }
    QString searchLabel() const;
    QString searchIcon() const;
    // One map per device: "name", "subtitle", "icon".
    QVariantList devices() const;
    QString castButtonLabel() const;
    QString castButtonIcon() const;
    static QString disconnectLabel() { return QStringLiteral("Déconnecter"); }
    QString errorText() const { return state_.error.value_or(QString()); }
    // Milliseconds; 1 when the duration is unknown or zero.
    double seekMaximum() const;
    // The position in milliseconds, kept within 0 … seekMaximum.
    double seekValue() const;
    QString playPauseLabel() const;
    QString playPauseIcon() const;
    static QString previousLabel() { return QStringLiteral("Titre précédent"); }
    static QString nextLabel() { return QStringLiteral("Titre suivant"); }
    static QString seekLabel() { return QStringLiteral("Position de lecture"); }

    // The search button: starts looking while nothing is listed, stops once
    // something is. Ignored while connecting.
    Q_INVOKABLE void pressSearch();
    // Connects to the device at `index` of the list, unless a connection is
    // under way.
    Q_INVOKABLE void connectDevice(int index);
    Q_INVOKABLE void reconnectLastDevice();
    // "Lancer sur …" or "Revenir sur cet appareil".
    Q_INVOKABLE void pressCastButton();
    Q_INVOKABLE void disconnect();
    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void skipToPrevious();
    Q_INVOKABLE void skipToNext();
    Q_INVOKABLE void seekTo(double positionMs);
    Q_INVOKABLE void close();

Q_SIGNALS:
    void changed();

private:
    GoogleCastController* controller() const;

    di::Container& container_;
    di::ProviderWatcher watcher_;
    GoogleCastState state_;
    std::shared_ptr<CastSheetEnd> end_;
};

// Shows the cast sheet over the window (through the dialog host) and
// completes when it closes. Closing it stops neither discovery, casting nor
// the session.
QCoro::Task<void> showCastSheet(di::Container& container);

// The player screens' Cast route in this app: the Google Cast controller,
// with the cast sheet as its device picker.
di::Override googleCastRouteOverride();

}  // namespace vorelune
