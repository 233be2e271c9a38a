#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

#include "core/navigation/screen_registry.h"
#include "features/player/presentation/lyrics_view_model.h"
#include "features/player/presentation/player_controls.h"
#include "features/player/presentation/player_queue_model.h"
#include "features/player/presentation/volume_control_model.h"

namespace vorelune {

class AppRouter;

// The page of "/player": the empty state while nothing plays, else the
// now-playing panel (cover, titles, seek bar, control row) and, on wide
// bodies, the side panel with the queue and the lyrics. Its view is
// FullPlayerScreen.qml.
//
// The position changes up to every 16 ms while playing; it only touches the
// seek bar's properties (positionChanged), never the rest of the page.
class FullPlayerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the router view")

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
    Q_PROPERTY(QString emptyMessage READ emptyMessage CONSTANT)
    Q_PROPERTY(QString exploreLabel READ exploreLabel CONSTANT)
    Q_PROPERTY(QString collapseLabel READ collapseLabel CONSTANT)
    Q_PROPERTY(QString lyricsLabel READ lyricsLabel CONSTANT)
    Q_PROPERTY(QString queueTabLabel READ queueTabLabel CONSTANT)
    Q_PROPERTY(QString emptyQueueText READ emptyQueueText CONSTANT)
    Q_PROPERTY(QString seekBarLabel READ seekBarLabel CONSTANT)
    Q_PROPERTY(QString previousLabel READ previousLabel CONSTANT)
    Q_PROPERTY(QString nextLabel READ nextLabel CONSTANT)

    Q_PROPERTY(bool hasItem READ hasItem NOTIFY itemChanged)
    Q_PROPERTY(QString itemTitle READ itemTitle NOTIFY itemChanged)
    Q_PROPERTY(QString itemArtist READ itemArtist NOTIFY itemChanged)
    Q_PROPERTY(QString coverFile READ coverFile NOTIFY itemChanged)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY itemChanged)
    Q_PROPERTY(vorelune::LyricsViewModel* lyrics READ lyrics NOTIFY itemChanged)
    Q_PROPERTY(vorelune::PlayerQueueModel* queue READ queue CONSTANT)
    Q_PROPERTY(vorelune::VolumeControlModel* volume READ volume CONSTANT)

    Q_PROPERTY(bool castAvailable READ castAvailable NOTIFY castChanged)
    Q_PROPERTY(bool casting READ casting NOTIFY castChanged)
    Q_PROPERTY(QString castIcon READ castIcon NOTIFY castChanged)
    Q_PROPERTY(QString castLabel READ castLabel NOTIFY castChanged)
    Q_PROPERTY(QString castingText READ castingText NOTIFY castChanged)

    Q_PROPERTY(bool playing READ playing NOTIFY controlsChanged)
    Q_PROPERTY(QString playPauseLabel READ playPauseLabel NOTIFY controlsChanged)
    Q_PROPERTY(QString playPauseIcon READ playPauseIcon NOTIFY controlsChanged)
    Q_PROPERTY(bool modesEnabled READ modesEnabled NOTIFY controlsChanged)
    Q_PROPERTY(bool shuffleOn READ shuffleOn NOTIFY controlsChanged)
    Q_PROPERTY(QString shuffleLabel READ shuffleLabel NOTIFY controlsChanged)
    Q_PROPERTY(bool repeatActive READ repeatActive NOTIFY controlsChanged)
    Q_PROPERTY(QString repeatIcon READ repeatIcon NOTIFY controlsChanged)
    Q_PROPERTY(QString repeatLabel READ repeatLabel NOTIFY controlsChanged)

    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged)
    Q_PROPERTY(double bufferedPosition READ bufferedPosition NOTIFY bufferedChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY durationChanged)

public:
    using Ms = std::chrono::milliseconds;

    static constexpr double kTwoColumnWidth = 860;
    static constexpr double kBodySideMargin = 20;
    static constexpr double kBodyVerticalMargin = 12;
    static constexpr double kColumnGap = 16;

    explicit FullPlayerModel(const PageContext& context, QObject* parent = nullptr);
    ~FullPlayerModel() override;

    static QString title() { return QStringLiteral("Lecteur"); }
    static QString emptyTitle() { return QStringLiteral("Rien en lecture"); }
    static QString emptyMessage() { return QStringLiteral("Choisis un titre pour commencer."); }
    static QString exploreLabel() { return QStringLiteral("Explorer la musique"); }
    static QString collapseLabel() { return QStringLiteral("Réduire le lecteur"); }
    static QString lyricsLabel() { return QStringLiteral("Paroles"); }
    static QString queueTabLabel() { return QStringLiteral("À suivre"); }
    static QString emptyQueueText() { return QStringLiteral("File vide."); }
    static QString seekBarLabel() { return QStringLiteral("Position de lecture"); }
    static QString previousLabel() { return QStringLiteral("Titre précédent"); }
    static QString nextLabel() { return QStringLiteral("Titre suivant"); }

    bool hasItem() const { return controls_.item().has_value(); }
    QString itemTitle() const;
    QString itemArtist() const;
    QString coverFile() const;
    QString coverUrl() const;
    // Made with the first item and then kept on the current item's id.
    LyricsViewModel* lyrics() const { return lyrics_.get(); }
    PlayerQueueModel* queue() { return &queue_; }
    VolumeControlModel* volume() { return &volume_; }

    bool castAvailable() const { return controls_.castAvailable(); }
    bool casting() const { return controls_.casting(); }
    QString castIcon() const;
    QString castLabel() const;
    // "Diffusion sur " and the device while casting, else empty.
    QString castingText() const;

    bool playing() const { return controls_.derived().playing; }
    QString playPauseLabel() const;
    QString playPauseIcon() const;
    // Shuffle and repeat act on the local queue only.
    bool modesEnabled() const { return !controls_.casting(); }
    bool shuffleOn() const { return controls_.derived().shuffleOn; }
    QString shuffleLabel() const;
    RepeatMode repeatMode() const { return controls_.derived().repeatMode; }
    bool repeatActive() const { return repeatMode() != RepeatMode::none; }
    QString repeatIcon() const;
    QString repeatLabel() const;

    // Milliseconds, for the seek bar.
    double position() const;
    QString positionText() const;
    double bufferedPosition() const;
    double duration() const;
    QString durationText() const;

    // The seek bar's own labels: m:ss below one hour, h:mm:ss from one hour.
    static QString timeLabel(Ms time);

    // The lyrics button of the app bar, instead of the side panel: on a
    // window narrower than the two-column width, and whenever the body has a
    // single column (a side rail can leave a wide window one column, and the
    // lyrics would be out of reach).
    Q_INVOKABLE static bool showsLyricsButton(double windowWidth, double bodyWidth);
    // Now-playing panel and side panel side by side: on a body (the page less
    // its margins) at least as wide as the two-column width.
    Q_INVOKABLE static bool twoColumns(double bodyWidth);
    Q_INVOKABLE static double coverSide(double windowWidth, double windowHeight);

    Q_INVOKABLE void togglePlayPause() { controls_.togglePlayPause(); }
    Q_INVOKABLE void skipToPrevious() { controls_.skipToPrevious(); }
    Q_INVOKABLE void skipToNext() { controls_.skipToNext(); }
    Q_INVOKABLE void seek(double positionMs);
    Q_INVOKABLE void toggleShuffle() { controls_.toggleShuffle(); }
    Q_INVOKABLE void cycleRepeat() { controls_.cycleRepeat(); }
    Q_INVOKABLE void openCastSheet() { controls_.openCastSheet(); }
    // "Réduire le lecteur".
    Q_INVOKABLE void collapse();
    // "Explorer la musique".
    Q_INVOKABLE void exploreMusic();
    // The lyrics dialog of the current item (narrow windows).
    Q_INVOKABLE void openLyrics();

Q_SIGNALS:
    void itemChanged();
    void castChanged();
    void controlsChanged();
    void positionChanged();
    void bufferedChanged();
    void durationChanged();

private:
    void followItem();

    di::Container& container_;
    std::shared_ptr<AppRouter> router_;
    PlayerControls controls_;
    PlayerQueueModel queue_;
    VolumeControlModel volume_;
    std::unique_ptr<LyricsViewModel> lyrics_;
};

}  // namespace vorelune
