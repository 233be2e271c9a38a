#include "features/settings/presentation/settings_screens.h"

#include "shared/views/placeholder_page_model.h"

namespace vorelune {

void registerSettingsScreens(ScreenRegistry& screens) {
    screens.add(placeholderScreen(QStringLiteral("settings"), QStringLiteral("/settings"),
                                  QStringLiteral("Profil"),
                                  ShellTab{4, QStringLiteral("Profil"), QStringLiteral("person")}));
}

}  // namespace vorelune
