/*
 * Builds interceptor decisions and supplies stages that let everything pass, so a subclass
 * overrides just the stages it needs. Each factory here fills only the payload that belongs to its
 * kind; the other optional stays empty.
 */
#include "core/http/interceptor.h"

namespace vorelune {

InterceptorAction InterceptorAction::next(HttpFailure failure) {
    InterceptorAction action(Kind::Next);
    action.failure_ = std::move(failure);
    return action;
}

InterceptorAction InterceptorAction::resolve(HttpResponse response) {
    InterceptorAction action(Kind::Resolve);
    action.response_ = std::move(response);
    return action;
}

InterceptorAction InterceptorAction::reject(HttpFailure failure) {
    InterceptorAction action(Kind::Reject);
    action.failure_ = std::move(failure);
    return action;
}

QCoro::Task<InterceptorAction> Interceptor::onRequest(std::shared_ptr<RequestOptions>) {
    co_return InterceptorAction::next();
}

QCoro::Task<InterceptorAction> Interceptor::onResponse(std::shared_ptr<HttpResponse>) {
    co_return InterceptorAction::next();
}

QCoro::Task<InterceptorAction> Interceptor::onError(HttpFailure) {
    // Carries no failure, so the chain keeps the current one.
    co_return InterceptorAction::next();
}

}  // namespace vorelune
