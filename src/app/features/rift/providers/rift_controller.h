#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <variant>

#include "core/audio/media_item.h"
#include "core/audio/playback_state.h"
#include "core/di/notifier.h"
#include "core/di/notifier_provider.h"
#include "core/di/provider.h"
#include "core/models/json_read.h"
#include "core/models/track.h"
#include "core/utils/clock.h"
#include "features/rift/providers/rift_session_document.h"

namespace vorelune {

// Where this device stands in a shared listening session. A value: the
// controller replaces it whole.
struct CastState {
    std::optional<QString> sessionId;
    // From the last session document that had one.
    std::optional<QString> sessionCode;
    std::optional<QString> role;
    // French text of the last failure, cleared by the next success.
    std::optional<QString> error;
    // Version of the last state this device wrote; 0 before the first.
    qint64 stateVersion = 0;
    // The last session document read.
    std::optional<Json> lastSession;

    bool isActive() const { return sessionId && !sessionId->isEmpty(); }

    struct Changes {
        std::optional<QString> sessionId{};
        std::optional<QString> sessionCode{};
        std::optional<QString> role{};
        std::optional<QString> error{};
        std::optional<qint64> stateVersion{};
        std::optional<Json> lastSession{};
        bool clearError = false;
    };
    // Absent changes keep the current value; only `error` can go back to none
    // (with clearError).
    CastState copyWith(Changes changes) const;

    friend bool operator==(const CastState&, const CastState&) = default;
};

// Keeps the local player and a shared listening session in step: polls the
// session every 2 s and, unless this device hosts it, follows its playback;
// writes every local playback change to the session, at most about twice a
// second, except in the 2 s after it changed the player for the session.
// Lives for the whole run.
class CastController : public di::Notifier<CastState> {
public:
    using Ms = std::chrono::milliseconds;
    static constexpr Ms kPollInterval{2000};
    static constexpr Ms kPublishThrottle{500};
    static constexpr Ms kTrailingPublish{550};
    static constexpr Ms kSuppressWindow{2000};
    static constexpr qint64 kDriftToleranceSeconds = 5;

    CastController() = default;
    ~CastController() override;

    CastState build() override;

    // Writes the local playback state to the session. Never throws.
    QCoro::Task<> syncPlaybackState();
    // Reads the session once and follows it. Never throws.
    QCoro::Task<> poll();

    // Stores `sessionId` as the session to follow and takes it up as at start;
    // the session followed until then is left first.
    QCoro::Task<> join(QString sessionId);
    // Stops following: polling ends and the stored session id goes.
    QCoro::Task<> leave();

    // Stops the timers; nothing runs afterwards.
    void dispose();

private:
    QCoro::Task<> _restorePersistedSession();
    void _startPolling();
    void _stopPolling();
    QCoro::Task<> _applyRemoteState(std::optional<Json> session);
    QCoro::Task<std::optional<Track>> _getOrFetchTrack(QString trackId);
    QCoro::Task<> _handleSessionGone();
    // A failed read or write: an unknown session ends it, any other failure
    // is kept as `text` until the next success.
    QCoro::Task<> _handleFailure(std::exception_ptr failure, QString text);
    // Still on `sessionId` after a wait. Only called once alive() held: a
    // member call on a freed controller is already undefined.
    bool following(const QString& sessionId) const;
    QString _deviceId() const;
    void suppress();
    std::shared_ptr<Clock> clock() const;

    Timer _pollTimer;
    Timer _publishTimer;
    qint64 _lastPublishAt = 0;
    qint64 _suppressPublishUntil = 0;
    std::optional<QString> _appliedSessionId;
    std::optional<QString> _appliedSignature;
    QHash<QString, Track> _trackCache;
    bool started_ = false;
    bool disposed_ = false;
};

// The shared listening session controller; never disposed while the app runs.
extern const di::NotifierProvider<CastController> riftProvider;

// Hands every published playback state to the session while one is followed.
// Watched by the app root for the whole run, which brings the controller up.
extern const di::Provider<std::monostate> riftPlaybackSyncProvider;

}  // namespace vorelune
