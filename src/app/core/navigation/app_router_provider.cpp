#include "core/navigation/app_router_provider.h"

#include "core/navigation/app_routes.h"
#include "core/settings/auth_token_provider.h"

namespace vorelune {

bool readRequireLogin(di::Ref& ref) {
    const std::optional<QString> token = ref.watch(authTokenProvider);
    const bool loginFlag = ref.watch(requireLoginProvider);
    return loginFlag || !token || token->isEmpty();
}

std::shared_ptr<AppRouter> makeAppRouter(di::Ref& ref) {
    // Watching the computed value, not the token: the container tells the
    // router only when the value differs.
    return buildAppRouter(ref.watch(routerRequireLoginProvider));
}

}  // namespace vorelune
