/*
 * Turns ids and bodies into request parts, sends requests and checks the shape of answers. Both
 * fetch and send take the client and request by value, so the coroutine owns them while it is
 * suspended.
 */
#include "core/api/clients/rest_call.h"

#include <QUrl>
#include <cstddef>
#include <stdexcept>

namespace vorelune::rest {

QString pathSegment(const QString& value) {
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String("..")) {
        throw std::invalid_argument("\"" + value.toStdString() +
                                    "\" cannot be sent as a path segment");
    }
    // Encoding works on the UTF-8 bytes and gives plain ASCII, so Latin-1 loses nothing: "é"
    // becomes "%C3%A9".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

Json copyBody(const Json& body) {
    if (!body.is_object()) {
        throw std::invalid_argument(std::string("a request body must be a JSON object, not ") +
                                    body.type_name());
    }
    Json copy = Json::object();
    for (const auto& [key, value] : body.items()) {
        copy[key] = value;
    }
    return copy;
}

std::string describe(const RequestOptions& request) {
    return request.method.toStdString() + " " + request.path.toStdString();
}

// Returns the same object it was given, so the answer must outlive the result.
const Json& requireObject(const Json& answer, const std::string& request) {
    if (!answer.is_object()) {
        throw ResponseTypeError(request, "object", answer.type_name());
    }
    return answer;
}

// Stops at the first entry that does not fit: for [{}, null, 3] the error names entry 1. An empty
// array passes.
const Json& requireArrayOfObjects(const Json& answer, const std::string& request) {
    if (!answer.is_array()) {
        throw ResponseTypeError(request, "array", answer.type_name());
    }
    for (std::size_t i = 0; i < answer.size(); ++i) {
        if (!answer[i].is_object()) {
            throw ResponseTypeError(request, "object", answer[i].type_name(), i);
        }
    }
    return answer;
}

QCoro::Task<Json> fetch(std::shared_ptr<HttpClient> client, RequestOptions request) {
    // Overrides whatever type the caller set, as the shape checks need parsed JSON.
    request.responseType = ResponseType::Json;
    HttpResponse response = co_await client->request(std::move(request));
    co_return std::move(response.data);
}

QCoro::Task<> send(std::shared_ptr<HttpClient> client, RequestOptions request) {
    co_await fetch(std::move(client), std::move(request));
}

}  // namespace vorelune::rest
