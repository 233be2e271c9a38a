/*
 * Fetches the resume record with rest::fetch rather than fetchObject, because null is a valid
 * answer here.
 */
#include "core/api/clients/http_playback_client.h"

#include <string>
#include <utility>

#include "core/api/clients/rest_call.h"

namespace vorelune {

namespace {
const QString kResumeActive = rest::kApiPrefix + QStringLiteral("/playback/resume-active");
}  // namespace

HttpPlaybackClient::HttpPlaybackClient(std::shared_ptr<HttpClient> client)
    : client_(std::move(client)) {}

QCoro::Task<std::optional<ResumeInfo>> HttpPlaybackClient::getResumeActive() {
    RequestOptions request("GET", kResumeActive);
    // Taken before the request is moved away; it names the call if the shape is wrong.
    const std::string name = rest::describe(request);
    const Json answer = co_await rest::fetch(client_, std::move(request));
    // Must precede requireObject, which would throw ResponseTypeError on null.
    if (answer.is_null()) {
        co_return std::nullopt;
    }
    co_return ResumeInfo::fromJson(rest::requireObject(answer, name));
}

}  // namespace vorelune
