#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/http/http_response.h"
#include "core/http/interceptor.h"
#include "core/http/request_options.h"

namespace vorelune {

using InterceptorList = std::vector<std::shared_ptr<Interceptor>>;
// The exchange the chain wraps; throws HttpFailure.
using SendFunction = std::function<QCoro::Task<HttpResponse>(std::shared_ptr<RequestOptions>)>;

// Runs one request through `chain` around `send`: the request stage, then the
// answer stage for an accepted answer or the error stage for a failure, with
// the decisions described on InterceptorAction. Throws the failure that comes
// out of the error stage.
QCoro::Task<HttpResponse> runInterceptorChain(InterceptorList chain,
                                              std::shared_ptr<RequestOptions> request,
                                              SendFunction send);

}  // namespace vorelune
