/*
 * Adds a single screen to the registry, the /settings route shown as the Profil tab, with a
 * factory that builds a new model from the page context.
 */
#include "features/settings/presentation/settings_screens.h"

#include "features/settings/presentation/settings_screen_model.h"

namespace vorelune {

void registerSettingsScreens(ScreenRegistry& screens) {
    screens.add(
        {QStringLiteral("settings"), QStringLiteral("/settings"), QStringLiteral("SettingsScreen"),
         [](const PageContext& context) { return std::make_unique<SettingsScreenModel>(context); },
         ShellTab{4, QStringLiteral("Profil"), QStringLiteral("person")}});
}

}  // namespace vorelune
