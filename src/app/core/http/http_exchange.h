#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <memory>

#include "core/http/http_headers.h"
#include "core/http/request_options.h"

class QNetworkAccessManager;

namespace vorelune {

class Clock;

// The requests of one network manager that are out (being sent or awaiting
// their answer), per origin. Qt holds a request for an origin whose
// connections are all busy; while some are out, that wait is bounded by
// their own time-outs and is no sign of an unreachable server.
class LiveExchanges {
public:
    void enter(const QUrl& url);
    void leave(const QUrl& url);
    bool any(const QUrl& url) const;

private:
    QList<QPair<QUrl, int>> live_;
};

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

// What an exchange runs on. The client that owns all three outlives every
// exchange it starts.
struct ExchangeContext {
    QNetworkAccessManager* network = nullptr;
    Clock* clock = nullptr;
    LiveExchanges* live = nullptr;
    // The client's cap when the request has none.
    qint64 maxBodyBytes = 0;
};

// Sends one hop on one QNetworkReply (redirects are never followed by Qt)
// and bounds each phase with the request's time-outs:
//  - connect: from the moment a socket starts connecting for it until the
//    request is sent. A request that reuses an open connection has none; one
//    that waits in Qt's queue is only timed while no other request to that
//    origin is out (then no connection is coming up);
//  - send: once connected, until a request body is written;
//  - receive: the longest silence of the server once the request is out.
// A bodied answer is buffered, streamed to RequestOptions::onChunk, or
// discarded for a redirect that will be followed. Throws HttpFailure.
QCoro::Task<ExchangeResult> runExchange(ExchangeContext context,
                                        std::shared_ptr<RequestOptions> request, ExchangeHop hop);

}  // namespace vorelune
