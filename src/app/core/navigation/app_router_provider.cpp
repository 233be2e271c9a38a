#include "core/navigation/app_router_provider.h"

#include "core/settings/auth_token_provider.h"

namespace vorelune {

std::shared_ptr<AppRouter> makeAppRouter(di::Ref& ref) {
    const std::optional<QString> token = ref.watch(authTokenProvider);
    const bool loginFlag = ref.watch(requireLoginProvider);
    const bool requireLogin = loginFlag || !token || token->isEmpty();
    return buildAppRouter(requireLogin);
}

}  // namespace vorelune
