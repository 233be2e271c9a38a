/*
 * Registers the Rift page's path, view name and tab, with a factory that makes a new
 * RiftScreenModel on each call.
 */
#include "features/rift/presentation/rift_screens.h"

#include "features/rift/presentation/rift_screen_model.h"

namespace vorelune {

void registerRiftScreens(ScreenRegistry& screens) {
    screens.add(
        {QStringLiteral("rift"), QStringLiteral("/rift"), QStringLiteral("RiftScreen"),
         [](const PageContext& context) { return std::make_unique<RiftScreenModel>(context); },
         ShellTab{3, QStringLiteral("Rift"), QStringLiteral("equalizer")}});
}

}  // namespace vorelune
