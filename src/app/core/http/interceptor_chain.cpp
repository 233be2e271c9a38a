#include "core/http/interceptor_chain.h"

#include <optional>

namespace vorelune {

namespace {

enum class Stage { Request, Response, Error };

// How a stage ended: Next when every interceptor let it through (`failure`
// then carries what the error stage made of the failure), Resolve with an
// answer, Reject with a failure.
struct StageEnd {
    InterceptorAction::Kind kind = InterceptorAction::Kind::Next;
    std::optional<HttpResponse> response;
    std::optional<HttpFailure> failure;
};

using Step =
    std::function<QCoro::Task<InterceptorAction>(Interceptor&, const std::optional<HttpFailure>&)>;

// The one loop behind all three stages. Only the error stage passes a
// failure along from one interceptor to the next.
QCoro::Task<StageEnd> runStage(InterceptorList chain, Stage stage, Step step,
                               std::optional<HttpFailure> failure) {
    StageEnd end;
    for (const auto& interceptor : chain) {
        InterceptorAction action = co_await step(*interceptor, failure);
        end.kind = action.kind();
        switch (action.kind()) {
            case InterceptorAction::Kind::Resolve:
                end.response = std::move(action.response());
                co_return end;
            case InterceptorAction::Kind::Reject:
                end.failure = std::move(action.failure());
                co_return end;
            case InterceptorAction::Kind::Next:
                if (stage == Stage::Error && action.failure()) {
                    failure = std::move(action.failure());
                }
                break;
        }
    }
    end.failure = std::move(failure);
    co_return end;
}

}  // namespace

QCoro::Task<HttpResponse> runInterceptorChain(InterceptorList chain,
                                              std::shared_ptr<RequestOptions> request,
                                              SendFunction send) {
    std::optional<HttpFailure> failure;

    // Steps are named first: GCC 12 destroys temporaries made inside a
    // co_await expression twice.
    Step requestStep = [request](Interceptor& interceptor, const std::optional<HttpFailure>&) {
        return interceptor.onRequest(request);
    };
    StageEnd requested =
        co_await runStage(chain, Stage::Request, std::move(requestStep), std::nullopt);
    if (requested.kind == InterceptorAction::Kind::Resolve) {
        co_return std::move(*requested.response);
    }
    if (requested.kind == InterceptorAction::Kind::Reject) {
        failure = std::move(requested.failure);
    }

    if (!failure) {
        std::shared_ptr<HttpResponse> response;
        try {
            HttpResponse sent = co_await send(request);
            response = std::make_shared<HttpResponse>(std::move(sent));
        } catch (const HttpFailure& sent) {
            failure = sent;
        }
        if (response) {
            Step responseStep = [response](Interceptor& interceptor,
                                           const std::optional<HttpFailure>&) {
                return interceptor.onResponse(response);
            };
            StageEnd answered =
                co_await runStage(chain, Stage::Response, std::move(responseStep), std::nullopt);
            if (answered.kind == InterceptorAction::Kind::Resolve) {
                co_return std::move(*answered.response);
            }
            if (answered.kind == InterceptorAction::Kind::Next) {
                // An interceptor may have kept a copy of the answer.
                co_return response.use_count() == 1 ? std::move(*response) : *response;
            }
            failure = std::move(answered.failure);
        }
    }

    Step errorStep = [](Interceptor& interceptor, const std::optional<HttpFailure>& current) {
        return interceptor.onError(*current);
    };
    StageEnd handled =
        co_await runStage(chain, Stage::Error, std::move(errorStep), std::move(failure));
    if (handled.kind == InterceptorAction::Kind::Resolve) {
        co_return std::move(*handled.response);
    }
    throw *handled.failure;
}

}  // namespace vorelune
