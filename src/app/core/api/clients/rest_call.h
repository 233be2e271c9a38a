#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <memory>
#include <string>
#include <utility>

#include "core/api/clients/response_type_error.h"
#include "core/http/http_client.h"
#include "core/http/request_options.h"
#include "core/models/json_read.h"

// The one way the REST clients make a call and read its answer. The helpers
// are free coroutines that hold the HTTP client themselves, so a call finishes
// even if the REST client that started it is dropped meanwhile.
namespace vorelune::rest {

// Every endpoint of the REST clients lies under it.
inline const QString kApiPrefix = QStringLiteral("/api/vorelune/apps/v2");

// The cap of an answer that may hold the whole catalogue's tracks (the track
// list, and the favourites or a playlist, which can hold them all): a
// catalogue of 100,000 tracks is about 36 MB as the server writes it. Every
// other answer has the HTTP client's cap of a few MiB.
inline constexpr qint64 kMaxTrackListBytes = 128ll * 1024 * 1024;

// `value` as exactly one path segment: every character outside the unreserved
// set is percent-encoded ("/" included), so an id can never reach another
// endpoint or add a query or fragment. "", "." and ".." cannot name a resource
// in one segment (URL handling resolves the dot forms away, even
// percent-encoded) and are refused with std::invalid_argument.
QString pathSegment(const QString& value);

// A fresh JSON object with the members of `body`, for a request body. Throws
// std::invalid_argument when `body` is not an object.
Json copyBody(const Json& body);

// "GET /api/vorelune/apps/v2/...": the method and path, never the query.
std::string describe(const RequestOptions& request);

// Shape checks of an answer (the body once the envelope is removed); they throw
// ResponseTypeError naming `request`.
const Json& requireObject(const Json& answer, const std::string& request);
const Json& requireArrayOfObjects(const Json& answer, const std::string& request);

// An array answer read entry by entry. Every entry is checked before any is
// read, so a bad entry fails the whole call and no partial list comes out.
template <typename Record>
QList<Record> readList(const Json& answer, const std::string& request,
                       Record (*read)(const Json&)) {
    const Json& entries = requireArrayOfObjects(answer, request);
    QList<Record> records;
    records.reserve(static_cast<qsizetype>(entries.size()));
    for (const Json& entry : entries) {
        records.append(read(entry));
    }
    return records;
}

// Sends `request` through `client` (its whole interceptor chain) and returns
// the answer's body. Failures of the exchange arrive as HttpFailure, unchanged.
QCoro::Task<Json> fetch(std::shared_ptr<HttpClient> client, RequestOptions request);

// Sends `request` and ignores the answer's body.
QCoro::Task<> send(std::shared_ptr<HttpClient> client, RequestOptions request);

template <typename Record>
QCoro::Task<QList<Record>> fetchList(std::shared_ptr<HttpClient> client, RequestOptions request,
                                     Record (*read)(const Json&)) {
    const std::string name = describe(request);
    const Json answer = co_await fetch(std::move(client), std::move(request));
    co_return readList(answer, name, read);
}

template <typename Record>
QCoro::Task<Record> fetchObject(std::shared_ptr<HttpClient> client, RequestOptions request,
                                Record (*read)(const Json&)) {
    const std::string name = describe(request);
    const Json answer = co_await fetch(std::move(client), std::move(request));
    co_return read(requireObject(answer, name));
}

}  // namespace vorelune::rest
