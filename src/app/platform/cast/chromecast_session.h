#pragma once

#include <QJsonObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "core/cast/cast_client.h"
#include "platform/cast/cast_channel.h"
#include "platform/cast/local_media_proxy.h"

namespace vorelune {

struct ChromecastSessionOptions {
    using Ms = std::chrono::milliseconds;
    // Passed to the channel (connect time-out, heartbeat, clock, sender id).
    CastChannelOptions channel{};
    // How long the receiver may take to start its media player.
    Ms launchTimeout{15000};
    // How long the receiver may take to accept an item.
    Ms loadTimeout{15000};
    // How long it may take to answer any other request.
    Ms requestTimeout{10000};
    // While playing: how often the interpolated position is reported, and how
    // often the receiver is asked for its real one.
    Ms positionInterval{500};
    Ms statusPollInterval{3000};
};

// A session with a Google Cast receiver running its default media player.
// The local media proxy listens while the session is open, on the address by
// which the receiver reached us, and stops when the session ends. It serves
// only the item loaded now: a new load or a stop forgets the previous one.
class ChromecastSession final : public CastSession {
    Q_OBJECT
public:
    using ProxyFactory = std::function<std::unique_ptr<LocalMediaProxy>()>;

    // The receiver's default media player.
    static constexpr auto mediaReceiverAppId = "CC1AD845";

    ChromecastSession(std::shared_ptr<CastMediaTransformer> transformer, ProxyFactory proxyFactory,
                      ChromecastSessionOptions options = {}, QObject* parent = nullptr);
    ~ChromecastSession() override;

    // Connects to the receiver, joins or starts its media player and starts the
    // proxy; reports connected. Throws CastError when any step fails.
    QCoro::Task<> open(QHostAddress address, quint16 port);

    // Opens a session to `device`; the usual way to get one.
    static QCoro::Task<std::shared_ptr<ChromecastSession>> connect(
        CastDevice device, std::shared_ptr<CastMediaTransformer> transformer,
        ProxyFactory proxyFactory, ChromecastSessionOptions options = {});

    CastSessionState state() const override;
    QCoro::Task<> load(CastMedia media) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> seek(Ms position) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> disconnect() override;

    // The media player's transport id on the receiver, once open.
    QString transportId() const;

private:
    // Throws unless the session is open with an item loaded.
    void requireMedia() const;
    // One media command with its request id; completes on the receiver's
    // answer to it.
    QCoro::Task<> sendMediaCommand(QString type, QJsonObject fields);

    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace vorelune
