#pragma once

#include <QHostAddress>

#include "core/cast/cast_client.h"

namespace vorelune {

// The media proxy as a session runs it: it listens only while the session is
// open, on the local address through which the receiver is reached.
class LocalMediaProxy : public CastMediaProxy {
public:
    // Starts listening on `address`, on a port the system picks. False when it
    // cannot.
    virtual bool listen(const QHostAddress& address) = 0;
    // Stops listening, ends every transfer and forgets every registration.
    virtual void close() = 0;
    // Forgets every registration (the session's item was replaced or
    // stopped): their URLs are not found from now on, while transfers under
    // way go on.
    virtual void forgetRegistrations() = 0;
    virtual bool isListening() const = 0;
};

}  // namespace vorelune
