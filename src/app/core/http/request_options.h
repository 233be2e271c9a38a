#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/http/cancel_token.h"
#include "core/http/http_headers.h"
#include "core/http/stream_valve.h"

namespace vorelune {

// How the body of an accepted answer reaches the caller.
enum class ResponseType {
    // Decoded into HttpResponse::data: JSON when the answer is JSON, otherwise
    // a JSON string holding the text; an empty body is null.
    Json,
    // Kept as is in HttpResponse::bytes.
    Bytes,
    // Handed to RequestOptions::onChunk piece by piece as it arrives; nothing
    // is buffered (downloads). Rejected answers are still buffered and decoded.
    Stream,
};

// The description of one request. The client shares it (std::shared_ptr)
// between the interceptors, the answer and the failure, and a replay through
// HttpClient::fetch sends that same object again, so what an interceptor
// writes into it (headers, flags) is seen by every later attempt.
struct RequestOptions {
    using Ms = std::chrono::milliseconds;

    RequestOptions() = default;
    RequestOptions(QByteArray method, QString path)
        : method(std::move(method)), path(std::move(path)) {}

    QByteArray method = "GET";
    // As the caller gave it: a path joined to the base URL, or an absolute
    // http(s) URL that is used as it is.
    QString path;
    // Unset: the client's base URL is filled in when the request is made.
    std::optional<QString> baseUrl;
    // Query parameters, percent-encoded in this order ("+" included).
    QList<QPair<QString, QString>> query;
    // Merged with the client's default headers when the request is made.
    HttpHeaders headers;
    // A JSON body, sent serialised as "application/json" (unless the headers
    // name another type), its members in the order it was built with. Takes
    // precedence over rawBody.
    std::optional<nlohmann::ordered_json> data;
    // Any other body, sent as it is with the Content-Type the caller set.
    QByteArray rawBody;
    ResponseType responseType = ResponseType::Json;
    // Per-request flags read and written by interceptors; they survive replays.
    QVariantMap extra;

    // Unset: taken from the client. Zero: no time-out.
    std::optional<Ms> connectTimeout;
    std::optional<Ms> sendTimeout;
    std::optional<Ms> receiveTimeout;
    // Which statuses are accepted; unset: the client's rule.
    std::function<bool(int status)> validateStatus;
    // Redirects are followed by the client itself (never by Qt) so that
    // credentials can be dropped when one leaves the origin.
    bool followRedirects = true;
    // Unset: the client's cap on buffered bodies.
    std::optional<qint64> maxBodyBytes;

    // ResponseType::Stream: receives the body of an accepted answer in pieces.
    // Throwing from it aborts the request and the exception reaches the caller.
    std::function<void(const QByteArray& chunk)> onChunk;
    // ResponseType::Stream: the head of an accepted answer, before its first
    // chunk (a ranged answer's Content-Range, the announced length). Throwing
    // from it aborts the request like onChunk.
    std::function<void(int status, const HttpHeaders& headers)> onStreamHead;
    // ResponseType::Stream: lets the consumer hold the body back (see StreamValve).
    std::shared_ptr<StreamValve> valve;
    // Bytes of the final answer's body received so far, and the announced
    // total (-1 when unknown).
    std::function<void(qint64 received, qint64 total)> onReceiveProgress;
    std::shared_ptr<CancelToken> cancelToken;

    // The full URL: base URL and path joined (a doubled slash at the join is
    // harmless), then the query.
    QUrl uri() const;

    // Typed reads of the flags.
    bool flag(const QString& name) const;
    int intFlag(const QString& name) const;
};

}  // namespace vorelune
