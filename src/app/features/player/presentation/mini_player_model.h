#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <memory>

#include "core/navigation/screen_registry.h"
#include "features/player/presentation/player_controls.h"
#include "features/player/presentation/volume_control_model.h"

namespace vorelune {

class AppRouter;

// The bar under the shell's pages that shows the current item and the
// transport buttons; nothing at all while nothing plays. Its view is
// MiniPlayerBar.qml.
class MiniPlayerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell")
    Q_PROPERTY(bool active READ active NOTIFY itemChanged)
    Q_PROPERTY(QString title READ title NOTIFY itemChanged)
    Q_PROPERTY(QString coverFile READ coverFile NOTIFY itemChanged)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY itemChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
    Q_PROPERTY(bool subtitleIsCast READ subtitleIsCast NOTIFY subtitleChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(QString playPauseLabel READ playPauseLabel NOTIFY playingChanged)
    Q_PROPERTY(QString playPauseIcon READ playPauseIcon NOTIFY playingChanged)
    Q_PROPERTY(QString previousLabel READ previousLabel CONSTANT)
    Q_PROPERTY(QString nextLabel READ nextLabel CONSTANT)
    Q_PROPERTY(QString openLabel READ openLabel CONSTANT)
    Q_PROPERTY(vorelune::VolumeControlModel* volume READ volume CONSTANT)

public:
    explicit MiniPlayerModel(const PageContext& context, QObject* parent = nullptr);
    ~MiniPlayerModel() override;

    // Whether there is a current item to show.
    bool active() const { return controls_.item().has_value(); }
    QString title() const;
    QString coverFile() const;
    QString coverUrl() const;
    // "Cast → " and the device while casting, else the artist.
    QString subtitle() const;
    bool subtitleIsCast() const { return controls_.casting(); }
    bool playing() const { return controls_.derived().playing; }
    QString playPauseLabel() const;
    QString playPauseIcon() const;
    static QString previousLabel() { return QStringLiteral("Titre précédent"); }
    static QString nextLabel() { return QStringLiteral("Titre suivant"); }
    // The name of the bar itself, which opens the full player.
    static QString openLabel() { return QStringLiteral("Lecteur"); }
    VolumeControlModel* volume() { return &volume_; }

    // The bar's least height for a window width.
    Q_INVOKABLE static double barHeight(double windowWidth);

    Q_INVOKABLE void togglePlayPause() { controls_.togglePlayPause(); }
    Q_INVOKABLE void skipToPrevious() { controls_.skipToPrevious(); }
    Q_INVOKABLE void skipToNext() { controls_.skipToNext(); }
    // A tap on the bar outside its buttons: the full player.
    Q_INVOKABLE void openPlayer();

Q_SIGNALS:
    void itemChanged();
    void subtitleChanged();
    void playingChanged();

private:
    std::shared_ptr<AppRouter> router_;
    PlayerControls controls_;
    VolumeControlModel volume_;
};

}  // namespace vorelune
