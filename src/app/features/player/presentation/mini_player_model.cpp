/*
 * Feeds the mini player bar with title, cover, artist and play state read straight from the player
 * controls, keeping no copy of them. The controls' signals are passed on as the bar's own change
 * signals, which tell the view to read again. The controls follow just the item and the state, as
 * the bar needs neither the queue nor the position stream.
 */
#include "features/player/presentation/mini_player_model.h"

#include "core/navigation/app_router.h"
#include "features/player/presentation/player_texts.h"
#include "shared/layout/responsive_breakpoints.h"

namespace vorelune {

MiniPlayerModel::MiniPlayerModel(const PageContext& context, QObject* parent)
    : QObject(parent),
      router_(context.router),
      controls_(context.container, PlayerControls::Follow::itemAndState),
      volume_(context.container) {
    connect(&controls_, &PlayerControls::itemChanged, this, [this] {
        Q_EMIT itemChanged();
        // The subtitle is the item's artist when nothing is cast, so a new item changes it too.
        Q_EMIT subtitleChanged();
    });
    connect(&controls_, &PlayerControls::castChanged, this, &MiniPlayerModel::subtitleChanged);
    connect(&controls_, &PlayerControls::stateChanged, this, &MiniPlayerModel::playingChanged);
}

MiniPlayerModel::~MiniPlayerModel() = default;

QString MiniPlayerModel::title() const {
    return controls_.itemTitle();
}

QString MiniPlayerModel::coverFile() const {
    return controls_.coverFile();
}

QString MiniPlayerModel::coverUrl() const {
    return controls_.coverUrl();
}

QString MiniPlayerModel::subtitle() const {
    // A cast replaces the artist: a device named "Salon" gives "Cast → Salon".
    if (controls_.casting()) {
        return QStringLiteral("Cast → ") + controls_.cast().deviceName;
    }
    return controls_.itemArtist();
}

QString MiniPlayerModel::playPauseLabel() const {
    return player_texts::playPauseLabel(playing());
}

QString MiniPlayerModel::playPauseIcon() const {
    return player_texts::playPauseIcon(playing());
}

double MiniPlayerModel::barHeight(double windowWidth) {
    return ResponsiveBreakpoints::isDesktopWidth(windowWidth) ? 72 : 64;
}

void MiniPlayerModel::openPlayer() {
    router_->goNamed(QStringLiteral("player"));
}

}  // namespace vorelune
