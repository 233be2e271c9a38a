/*
 * Gives the player page its values, texts and layout sizes, and passes its buttons on to the
 * player. The getters read controls_ when they are called, so the constructor's main work is to
 * turn player signals into the notify signals of the right properties. The queue and lyrics models
 * hold state of their own and are brought up to date by followItem() and the queue connection. The
 * layout helpers are static and depend on the given sizes alone.
 */
#include "features/player/presentation/full_player_model.h"

#include <algorithm>

#include "core/navigation/app_routes.h"
#include "features/player/presentation/lyrics_dialog.h"
#include "features/player/presentation/player_texts.h"
#include "shared/layout/responsive_breakpoints.h"

namespace vorelune {

FullPlayerModel::FullPlayerModel(const PageContext& context, QObject* parent)
    : QObject(parent),
      container_(context.container),
      router_(context.router),
      controls_(context.container, PlayerControls::Follow::everything),
      volume_(context.container) {
    // Goes through followItem() rather than straight to the signal, so the lyrics and queue models
    // are already on the new item when QML reads them again.
    connect(&controls_, &PlayerControls::itemChanged, this, &FullPlayerModel::followItem);
    connect(&controls_, &PlayerControls::queueChanged, this,
            [this] { queue_.setItems(controls_.queue()); });
    connect(&controls_, &PlayerControls::castChanged, this, &FullPlayerModel::castChanged);
    // bufferedPosition has a notify signal of its own, so it must be sent beside controlsChanged,
    // here and on each position tick.
    connect(&controls_, &PlayerControls::stateChanged, this, [this] {
        Q_EMIT controlsChanged();
        Q_EMIT bufferedChanged();
    });
    // A second connection for castChanged: modesEnabled depends on casting but notifies through
    // controlsChanged, so without this the shuffle and repeat buttons would keep their old state.
    connect(&controls_, &PlayerControls::castChanged, this, &FullPlayerModel::controlsChanged);
    connect(&controls_, &PlayerControls::positionChanged, this, [this] {
        Q_EMIT positionChanged();
        Q_EMIT bufferedChanged();
    });
    connect(&controls_, &PlayerControls::durationChanged, this, &FullPlayerModel::durationChanged);
    // The first fill, since no signal tells of what was already playing. The queue gets its items
    // before followItem() marks the current one.
    queue_.setItems(controls_.queue());
    followItem();
}

FullPlayerModel::~FullPlayerModel() = default;

void FullPlayerModel::followItem() {
    const auto& item = controls_.item();
    if (item) {
        // The lyrics model is made for the first item and then moved from track to track, so QML
        // keeps the same object. When the item goes away the model stays on its last track instead
        // of being destroyed.
        if (!lyrics_) {
            lyrics_ = std::make_unique<LyricsViewModel>(container_, item->id,
                                                        LyricsViewModel::Visibility::hidden);
        } else {
            lyrics_->setTrackId(item->id);
        }
        queue_.setCurrentId(item->id);
    } else {
        queue_.setCurrentId(QString());
    }
    // Sent last, and also when there is no item, because hasItem and the titles change then too.
    Q_EMIT itemChanged();
}

QString FullPlayerModel::itemTitle() const {
    return controls_.itemTitle();
}

QString FullPlayerModel::itemArtist() const {
    return controls_.itemArtist();
}

QString FullPlayerModel::coverFile() const {
    return controls_.coverFile();
}

QString FullPlayerModel::coverUrl() const {
    return controls_.coverUrl();
}

QString FullPlayerModel::castIcon() const {
    // Follows the connection, while the labels below follow casting(), so icon and label answer
    // two different questions.
    return controls_.cast().connected ? QStringLiteral("cast_connected") : QStringLiteral("cast");
}

QString FullPlayerModel::castLabel() const {
    return controls_.casting() ? QStringLiteral("Cast vers ") + controls_.cast().deviceName
                               : QStringLiteral("Diffuser sur un appareil");
}

QString FullPlayerModel::castingText() const {
    return controls_.casting() ? QStringLiteral("Diffusion sur ") + controls_.cast().deviceName
                               : QString();
}

QString FullPlayerModel::playPauseLabel() const {
    return player_texts::playPauseLabel(playing());
}

QString FullPlayerModel::playPauseIcon() const {
    return player_texts::playPauseIcon(playing());
}

QString FullPlayerModel::shuffleLabel() const {
    return shuffleOn() ? QStringLiteral("Désactiver la lecture aléatoire")
                       : QStringLiteral("Activer la lecture aléatoire");
}

QString FullPlayerModel::repeatIcon() const {
    return repeatMode() == RepeatMode::one ? QStringLiteral("repeat_one")
                                           : QStringLiteral("repeat");
}

QString FullPlayerModel::repeatLabel() const {
    return repeatMode() == RepeatMode::none ? QStringLiteral("Activer la répétition")
                                            : QStringLiteral("Changer le mode de répétition");
}

double FullPlayerModel::position() const {
    // QML numbers are doubles; a millisecond count is exact in one up to 2^53, far beyond the
    // length of a track.
    return static_cast<double>(controls_.derived().position.count());
}

QString FullPlayerModel::positionText() const {
    return timeLabel(controls_.derived().position);
}

double FullPlayerModel::bufferedPosition() const {
    const auto buffered = controls_.derived().bufferedPosition;
    // An unknown buffer is shown as zero, an empty bar.
    return buffered ? static_cast<double>(buffered->count()) : 0.0;
}

double FullPlayerModel::duration() const {
    return static_cast<double>(controls_.derived().duration.count());
}

QString FullPlayerModel::durationText() const {
    return timeLabel(controls_.derived().duration);
}

QString FullPlayerModel::timeLabel(Ms time) {
    // Negative times count as zero and parts of a second are cut, not rounded: 59999 ms reads
    // 0:59. For 3725000 ms, 3725 s give 1 hour, 62 % 60 = 2 minutes and 5 seconds, so 1:02:05;
    // 65000 ms gives 1:05.
    const qint64 total = std::max<qint64>(0, time.count()) / 1000;
    const qint64 hours = total / 3600;
    const qint64 minutes = (total / 60) % 60;
    const qint64 seconds = total % 60;
    const QString ss = QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
    if (hours > 0) {
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(ss);
    }
    return QStringLiteral("%1:%2").arg(minutes).arg(ss);
}

bool FullPlayerModel::showsLyricsButton(double windowWidth, double bodyWidth) {
    // A 900-wide window whose side rail leaves a body of 780 has one column, so the button shows;
    // with both at 860 or more it hides.
    return windowWidth < kTwoColumnWidth || !twoColumns(bodyWidth);
}

bool FullPlayerModel::twoColumns(double bodyWidth) {
    // The bound is inclusive, so a body of exactly 860 has two columns. showsLyricsButton() relies
    // on this same test, which keeps the button and the side panel from both being absent.
    return bodyWidth >= kTwoColumnWidth;
}

double FullPlayerModel::coverSide(double windowWidth, double windowHeight) {
    const double byWidth = ResponsiveBreakpoints::isDesktopWidth(windowWidth)
                               ? 380.0
                               : std::clamp(windowWidth - 64.0, 180.0, 420.0);
    const double byHeight = std::clamp(windowHeight * 0.38, 160.0, 320.0);
    // The smaller limit wins, so the cover fits both ways. A 1280 by 720 desktop window gives 380
    // by width and 273.6 by height, hence 273.6. Below the desktop width, 300 by 900 gives 236 by
    // width and 342 cut to 320 by height, hence 236.
    return std::min(byWidth, byHeight);
}

void FullPlayerModel::seek(double positionMs) {
    // The fraction of a millisecond from the seek bar is cut: 1500.7 becomes 1500.
    controls_.seek(Ms{static_cast<qint64>(positionMs)});
}

void FullPlayerModel::collapse() {
    // Goes to the home route by name rather than back, so the result doesn't depend on how the
    // player was opened.
    router_->go(QString::fromLatin1(routes::kHome));
}

void FullPlayerModel::exploreMusic() {
    router_->go(QString::fromLatin1(routes::kCatalog));
}

void FullPlayerModel::openLyrics() {
    // The item may have ended since the button was drawn, and the dialog needs its id.
    if (controls_.item()) {
        showLyricsDialog(container_, controls_.item()->id);
    }
}

}  // namespace vorelune
