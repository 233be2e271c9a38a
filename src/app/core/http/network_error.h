#pragma once

#include <QNetworkReply>
#include <QString>

#include "core/http/http_failure.h"

namespace vorelune {

// A failed exchange in our own terms: its kind and a message in our own
// words (Qt's error strings may quote the whole URL, query included).
struct NetworkErrorClass {
    HttpFailureKind kind;
    QString message;

    friend bool operator==(const NetworkErrorClass&, const NetworkErrorClass&) = default;
};

// Maps an error of the network layer. `connected`: the request was out when
// it failed, so a time-out was the server's silence rather than the
// connection's. Only a server that could not be reached is a connection
// error; one that closed a connection it had accepted is another failure.
NetworkErrorClass classifyNetworkError(QNetworkReply::NetworkError error, bool connected);

// Whether a reply's error means the exchange itself failed. Qt turns every
// status from 400 up into an error code of its own choosing; those are
// answers, not transport failures. `status` is 0 when no status line came.
bool isTransportFailure(QNetworkReply::NetworkError error, int status);

}  // namespace vorelune
