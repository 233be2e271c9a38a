#pragma once

#include <functional>
#include <memory>

#include "core/api/api_exception.h"
#include "core/http/interceptor.h"

namespace vorelune {

// Unwraps the server's envelope on answers under "/api/vorelune/apps" and
// maps every failure to its ApiException, raising the login flag (through
// `onLoginRequired`) for authentication and network failures.
class VoreluneInterceptor final : public Interceptor {
public:
    explicit VoreluneInterceptor(std::function<void()> onLoginRequired);

    QCoro::Task<InterceptorAction> onResponse(std::shared_ptr<HttpResponse> response) override;
    QCoro::Task<InterceptorAction> onError(HttpFailure failure) override;

    // The ApiException for a failure that has none yet.
    static std::shared_ptr<const ApiException> toApiException(const HttpFailure& failure);

private:
    std::function<void()> onLoginRequired_;
};

}  // namespace vorelune
