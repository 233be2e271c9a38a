#include "features/player/presentation/player_screens.h"

#include "shared/views/placeholder_page_model.h"

namespace vorelune {

void registerPlayerScreens(ScreenRegistry& screens) {
    screens.add(placeholderScreen(
        QStringLiteral("player"), QStringLiteral("/player"), QStringLiteral("Lecteur"),
        ShellTab{2, QStringLiteral("Lecteur"), QStringLiteral("play_circle")}));
}

}  // namespace vorelune
