#include "features/home/presentation/home_screens.h"

#include "shared/views/placeholder_page_model.h"

namespace vorelune {

void registerHomeScreens(ScreenRegistry& screens) {
    screens.add(placeholderScreen(QStringLiteral("home"), QStringLiteral("/home"),
                                  QStringLiteral("Accueil"),
                                  ShellTab{0, QStringLiteral("Accueil"), QStringLiteral("home")}));
}

}  // namespace vorelune
