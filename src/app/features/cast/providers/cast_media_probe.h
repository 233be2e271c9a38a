#pragma once

#include <qcoro/qcorotask.h>

#include <QUrl>
#include <chrono>
#include <memory>

#include "core/cast/cast_client.h"
#include "core/http/http_headers.h"
#include "core/utils/clock.h"

namespace vorelune {

class HttpClient;

// The content type of a stream, by a short GET through `client` with
// `headers`: HLS when the answer says "mpegurl" or the URL names an ".m3u8",
// a plain file otherwise or when the request fails. Only the answer's first
// chunk is read, within `limit` of the start.
QCoro::Task<CastContentType> probeCastContentType(std::shared_ptr<HttpClient> client,
                                                  std::shared_ptr<Clock> clock, QUrl url,
                                                  HttpHeaders headers,
                                                  std::chrono::milliseconds limit);

}  // namespace vorelune
