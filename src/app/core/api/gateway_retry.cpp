/*
 * Decides from status and presence of an answer whether withTransientRetry may try again.
 */
#include "core/api/gateway_retry.h"

namespace vorelune {

bool isTransientGatewayFailure(const HttpFailure& failure) {
    const int status = failure.statusCode();
    return failure.response() && (status == 502 || status == 503 || status == 504);
}

}  // namespace vorelune
