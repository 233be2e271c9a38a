#pragma once

#include <QObject>

namespace vorelune {

// The audio player's backend (libmpv). Engines are created by the audio
// handler; this service reports what the backend offers.
class AudioBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The libmpv client API version the process runs with (major << 16 | minor).
    unsigned long clientApiVersion() const;
};

}  // namespace vorelune
