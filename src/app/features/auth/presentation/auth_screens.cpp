#include "features/auth/presentation/auth_screens.h"

#include "shared/views/placeholder_page_model.h"

namespace vorelune {

void registerAuthScreens(ScreenRegistry& screens) {
    screens.add(placeholderScreen(QStringLiteral("login"), QStringLiteral("/login"),
                                  QStringLiteral("Connexion")));
}

}  // namespace vorelune
