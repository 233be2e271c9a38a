#pragma once

#include <QByteArray>
#include <QUrl>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/http/http_headers.h"
#include "core/http/request_options.h"

namespace vorelune {

// An answer of the server. `url` is where it finally came from (after
// redirects); like the request's URL it may carry secrets in its query and is
// not to be logged.
struct HttpResponse {
    std::shared_ptr<RequestOptions> request;
    int statusCode = 0;
    QByteArray reasonPhrase;
    HttpHeaders headers;
    // The decoded body (ResponseType::Json); null when empty or not buffered.
    // Objects come as maps: the server's member order is not kept.
    nlohmann::json data;
    // The raw body (ResponseType::Bytes).
    QByteArray bytes;
    QUrl url;
};

}  // namespace vorelune
