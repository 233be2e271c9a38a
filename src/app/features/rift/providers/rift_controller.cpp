/*
 * Runs both directions of a shared session: polling reads the session document and drives the
 * local player, while syncPlaybackState() writes the local playback back. build() queues the
 * restore of a stored session, which sets the id, starts the timer, polls once and then publishes.
 * The directions meet in suppress(), which holds back writing after a player command, so that a
 * change taken from the session is not sent back to it. State can be replaced during a wait, so
 * the coroutines check alive, and then disposed_ or the session id, before they go on.
 */
#include "features/rift/providers/rift_controller.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>
#include <cmath>
#include <exception>
#include <utility>

#include "core/api/api_exception.h"
#include "core/audio/audio_handler_provider.h"
#include "core/audio/player.h"
#include "core/audio/vorelune_audio_handler.h"
#include "core/di/container.h"
#include "core/http/http_failure.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock_provider.h"
#include "features/catalog/data/catalog_repository.h"
#include "features/rift/data/rift_repository.h"

namespace vorelune {

namespace {

Q_LOGGING_CATEGORY(riftLog, "vorelune.cast.rift", QtWarningMsg)

const QString kReadFailed = QStringLiteral("Lecture de session RIFT échouée");
// Like the text above, it ends up in CastState's error, which the page shows.
const QString kWriteFailed = QStringLiteral("Synchronisation RIFT échouée");

// A failure that means the session no longer exists for this device.
bool sessionGone(const std::exception_ptr& error) {
    try {
        // An exception_ptr can only be examined by rethrowing it. It must not be null; the callers
        // fill it from current_exception().
        std::rethrow_exception(error);
    } catch (const HttpFailure& failure) {
        return isSessionUnknown(failure);
    } catch (...) {
        // Other failures keep the session, and the next poll tries again.
        return false;
    }
}

}  // namespace

CastState CastState::copyWith(Changes changes) const {
    CastState next = *this;
    // An empty optional means unchanged: a poll whose document has no code keeps the code already
    // known.
    if (changes.sessionId) {
        next.sessionId = std::move(changes.sessionId);
    }
    if (changes.sessionCode) {
        next.sessionCode = std::move(changes.sessionCode);
    }
    if (changes.role) {
        next.role = std::move(changes.role);
    }
    // Wins over a new error when both are given.
    if (changes.clearError) {
        next.error.reset();
    } else if (changes.error) {
        next.error = std::move(changes.error);
    }
    if (changes.stateVersion) {
        next.stateVersion = *changes.stateVersion;
    }
    if (changes.lastSession) {
        next.lastSession = std::move(changes.lastSession);
    }
    return next;
}

CastController::~CastController() {
    // The timer callbacks capture this, so the timers are cancelled before the object goes.
    dispose();
}

CastState CastController::build() {
    // A later rebuild of the provider does not queue a second restore.
    if (!started_) {
        started_ = true;
        // After the build: the restore reads other providers and sets the state.
        di::Alive alive = this->alive();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive] {
                // The token is tested first because disposed_ belongs to an object that may be
                // freed by the time the event loop gets here.
                if (alive && !disposed_) {
                    _restorePersistedSession();
                }
            },
            Qt::QueuedConnection);
    }
    return CastState{};
}

std::shared_ptr<Clock> CastController::clock() const {
    return ref().read(clockProvider);
}

QString CastController::_deviceId() const {
    return ref().read(settingsRepositoryProvider)->getOrCreateRiftDeviceId();
}

void CastController::suppress() {
    // Called at 10000 ms, it holds back publishing until 12000; a call at exactly 12000 goes
    // through. It precedes each player command, so the events that command causes fall inside the
    // window.
    _suppressPublishUntil = clock()->nowMs() + kSuppressWindow.count();
}

QCoro::Task<> CastController::_restorePersistedSession() {
    const di::Alive alive = this->alive();
    const std::optional<QString> stored = ref().read(settingsRepositoryProvider)->riftSessionId();
    if (!stored || stored->isEmpty()) {
        co_return;
    }
    // Must come before the poll, which returns at once while no session id is set.
    setState(state().copyWith({.sessionId = *stored}));
    _startPolling();
    // Reads right away instead of waiting for the first tick of the timer.
    co_await poll();
    if (!alive || disposed_) {
        co_return;
    }
    // For a host the poll left the player alone, so this publishes its state. A follower whose
    // player was just changed is normally still inside the suppress window and writes nothing.
    co_await syncPlaybackState();
}

void CastController::_startPolling() {
    // Cancelling first keeps a single timer however often this is called.
    _pollTimer.cancel();
    _pollTimer = clock()->periodic(kPollInterval, [this] {
        if (state().isActive()) {
            poll();
        }
    });
}

void CastController::_stopPolling() {
    _pollTimer.cancel();
    _pollTimer = Timer();
}

QCoro::Task<> CastController::poll() {
    const di::Alive alive = this->alive();
    if (disposed_ || !state().isActive()) {
        co_return;
    }
    // A copy, since the state may be replaced during the waits below.
    const QString sessionId = *state().sessionId;
    // C++ allows no co_await inside a catch block, so the exception is kept and handled after it.
    std::exception_ptr failure;
    try {
        const std::shared_ptr<CastRepository> repository = ref().read(castRepositoryProvider);
        std::optional<Json> session = co_await repository->getSession(sessionId);
        // Left or replaced meanwhile: this document is no longer ours.
        if (!alive || !following(sessionId)) {
            co_return;
        }
        // Passed by copy, because the document is still needed below for the state.
        co_await _applyRemoteState(session);
        // Applying can wait on several track fetches, so the session is checked again.
        if (!alive || !following(sessionId)) {
            co_return;
        }
        // Without a document this is null, the readers return nothing, and copyWith keeps the
        // former code, role and document.
        const Json* document = session ? &*session : nullptr;
        std::optional<QString> code = _readSessionCode(document);
        std::optional<QString> role = _readMyRole(document);
        setState(state().copyWith({.sessionCode = std::move(code),
                                   .role = std::move(role),
                                   .lastSession = std::move(session),
                                   .clearError = true}));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure of a session no longer followed is dropped, so it cannot mark or end its
    // successor.
    if (alive && following(sessionId)) {
        co_await _handleFailure(failure, kReadFailed);
    }
}

QCoro::Task<std::optional<Track>> CastController::_getOrFetchTrack(QString trackId) {
    // Holds tracks of the session being applied; _applyRemoteState() empties it when the session
    // changes.
    if (const auto cached = _trackCache.constFind(trackId); cached != _trackCache.cend()) {
        co_return *cached;
    }
    const di::Alive alive = this->alive();
    const QString sessionId = _appliedSessionId.value_or(QString());
    try {
        const std::shared_ptr<CatalogRepository> catalog = ref().read(catalogRepositoryProvider);
        Track track = co_await catalog->getTrack(trackId);
        // A track fetched for a session left meanwhile stays out of the next
        // session's cache.
        if (alive && _appliedSessionId == sessionId) {
            _trackCache.insert(trackId, track);
        }
        co_return track;
    } catch (const std::exception& error) {
        // Nothing is cached here, so the next request for this id fetches it again.
        qCInfo(riftLog) << "track" << trackId << "unavailable:" << error.what();
    }
    co_return std::nullopt;
}

QCoro::Task<> CastController::_applyRemoteState(std::optional<Json> session) {
    if (!session) {
        co_return;
    }
    const di::Alive alive = this->alive();
    // The document's own role comes first, since the state still holds the one from the previous
    // poll.
    std::optional<QString> role = _readMyRole(&*session);
    if (!role) {
        role = state().role;
    }
    // The host's player is the source and is not driven from here. An unknown role does not equal
    // the host role, so such a device follows.
    if (role == QString::fromLatin1(kRiftHostRole)) {
        co_return;
    }
    // Forgetting the signature makes a new session apply in full, even if its playback reads the
    // same as the last one.
    if (_appliedSessionId != state().sessionId) {
        _appliedSessionId = state().sessionId;
        _appliedSignature.reset();
        _trackCache.clear();
    }

    // Holds pointers into *session. They stay valid across the waits because the document is this
    // coroutine's own parameter.
    const RemotePlayback remote = RemotePlayback::read(*session);
    const std::shared_ptr<Player> player = ref().read(playerProvider);
    const std::shared_ptr<VoreluneAudioHandler> handler = ref().read(audioHandlerProvider);
    const std::optional<qint64> position = remote.position();

    const QString signature = remote.signature();
    if (signature == _appliedSignature) {
        // Only a drift of more than 5 s is corrected while nothing else changed.
        if (position) {
            const qint64 localMs = handler->playbackState().updatePosition.count();
            // At 60 s remote, a local 55000 ms differs by exactly 5000 and is left alone; 54999 ms
            // is corrected.
            if (std::llabs(*position * 1000 - localMs) > kDriftToleranceSeconds * 1000) {
                suppress();
                co_await player->seek(Ms(*position * 1000));
            }
        }
        co_return;
    }
    // Recorded before the waits, so a poll that arrives while tracks load does not load the same
    // queue again.
    _appliedSignature = signature;

    const std::optional<QString> trackId = remote.trackIdText();
    if (!remote.queue.isEmpty()) {
        QList<Track> resolved;
        // Where the current track lands in the resolved list: the ids that
        // could not be fetched are left out before it too.
        int startIndex = -1;
        for (const QString& id : remote.queue) {
            // If the current id is queued twice, the first entry that could be fetched is the one
            // started.
            const bool isCurrent = startIndex < 0 && trackId && id == *trackId;
            std::optional<Track> track = co_await _getOrFetchTrack(id);
            if (!alive || disposed_) {
                co_return;
            }
            if (track) {
                if (isCurrent) {
                    // With queue a, b, c, current track c and b unavailable, the list is a, c and
                    // the index is 1, not 2.
                    startIndex = static_cast<int>(resolved.size());
                }
                resolved.append(std::move(*track));
            } else if (isCurrent) {
                startIndex = -2;  // the current track itself is unavailable
            }
        }
        // Negative when the current track is not in the queue (-1) or could not be fetched (-2).
        // The player then keeps its queue, and the steps below still run.
        if (startIndex >= 0 && startIndex < resolved.size()) {
            suppress();
            co_await player->playFromQueue(resolved, startIndex);
            if (!alive || disposed_) {
                co_return;
            }
        }
    } else if (trackId && !trackId->isEmpty()) {
        const std::optional<MediaItem>& current = handler->mediaItem();
        // A track already loaded is not started again when only the play, repeat or shuffle value
        // changed.
        if (!current || current->id != *trackId) {
            std::optional<Track> track = co_await _getOrFetchTrack(*trackId);
            if (!alive || disposed_) {
                co_return;
            }
            if (!track) {
                co_return;
            }
            try {
                // Renewed before each command, as the waits in between may have used up the
                // earlier window.
                suppress();
                co_await player->playTrack(std::move(*track));
            } catch (const std::exception& error) {
                qCInfo(riftLog) << "starting the session's track failed:" << error.what();
            }
            if (!alive || disposed_) {
                co_return;
            }
        }
    }

    // Any other change applies the position whatever the drift; the tolerance above is for
    // unchanged playback only.
    if (position) {
        suppress();
        co_await player->seek(Ms(*position * 1000));
        if (!alive || disposed_) {
            co_return;
        }
    }
    if (remote.repeat != nullptr && remote.repeat->is_string()) {
        suppress();
        co_await player->setRepeat(_repeatFromString(remote.repeat->get<std::string>()));
        if (!alive || disposed_) {
            co_return;
        }
    }
    if (remote.shuffle != nullptr && remote.shuffle->is_boolean()) {
        suppress();
        co_await player->setShuffle(remote.shuffle->get<bool>());
        if (!alive || disposed_) {
            co_return;
        }
    }
    // Comes last, so the session's play or pause has the final word over the steps above.
    if (remote.isPlaying != nullptr && remote.isPlaying->is_boolean()) {
        suppress();
        if (remote.isPlaying->get<bool>()) {
            co_await player->play();
        } else {
            co_await player->pause();
        }
    }
}

QCoro::Task<> CastController::syncPlaybackState() {
    const di::Alive alive = this->alive();
    if (disposed_ || !state().isActive()) {
        co_return;
    }
    const std::shared_ptr<Clock> time = clock();
    const qint64 now = time->nowMs();
    // A change inside the window is dropped, not postponed.
    if (now < _suppressPublishUntil) {
        co_return;
    }
    // After a write at 1000, a change at 1200 sets the timer for 1750, and another at 1400 moves
    // it to 1950. The delay is longer than the throttle, so the timer's own call gets past this
    // check unless another write came in between.
    if (now - _lastPublishAt < kPublishThrottle.count()) {
        _publishTimer.cancel();
        _publishTimer = time->singleShot(kTrailingPublish, [this] { syncPlaybackState(); });
        co_return;
    }
    // Set before the wait, so changes during a slow write are throttled too; failed attempts count
    // as well.
    _lastPublishAt = now;
    const QString sessionId = *state().sessionId;
    // Read before the wait and sent as version + 1; the state takes the new number only once the
    // write succeeded. The first write sends 1.
    const qint64 version = state().stateVersion;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<VoreluneAudioHandler> handler = ref().read(audioHandlerProvider);
        OrderedJson document = _buildRiftState(handler->mediaItem(), handler->playbackState(),
                                               handler->queue(), state().role);
        const std::shared_ptr<CastRepository> repository = ref().read(castRepositoryProvider);
        co_await repository->updateSession(sessionId, _deviceId(), std::move(document),
                                           version + 1);
        if (!alive || !following(sessionId)) {
            co_return;
        }
        setState(state().copyWith({.stateVersion = version + 1, .clearError = true}));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive && following(sessionId)) {
        co_await _handleFailure(failure, kWriteFailed);
    }
}

bool CastController::following(const QString& sessionId) const {
    return !disposed_ && state().sessionId == sessionId;
}

QCoro::Task<> CastController::_handleFailure(std::exception_ptr failure, QString text) {
    // Ending the session resets the whole state, so no error text is set in that case.
    if (sessionGone(failure)) {
        co_await _handleSessionGone();
        co_return;
    }
    qCInfo(riftLog) << text << "-" << errorText(failure);
    setState(state().copyWith({.error = std::move(text)}));
}

QCoro::Task<> CastController::_handleSessionGone() {
    const di::Alive alive = this->alive();
    // Stops first, so that no tick starts a read while the stored id is being cleared.
    _stopPolling();
    const std::shared_ptr<SettingsRepository> settings = ref().read(settingsRepositoryProvider);
    try {
        co_await settings->setRiftSessionId();
    } catch (const std::exception& error) {
        // Only logged: the state is reset below even if the setting could not be written.
        qCWarning(riftLog) << "forgetting the session failed:" << error.what();
    }
    if (!alive || disposed_) {
        co_return;
    }
    // Drops the code, role, version and document together; the player keeps playing what it has.
    setState(CastState{});
}

QCoro::Task<> CastController::join(QString sessionId) {
    const di::Alive alive = this->alive();
    _stopPolling();
    const std::shared_ptr<SettingsRepository> settings = ref().read(settingsRepositoryProvider);
    co_await settings->setRiftSessionId(std::move(sessionId));
    if (!alive || disposed_) {
        co_return;
    }
    // copyWith keeps absent values, so without this reset the former session's code, role and
    // version would carry over.
    setState(CastState{});
    // Reads the id back from the settings, as at start. The task ends only after the first poll
    // and publish, and the page stays busy until then.
    co_await _restorePersistedSession();
}

QCoro::Task<> CastController::leave() {
    // The same path as for a session the server no longer knows.
    return _handleSessionGone();
}

void CastController::dispose() {
    // Set first, so a coroutine that resumes later stops at its check.
    disposed_ = true;
    _publishTimer.cancel();
    _stopPolling();
}

const di::NotifierProvider<CastController> riftProvider{{.name = "riftProvider"}};

const di::Provider<std::monostate> riftPlaybackSyncProvider{
    [](di::Ref& ref) {
        const std::shared_ptr<VoreluneAudioHandler> handler = ref.watch(audioHandlerProvider);
        // The connection outlives this callback, so forward keeps the container and not ref.
        di::Container* container = &ref.container();
        auto forward = [container] {
            if (container->isDisposed()) {
                return;
            }
            if (container->read(riftProvider).isActive()) {
                container->read(riftProvider.notifier()).syncPlaybackState();
            }
        };
        // The receiver of the connection: Qt disconnects when it is destroyed.
        auto context = std::make_shared<QObject>();
        QObject::connect(handler.get(), &VoreluneAudioHandler::playbackStateChanged, context.get(),
                         forward);
        // This lambda holds the last reference once the callback returns, so resetting it ends the
        // forwarding.
        ref.onDispose([context]() mutable { context.reset(); });
        // The stream hands its current value to a new listener at once.
        forward();
        return std::monostate{};
    },
    {.name = "riftPlaybackSyncProvider"}};

}  // namespace vorelune
