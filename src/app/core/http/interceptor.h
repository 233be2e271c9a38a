#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/http/http_failure.h"
#include "core/http/http_response.h"
#include "core/http/request_options.h"

namespace vorelune {

// What an interceptor decided at one stage.
//  - next(): go on to the next interceptor of the stage with the request, answer
//    or failure (which the interceptor may have edited in place).
//  - next(failure): error stage only; go on with another failure.
//  - resolve(answer): end the call now with this answer; no later interceptor
//    of any stage runs.
//  - reject(failure): at the request and answer stages, the call fails and the
//    failure goes through the error stage from its first interceptor; at the
//    error stage, the call ends with this failure and later interceptors are
//    skipped.
class InterceptorAction {
public:
    enum class Kind { Next, Resolve, Reject };

    static InterceptorAction next() { return InterceptorAction(Kind::Next); }
    static InterceptorAction next(HttpFailure failure);
    static InterceptorAction resolve(HttpResponse response);
    static InterceptorAction reject(HttpFailure failure);

    Kind kind() const { return kind_; }
    const std::optional<HttpResponse>& response() const { return response_; }
    const std::optional<HttpFailure>& failure() const { return failure_; }
    std::optional<HttpResponse>& response() { return response_; }
    std::optional<HttpFailure>& failure() { return failure_; }

private:
    explicit InterceptorAction(Kind kind) : kind_(kind) {}
    Kind kind_;
    std::optional<HttpResponse> response_;
    std::optional<HttpFailure> failure_;
};

// A step of the client's chain. Each request passes every interceptor, in the
// order they were added, at the request stage, then at the answer stage (for
// an accepted answer) or the error stage (for a failure). Any stage may await.
// An exception other than HttpFailure thrown by a stage ends the call with that
// exception; no later interceptor sees it. Interceptors keep no per-request
// state of their own: what must survive a replay goes into the request's flags.
class Interceptor {
public:
    virtual ~Interceptor() = default;

    // The request may be edited in place (headers, flags).
    virtual QCoro::Task<InterceptorAction> onRequest(std::shared_ptr<RequestOptions> request);
    // The answer may be edited in place (its data).
    virtual QCoro::Task<InterceptorAction> onResponse(std::shared_ptr<HttpResponse> response);
    virtual QCoro::Task<InterceptorAction> onError(HttpFailure failure);
};

}  // namespace vorelune
