#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>

#include "core/cast/cast_device.h"
#include "platform/cast/cast_channel.h"

namespace vorelune::test {

using namespace std::chrono_literals;

// A Cast receiver of our own on 127.0.0.1 (random port, TLS with a throwaway
// self-signed certificate made at start). It plays the default media player:
// virtual connections, heartbeat both ways, GET_STATUS, LAUNCH, LOAD (it
// fetches what it is given over HTTP, following an HLS playlist to its
// segment), PLAY, PAUSE, SEEK, STOP and a media clock that ends in
// IDLE/FINISHED. It can be told to misbehave. Runs on the test's event loop.
class TestCastReceiver : public QObject {
    Q_OBJECT
public:
    struct Options {
        // How often it pings the sender (0: never).
        std::chrono::milliseconds pingInterval{200};
        // From the status naming a loaded item to PLAYING.
        std::chrono::milliseconds bufferingTime{50};
        // The media player runs before anyone launches it.
        bool appRunning = false;
    };

    explicit TestCastReceiver(Options options);
    TestCastReceiver() : TestCastReceiver(Options{}) {}
    ~TestCastReceiver() override;

    // False when the certificate or the listener could not be made.
    bool isListening() const;
    quint16 port() const;
    CastDevice device() const;

    // Misbehaviour.
    void setLaunchError(bool on);
    void setAnswerLoads(bool on);
    void setFailLoads(bool on);
    // Sends nothing any more, pongs and pings included, as a receiver that
    // died without closing the connection.
    void setSilent(bool on);
    // Writes raw bytes on every connection.
    void sendRaw(const QByteArray& bytes);
    // Sends one message on every connection.
    void sendMessage(const QString& source, const QString& destination, const QString& nameSpace,
                     const QJsonObject& payload);
    // Closes every connection at once.
    void dropConnections();
    // Plays the current item to its end now.
    void finishNow();

    // What it saw.
    QList<CastChannelMessage> received() const;
    QList<QJsonObject> received(const QString& nameSpace, const QString& type) const;
    int pongsReceived() const;
    int connectionCount() const;
    int openConnections() const;
    QList<QUrl> fetchedUrls() const;
    QList<int> fetchStatuses() const;
    QByteArray lastFetchedBody() const;
    QString playerState() const;
    // The media clock, in seconds.
    double position() const;
    QString transportId() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace vorelune::test
