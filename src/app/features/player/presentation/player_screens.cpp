/*
 * Registers the full player as a screen with its own shell tab and the mini player as the shell's
 * bar, each pairing a name with a factory that builds the model from a page context.
 */
#include "features/player/presentation/player_screens.h"

#include "features/player/presentation/full_player_model.h"
#include "features/player/presentation/mini_player_model.h"

namespace vorelune {

void registerPlayerScreens(ScreenRegistry& screens) {
    screens.add(
        {QStringLiteral("player"), QStringLiteral("/player"), QStringLiteral("FullPlayerScreen"),
         [](const PageContext& context) { return std::make_unique<FullPlayerModel>(context); },
         ShellTab{2, QStringLiteral("Lecteur"), QStringLiteral("play_circle")}});
    screens.setMiniPlayer({QStringLiteral("MiniPlayerBar"),
                           [](const PageContext& context) -> std::unique_ptr<QObject> {
                               // Converted to the declared QObject pointer, which owns the model.
                               return std::make_unique<MiniPlayerModel>(context);
                           }});
}

}  // namespace vorelune
