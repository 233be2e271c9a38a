#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QUrl>
#include <memory>

#include "core/http/http_headers.h"
#include "core/http/request_options.h"

class QNetworkAccessManager;

namespace vorelune {

class Clock;

// What one exchange gave: the answer's head and its buffered body.
struct ExchangeResult {
    int status = 0;
    QByteArray reason;
    HttpHeaders headers;
    QByteArray body;
    QUrl url;
};

// One hop of a request: exactly what goes on the wire.
struct ExchangeHop {
    QUrl url;
    QByteArray method;
    QByteArray body;
    HttpHeaders headers;
};

// What an exchange runs on. The client that owns both outlives every
// exchange it starts.
struct ExchangeContext {
    QNetworkAccessManager* network = nullptr;
    Clock* clock = nullptr;
    // The client's cap when the request has none.
    qint64 maxBodyBytes = 0;
};

// Sends one hop on one QNetworkReply (redirects are never followed by Qt)
// and bounds each phase with the request's time-outs:
//  - connect: until the connection is up (TLS included);
//  - send: once connected, until a request body is written;
//  - receive: the longest silence of the server once the request is out.
// A bodied answer is buffered, streamed to RequestOptions::onChunk, or
// discarded for a redirect that will be followed. Throws HttpFailure.
QCoro::Task<ExchangeResult> runExchange(ExchangeContext context,
                                        std::shared_ptr<RequestOptions> request, ExchangeHop hop);

}  // namespace vorelune
