#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QObject>
#include <chrono>
#include <memory>

#include "core/cast/cast_client.h"
#include "core/utils/clock.h"
#include "core/utils/random.h"

namespace vorelune {

// Finds Google Cast receivers by multicast DNS.
//
// It sends one-shot ("legacy unicast") queries from an ephemeral UDP port on
// each interface it is given: responders answer those by unicast to that
// port, so the browser needs neither port 5353 (which the system's own mDNS
// daemon usually holds) nor inbound multicast. Queries follow the usual
// continuous schedule (a short random first delay, then a gap that doubles up
// to a cap) and are repeated before known records run out, so devices stay
// listed while they answer and leave when they say goodbye or stop answering.
// Answers that arrive together are taken in one go: the list is rebuilt (and
// reported when it changed) once per turn of the event loop, not per answer.
class MdnsCastBrowser : public QObject {
    Q_OBJECT
public:
    using Ms = std::chrono::milliseconds;

    struct Options {
        // Where to ask: one socket per interface. The app passes
        // suitableInterfaces(); tests pass the loopback interface.
        QList<QNetworkInterface> interfaces;
        // Where queries go: the mDNS group, or in tests a responder on the
        // loopback address. Answers are taken only from this port.
        QHostAddress destination{QStringLiteral("224.0.0.251")};
        quint16 destinationPort = 5353;
        // The first query goes out after a random delay in this range.
        Ms firstQueryMin{20};
        Ms firstQueryMax{120};
        // The gap after the first query, doubled after each one up to the cap.
        Ms queryInterval{1000};
        Ms maxQueryInterval{30000};
        // A record lives at most this long without being heard again, whatever
        // TTL it announces.
        std::chrono::seconds maxRecordTtl{4500};
        // A record said goodbye to (TTL 0) is dropped this much later, so that
        // another responder can still correct it.
        Ms goodbyeDelay{1000};
        // Empty: the system clock.
        std::shared_ptr<Clock> clock{};
        // Spreads the first query; empty: seeded from the system.
        std::shared_ptr<UniformRandom> random{};
    };

    explicit MdnsCastBrowser(Options options, QObject* parent = nullptr);
    // Stops quietly: a discovery still running reports nothing more.
    ~MdnsCastBrowser() override;

    // Starts looking (a discovery already running is stopped first). The
    // discovery reports the complete list of devices whenever it changes;
    // failed() when no interface could be used (reported once the event loop
    // runs again, so that the caller can connect first); finished() on stop().
    std::shared_ptr<CastDiscovery> start();
    // Stops querying and closes the sockets; the running discovery reports
    // finished(). Answers arriving later change nothing.
    void stop();
    bool isRunning() const;
    // The devices of the running or last discovery.
    QList<CastDevice> devices() const;

    // The interfaces worth asking on: up, running, able to multicast and not
    // the loopback interface.
    static QList<QNetworkInterface> suitableInterfaces();
    // failed()'s text.
    static QString noInterfaceMessage();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace vorelune
