#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/audio/media_item.h"
#include "core/audio/playback_state.h"
#include "core/cast/cast_client.h"
#include "core/cast/cast_device.h"
#include "core/di/notifier.h"
#include "core/di/notifier_provider.h"
#include "core/http/http_headers.h"
#include "core/utils/clock.h"
#include "features/cast/providers/cast_media_transformer.h"
#include "features/cast/providers/google_cast_state.h"

namespace vorelune {

// Hands the local play queue to a Google Cast receiver and drives it: finds
// receivers, connects, loads the current item, follows the receiver's state,
// moves on through the queue when an item ends, and gives playback back to
// the local player. Lives for the whole run. Without a Cast client in this
// build it stays idle.
//
// Every operation completes without throwing: failures end up in `error` or
// are ignored.
class GoogleCastController : public di::Notifier<GoogleCastState> {
public:
    using Ms = std::chrono::milliseconds;
    static constexpr Ms kAutoAdvanceDelay{900};
    static constexpr Ms kProbeChunkLimit{2000};

    GoogleCastController() = default;
    ~GoogleCastController() override;

    GoogleCastState build() override;

    // Whether this build can cast at all.
    bool available() const { return _service != nullptr; }

    QCoro::Task<> startDiscovery();
    void stopDiscovery();
    QCoro::Task<> connect(CastDevice device);
    // True when connected afterwards.
    QCoro::Task<bool> reconnectLastDevice();
    QCoro::Task<> castCurrent();
    QCoro::Task<> skipToNext();
    QCoro::Task<> skipToPrevious();
    QCoro::Task<> seek(Ms position);
    QCoro::Task<> play();
    QCoro::Task<> pause();
    QCoro::Task<> stopCasting();
    QCoro::Task<> disconnect();
    // Stops the timer and the subscriptions; the session stays open.
    void dispose();

    // The content type of a stream, by a short GET: HLS when the answer says
    // "mpegurl" or the URL names an ".m3u8", a plain file otherwise or when
    // the request fails.
    QCoro::Task<CastContentType> _detectMediaType(QUrl url, HttpHeaders headers);
    // The cover of a queue item on the receiver.
    static std::optional<QUrl> _artUrlForItem(const QString& serverUrl, const MediaItem& item);

private:
    QCoro::Task<> _castCurrent();
    QCoro::Task<> _loadQueueItem(int index);
    QCoro::Task<> _advance(int offset);
    void _onSessionState(CastSessionState sessionState);
    void _scheduleAutoAdvance();
    void _persistLastDevice(const CastDevice& device);
    std::optional<QString> _readLastDeviceName() const;
    void _cancelSessionSubscriptions();
    bool gone() const { return disposed_; }

    std::unique_ptr<CastService> _service;
    std::shared_ptr<CastSession> _session;
    std::shared_ptr<CastDiscovery> _discovery;
    // Connections live as long as these context objects.
    std::unique_ptr<QObject> _discoverySubscription;
    std::unique_ptr<QObject> _sessionSubscriptions;
    QList<MediaItem> _castQueue;
    int _castIndex = 0;
    RepeatMode _castRepeatMode = RepeatMode::none;
    bool _queueCasting = false;
    Timer _autoAdvanceTimer;
    quint64 _discoveryGeneration = 0;
    std::optional<Ms> _pendingStartPosition;
    bool started_ = false;
    bool disposed_ = false;
};

// The Google Cast controller; one for the whole run.
extern const di::NotifierProvider<GoogleCastController> googleCastProvider;

}  // namespace vorelune
