/*
 * Drives Google Cast for the app: looks for receivers, opens a session and plays the audio
 * handler's queue on the receiver one item at a time. The queue is kept here: _castCurrent takes a
 * snapshot, _loadQueueItem loads one item of it, and a session that goes idle arms a timer that
 * leads through _advance to the next load. Results and errors reach the views as a new
 * GoogleCastState. The controller may disappear during a wait, so methods test alive before they
 * touch it again. _queueCasting says whether an idle receiver may move the queue on.
 */
#include "features/cast/providers/google_cast_provider.h"

#include <QLoggingCategory>
#include <exception>
#include <utility>

#include "core/api/http_client_provider.h"
#include "core/audio/audio_handler_provider.h"
#include "core/audio/vorelune_audio_handler.h"
#include "core/session/bearer_rule.h"
#include "core/settings/settings_repository.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/base_url.h"
#include "core/utils/clock_provider.h"
#include "core/utils/media_urls.h"
#include "features/cast/providers/cast_media_probe.h"

namespace vorelune {

namespace {

Q_LOGGING_CATEGORY(lcGoogleCast, "vorelune.cast.google", QtWarningMsg)

// The text of a failure as it follows "…: " in a message. Cast client errors
// are French and carry no URL; anything else is the exception's own text.
QString failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CastError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("erreur inconnue");
    }
}

QUrl configuredServer(const SettingsRepository& settings) {
    return QUrl(_normalizeBaseUrl(settings.serverUrl()), QUrl::TolerantMode);
}

}  // namespace

GoogleCastController::~GoogleCastController() {
    dispose();
}

GoogleCastState GoogleCastController::build() {
    // build() may run again; the flag keeps the service from being created twice. Without a
    // factory _service stays null, and discovery and connecting return at once.
    if (!started_) {
        started_ = true;
        const std::shared_ptr<CastServiceFactory> factory = ref().read(castServiceFactoryProvider);
        if (factory) {
            std::shared_ptr<SettingsRepository> settings = ref().read(settingsRepositoryProvider);
            // The lambda reads the settings at each call, so a changed server address counts for
            // the next item.
            auto transformer = std::make_shared<VoreluneCastMediaTransformer>(
                [settings] { return configuredServer(*settings); });
            _service = factory->create(std::move(transformer));
        }
    }
    GoogleCastState initial;
    initial.lastDeviceName = _readLastDeviceName();
    return initial;
}

// Nothing stored, an empty text, a text that gives no device and a read error all lead to no name,
// so a bad setting does not keep the controller from starting.
std::optional<QString> GoogleCastController::_readLastDeviceName() const {
    try {
        const std::optional<QString> text =
            ref().read(settingsRepositoryProvider)->castLastDevice();
        if (!text || text->isEmpty()) {
            return std::nullopt;
        }
        if (const std::optional<CastDevice> device = castDeviceFromJsonText(*text)) {
            return device->name;
        }
    } catch (const std::exception& error) {
        qCDebug(lcGoogleCast) << "remembered receiver unreadable:" << error.what();
    }
    return std::nullopt;
}

// --- Discovery ---

QCoro::Task<> GoogleCastController::startDiscovery() {
    if (!_service || gone() || state().discovering) {
        co_return;
    }
    // Handlers remember the generation they were made for. If this search is 1 and stopDiscovery
    // raises the counter to 2, a signal still arriving from search 1 is dropped.
    const quint64 generation = ++_discoveryGeneration;
    setState(state().copyWith(
        {.devices = QList<CastDevice>(), .discovering = true, .clearError = true}));
    // The context goes first: that cuts the old connections before the old search is released.
    _discoverySubscription.reset();
    _discovery.reset();
    try {
        _discovery = _service->startDiscovery({CastProtocol::chromecast});
    } catch (...) {
        const QString text = failureText(std::current_exception());
        setState(
            state().copyWith({.discovering = false, .error = QStringLiteral("Erreur: ") + text}));
        co_return;
    }
    if (!_discovery) {
        setState(state().copyWith({.discovering = false}));
        co_return;
    }
    // This object only carries the connections: destroying it breaks all three at once.
    _discoverySubscription = std::make_unique<QObject>();
    QObject* context = _discoverySubscription.get();
    QObject::connect(_discovery.get(), &CastDiscovery::devicesChanged, context,
                     [this, generation](const QList<CastDevice>& devices) {
                         if (generation == _discoveryGeneration) {
                             setState(state().copyWith({.devices = devices}));
                         }
                     });
    QObject::connect(_discovery.get(), &CastDiscovery::failed, context,
                     [this, generation](const QString& error) {
                         if (generation == _discoveryGeneration) {
                             setState(state().copyWith(
                                 {.discovering = false,
                                  .error = QStringLiteral("Erreur de découverte: ") + error}));
                         }
                     });
    // The receivers found stay listed, so they can be connected to after the search ends.
    QObject::connect(_discovery.get(), &CastDiscovery::finished, context, [this, generation] {
        if (generation == _discoveryGeneration) {
            setState(state().copyWith({.discovering = false}));
        }
    });
}

void GoogleCastController::stopDiscovery() {
    // Raised first, so handlers of the search being torn down no longer match.
    ++_discoveryGeneration;
    _discoverySubscription.reset();
    _discovery.reset();
    if (_service) {
        _service->stopDiscovery();
    }
    if (!gone() && state().discovering) {
        setState(state().copyWith({.discovering = false}));
    }
}

// --- Connection ---

QCoro::Task<> GoogleCastController::connect(CastDevice device) {
    // The connecting flag, set before the wait, turns away a second attempt while the first is
    // pending.
    if (!_service || gone() || state().connecting) {
        co_return;
    }
    const di::Alive alive = this->alive();
    setState(state().copyWith({.connecting = true, .clearError = true}));
    std::exception_ptr failure;
    try {
        std::shared_ptr<CastSession> session = co_await _service->connect(device);
        // alive is tested before gone(), because gone() is a call on this object and may be made
        // only while it exists. The order matters after the other waits too.
        if (!alive || gone()) {
            co_return;
        }
        // Thrown so that a missing session takes the same path as a refused one: the catch below
        // and its error message.
        if (!session) {
            throw CastError(QStringLiteral("aucune session"));
        }
        _session = session;
        // The connections of an earlier session are dropped before the new ones are made, so its
        // late signals cannot overwrite the new state.
        _cancelSessionSubscriptions();
        _sessionSubscriptions = std::make_unique<QObject>();
        QObject* context = _sessionSubscriptions.get();
        QObject::connect(session.get(), &CastSession::stateChanged, context,
                         [this](CastSessionState next) { _onSessionState(next); });
        QObject::connect(session.get(), &CastSession::positionChanged, context,
                         [this](std::chrono::milliseconds position) {
                             setState(state().copyWith({.position = position}));
                         });
        QObject::connect(session.get(), &CastSession::durationChanged, context,
                         [this](std::chrono::milliseconds duration) {
                             setState(state().copyWith({.duration = duration}));
                         });
        setState(state().copyWith({.connecting = false,
                                   .connected = true,
                                   .casting = false,
                                   .deviceName = device.name,
                                   .sessionState = session->state(),
                                   .clearError = true}));
        // Not awaited: a slow or failed write must not hold up casting.
        _persistLastDevice(device);
        if (ref().read(audioHandlerProvider)->mediaItem()) {
            co_await _castCurrent();
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive || gone()) {
        co_return;
    }
    const QString text = failureText(failure);
    qCInfo(lcGoogleCast) << "connecting failed:" << text;
    setState(state().copyWith({.connecting = false,
                               .connected = false,
                               .error = QStringLiteral("Connexion impossible à ") + device.name +
                                        QStringLiteral(": ") + text}));
}

void GoogleCastController::_persistLastDevice(const CastDevice& device) {
    std::shared_ptr<SettingsRepository> settings = ref().read(settingsRepositoryProvider);
    // The lambda must capture nothing: as a temporary it is gone after the first suspension, while
    // its parameters live in the coroutine frame. That frame also holds the settings object, so
    // the write can finish after the controller is gone.
    [](std::shared_ptr<SettingsRepository> settings, QString json) -> QCoro::Task<> {
        try {
            co_await settings->setCastLastDevice(std::move(json));
        } catch (const std::exception& error) {
            qCDebug(lcGoogleCast) << "remembering the receiver failed:" << error.what();
        }
    }(std::move(settings), castDeviceToJsonText(device));
}

QCoro::Task<bool> GoogleCastController::reconnectLastDevice() {
    if (gone()) {
        co_return false;
    }
    std::optional<CastDevice> device;
    try {
        const std::optional<QString> text =
            ref().read(settingsRepositoryProvider)->castLastDevice();
        if (!text || text->isEmpty()) {
            co_return false;
        }
        device = castDeviceFromJsonText(*text);
    } catch (const std::exception& error) {
        qCDebug(lcGoogleCast) << "remembered receiver unreadable:" << error.what();
    }
    if (!device) {
        co_return false;
    }
    const di::Alive alive = this->alive();
    // connect() reports failure through the state instead of throwing, so the result is read from
    // there.
    co_await connect(std::move(*device));
    if (!alive || gone()) {
        co_return false;
    }
    co_return state().connected;
}

void GoogleCastController::_cancelSessionSubscriptions() {
    _sessionSubscriptions.reset();
}

// --- Casting ---

QCoro::Task<> GoogleCastController::castCurrent() {
    // The sheet drops the task, so standard exceptions end here in the log. A failed session load
    // does not get this far: _loadQueueItem turns it into the state's error text.
    const di::Alive alive = this->alive();
    try {
        co_await _castCurrent();
    } catch (const std::exception& error) {
        if (alive) {
            qCInfo(lcGoogleCast) << "casting the queue failed:" << error.what();
        }
    }
}

QCoro::Task<> GoogleCastController::_castCurrent() {
    if (!_session || gone()) {
        co_return;
    }
    const di::Alive alive = this->alive();
    const std::shared_ptr<VoreluneAudioHandler> handler = ref().read(audioHandlerProvider);
    const std::optional<MediaItem> current = handler->mediaItem();
    if (!current) {
        co_return;
    }
    QList<MediaItem> queue = handler->queue();
    // A track started on its own leaves the handler's queue empty; the
    // receiver then plays that one item.
    if (queue.isEmpty()) {
        queue.append(*current);
    }
    // A snapshot: later changes to the player's queue or repeat mode do not reach the receiver
    // until the next cast.
    _castQueue = queue;
    // With ids a, b, c and b playing, the index becomes 1; an item absent from the queue leaves 0,
    // and of duplicates the first wins.
    _castIndex = 0;
    for (int i = 0; i < queue.size(); ++i) {
        if (queue[i].id == current->id) {
            _castIndex = i;
            break;
        }
    }
    _castRepeatMode = handler->playbackState().repeatMode;
    // The state's position is the receiver's: a first cast starts the item
    // from its beginning.
    const Ms position = state().position;
    _pendingStartPosition = position > Ms(0) ? std::optional<Ms>(position) : std::optional<Ms>();
    // The local player is paused before the receiver starts; an exception here ends the cast
    // before anything is loaded.
    co_await handler->pause();
    if (!alive || gone()) {
        co_return;
    }
    co_await _loadQueueItem(_castIndex);
}

std::optional<QUrl> GoogleCastController::_artUrlForItem(const QString& serverUrl,
                                                         const MediaItem& item) {
    // The cover file on the server comes first, then the item's own artwork address; with neither,
    // the receiver gets none.
    const QString coverFile = item.extras.value(QStringLiteral("coverFile")).toString();
    if (!coverFile.isEmpty()) {
        return QUrl(coverUrl(serverUrl, coverFile));
    }
    if (item.artUri) {
        return item.artUri;
    }
    return std::nullopt;
}

QCoro::Task<> GoogleCastController::_loadQueueItem(int index) {
    if (!_session || gone() || _castQueue.isEmpty() || index < 0 || index >= _castQueue.size()) {
        co_return;
    }
    const di::Alive alive = this->alive();
    _castIndex = index;
    _queueCasting = true;
    // An advance still pending from the previous item would skip past the one chosen here.
    _autoAdvanceTimer.cancel();

    const std::shared_ptr<SettingsRepository> settings = ref().read(settingsRepositoryProvider);
    const QString serverUrl = settings->serverUrl();
    const MediaItem item = _castQueue[index];
    const QUrl contentUrl(streamUrl(serverUrl, item.id), QUrl::TolerantMode);
    HttpHeaders headers;
    if (const std::optional<QByteArray> bearer = sessionAuthorization(*settings, contentUrl)) {
        headers.set("Authorization", *bearer);
    }

    const CastContentType contentType = co_await _detectMediaType(contentUrl, headers);
    // disconnect() may have taken the session away during the probe, hence the third test.
    if (!alive || gone() || !_session) {
        co_return;
    }
    CastMedia media{
        .url = contentUrl,
        .contentType = contentType,
        .headers = headers,
        .title = item.title,
        .artworkUrl = _artUrlForItem(serverUrl, item),
        .startPosition = _pendingStartPosition,
        .duration = item.duration,
    };
    // The start position serves one load, so the following items play from their beginning.
    _pendingStartPosition.reset();
    // Shown as casting before the load completes, so the sheet switches at once; the session's own
    // signals then update isPlaying.
    setState(state().copyWith({.casting = true,
                               .isPlaying = false,
                               .sessionState = CastSessionState::loading,
                               .clearError = true}));
    // The local pointer keeps the session alive during the load if disconnect() clears the member.
    const std::shared_ptr<CastSession> session = _session;
    std::exception_ptr failure;
    try {
        co_await session->load(std::move(media));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive || gone()) {
        co_return;
    }
    const QString text = failureText(failure);
    qCInfo(lcGoogleCast) << "loading on the receiver failed:" << text;
    // A receiver that goes idle after a failed load must not move the queue on.
    _queueCasting = false;
    setState(state().copyWith({.casting = false,
                               .error = QStringLiteral("Échec de lecture sur ") +
                                        state().deviceName.value_or(QString()) +
                                        QStringLiteral(": ") + text}));
}

QCoro::Task<CastContentType> GoogleCastController::_detectMediaType(QUrl url, HttpHeaders headers) {
    co_return co_await probeCastContentType(ref().read(httpClientProvider),
                                            ref().read(clockProvider), std::move(url),
                                            std::move(headers), kProbeChunkLimit);
}

// --- The receiver's state ---

void GoogleCastController::_onSessionState(CastSessionState sessionState) {
    if (!_session || gone()) {
        return;
    }
    // Buffering counts as playing, so a short stall does not flip the play button.
    const bool playing =
        sessionState == CastSessionState::playing || sessionState == CastSessionState::buffering;
    setState(state().copyWith({.isPlaying = playing, .sessionState = sessionState}));
    // Idle is taken as the end of the item. The timer's callback does nothing unless the queue is
    // still being cast.
    if (sessionState == CastSessionState::idle) {
        _scheduleAutoAdvance();
    }
}

void GoogleCastController::_scheduleAutoAdvance() {
    // Repeated idle signals restart the delay instead of piling up advances.
    _autoAdvanceTimer.cancel();
    const di::Alive alive = this->alive();
    _autoAdvanceTimer = ref().read(clockProvider)->singleShot(kAutoAdvanceDelay, [this, alive] {
        if (!alive || gone() || !_queueCasting || !_session) {
            return;
        }
        _advance(1);
    });
}

QCoro::Task<> GoogleCastController::_advance(int offset) {
    if (!_session || gone() || !_queueCasting || _castQueue.isEmpty()) {
        co_return;
    }
    _pendingStartPosition.reset();
    const int size = static_cast<int>(_castQueue.size());
    int target = _castIndex + offset;
    // With 3 items, next from index 2 gives target 3, which wraps to 0, and previous from index 0
    // gives -1, which wraps to 2. Adding size is needed because % keeps the minus sign. Without
    // repeat all, a move past either end is ignored and the current item stays.
    if (target < 0 || target >= size) {
        // Repeat one is not honoured here: the next item follows.
        if (_castRepeatMode != RepeatMode::all) {
            co_return;
        }
        target = ((target % size) + size) % size;
    }
    co_await _loadQueueItem(target);
}

QCoro::Task<> GoogleCastController::skipToNext() {
    return _advance(1);
}

QCoro::Task<> GoogleCastController::skipToPrevious() {
    return _advance(-1);
}

QCoro::Task<> GoogleCastController::seek(Ms position) {
    if (gone()) {
        co_return;
    }
    const di::Alive alive = this->alive();
    if (const std::shared_ptr<CastSession> session = _session) {
        try {
            co_await session->seek(position);
        } catch (const std::exception& error) {
            qCDebug(lcGoogleCast) << "seek failed:" << error.what();
        }
        if (!alive || gone()) {
            co_return;
        }
    }
    // The state takes the requested position whether or not a session accepted it; the next
    // positionChanged replaces it.
    setState(state().copyWith({.position = position}));
}

QCoro::Task<> GoogleCastController::play() {
    // The state is not changed here: the session's stateChanged signal brings the new isPlaying.
    if (const std::shared_ptr<CastSession> session = _session) {
        try {
            co_await session->play();
        } catch (const std::exception& error) {
            qCDebug(lcGoogleCast) << "play failed:" << error.what();
        }
    }
}

QCoro::Task<> GoogleCastController::pause() {
    if (const std::shared_ptr<CastSession> session = _session) {
        try {
            co_await session->pause();
        } catch (const std::exception& error) {
            qCDebug(lcGoogleCast) << "pause failed:" << error.what();
        }
    }
}

QCoro::Task<> GoogleCastController::stopCasting() {
    const std::shared_ptr<CastSession> session = _session;
    if (!session || gone()) {
        co_return;
    }
    const di::Alive alive = this->alive();
    // The timer and the flag are cleared before stop(): a stopped receiver may report idle, and
    // that would otherwise load the next item.
    _autoAdvanceTimer.cancel();
    _queueCasting = false;
    // Read before the wait, as the session's signals may change it meanwhile.
    const Ms position = state().position;
    const std::shared_ptr<VoreluneAudioHandler> handler = ref().read(audioHandlerProvider);
    try {
        co_await session->stop();
    } catch (const std::exception& error) {
        qCDebug(lcGoogleCast) << "stop failed:" << error.what();
    }
    if (!alive || gone()) {
        co_return;
    }
    try {
        if (handler->mediaItem()) {
            // A zero position may mean that the receiver has not reported one, so the local player
            // keeps its own place.
            if (position > Ms(0)) {
                co_await handler->seek(position);
                if (!alive || gone()) {
                    co_return;
                }
            }
            co_await handler->play();
        }
    } catch (const std::exception& error) {
        qCInfo(lcGoogleCast) << "resuming locally failed:" << error.what();
    }
    if (!alive || gone()) {
        co_return;
    }
    setState(state().copyWith(
        {.casting = false, .isPlaying = true, .sessionState = CastSessionState::connected}));
}

QCoro::Task<> GoogleCastController::disconnect() {
    if (gone()) {
        co_return;
    }
    const di::Alive alive = this->alive();
    _autoAdvanceTimer.cancel();
    _queueCasting = false;
    stopDiscovery();
    // Dropped before the session ends, so its closing signals do not touch the state.
    _cancelSessionSubscriptions();
    // Emptied before the wait, so other methods see no session while this one is closing.
    const std::shared_ptr<CastSession> session = std::exchange(_session, nullptr);
    if (session) {
        try {
            co_await session->disconnect();
        } catch (const std::exception& error) {
            qCDebug(lcGoogleCast) << "disconnect failed:" << error.what();
        }
        if (!alive || gone()) {
            co_return;
        }
    }
    _castQueue.clear();
    _castIndex = 0;
    // Everything returns to its defaults except the remembered receiver, read again so that it can
    // still be offered for reconnecting.
    GoogleCastState initial;
    initial.lastDeviceName = _readLastDeviceName();
    setState(std::move(initial));
}

void GoogleCastController::dispose() {
    // The destructor calls this too, so each step must stay harmless when repeated.
    disposed_ = true;
    _autoAdvanceTimer.cancel();
    _discoverySubscription.reset();
    _sessionSubscriptions.reset();
}

const di::NotifierProvider<GoogleCastController> googleCastProvider{{.name = "googleCastProvider"}};

}  // namespace vorelune
