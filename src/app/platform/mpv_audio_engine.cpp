#include "platform/mpv_audio_engine.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QVarLengthArray>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "core/http/http_client.h"
#include "platform/http_stream_reader.h"
#include "platform/loop_mailbox.h"
#include "platform/mpv_library.h"
#include "platform/mpv_stream_protocol.h"

Q_LOGGING_CATEGORY(lcAudio, "vorelune.audio", QtWarningMsg)

namespace vorelune {

namespace {

// Reply ids of our commands: loadfile replies carry the entry's key so that
// mpv's playlist entry id can be matched to it.
constexpr uint64_t kLoadReply = uint64_t{1} << 62;

enum Observed : uint64_t {
    observeTimePos = 1,
    observeDuration,
    observePausedForCache,
    observeSeeking,
    observeCacheState,
    // Not observed: the replies to a position read and to a duration read.
    readTimePos,
    readDuration,
};

// mpv reports time-pos only as often as its audio output asks for data
// (every 250-300 ms with some outputs); the engine reads it this often while
// playing so that the player gets a position at least every 200 ms.
constexpr std::chrono::milliseconds kPositionPoll{100};

using Ms = AudioEngine::Ms;

Ms secondsToMs(double seconds) {
    return Ms{static_cast<Ms::rep>(std::llround(std::max(seconds, 0.0) * 1000.0))};
}

QByteArray msToSeconds(Ms ms) {
    return QByteArray::number(static_cast<double>(ms.count()) / 1000.0, 'f', 3);
}

QString failureText(const QString& what, const QString& why) {
    return QStringLiteral("Lecture impossible : %1 (%2).").arg(what, why);
}

const QString kNotOpened = QStringLiteral("le flux n'a pas pu être ouvert");
const QString kNotRead = QStringLiteral("le flux n'a pas pu être lu");

// What the user reads when our reader gave up on a stream. Never the URL.
QString streamFailureText(const StreamFailure& failure) {
    switch (failure.kind) {
        case StreamFailure::Kind::Status:
            return failureText(kNotOpened, QStringLiteral("HTTP %1").arg(failure.status));
        case StreamFailure::Kind::Certificate:
            return failureText(kNotOpened, QStringLiteral("certificat du serveur non reconnu"));
        case StreamFailure::Kind::Network:
            return failureText(kNotOpened, QStringLiteral("serveur injoignable"));
        case StreamFailure::Kind::Timeout:
            return failureText(kNotRead, QStringLiteral("le serveur ne répond plus"));
        case StreamFailure::Kind::CutShort:
        case StreamFailure::Kind::Refused:
            break;
    }
    return failureText(kNotRead, QStringLiteral("flux interrompu"));
}

}  // namespace

QString MpvAudioEngine::libraryMissingMessage() {
    return QStringLiteral("Lecture impossible : la bibliothèque libmpv est introuvable.");
}

QString MpvAudioEngine::libraryIncompatibleMessage() {
    return QStringLiteral(
        "Lecture impossible : la bibliothèque libmpv installée n'est pas "
        "compatible.");
}

// One stream handed to mpv. `key` is ours (mpv knows the entry by its stream
// URL only); `mpvId` is the playlist entry id mpv gives it, known once
// loadfile has answered.
struct Entry {
    EngineSource source;
    uint64_t key = 0;
    int64_t mpvId = 0;
    // What our reader reported when the stream failed; reported once.
    std::optional<QString> streamFailure;
};

struct MpvAudioEngine::Private {
    MpvAudioEngine* q;
    MpvOptions options;
    std::shared_ptr<const MpvLibrary> mpv;
    mpv_handle* handle = nullptr;
    // Set once starting mpv failed: every later load reports it.
    QString startError;
    // Coalesces mpv's wake-ups into one queued drain (written from mpv's
    // threads).
    std::atomic<bool> wakeupPending{false};

    std::shared_ptr<Entry> current;
    std::shared_ptr<Entry> next;
    uint64_t lastKey = 0;
    // The mpv entry being opened.
    int64_t startingId = 0;
    // Streams are fetched by our own HTTP client on this thread's event loop
    // and reach mpv through our protocol (see MpvStreamProtocol).
    std::shared_ptr<LoopMailbox> mailbox;
    std::shared_ptr<HttpClient> http;
    std::unique_ptr<MpvStreamProtocol> protocol;
    // Counts load() calls, so that a queued failure of an older one is dropped.
    uint64_t loadGeneration = 0;
    // A seek asked while the current stream was still opening.
    std::optional<Ms> pendingSeek;
    bool currentLoaded = false;
    bool pausedForCache = false;
    bool seeking = false;

    EngineState state = EngineState::idle;
    bool playing = false;
    Ms position{0};
    Ms buffered{0};
    std::optional<Ms> duration;
    double speed = 1.0;
    int volume = 100;
    Timer positionPoll;

    explicit Private(MpvAudioEngine* engine, MpvOptions opts)
        : q(engine), options(std::move(opts)) {}

    bool ensureStarted();
    void command(std::initializer_list<QByteArray> args, uint64_t reply = 0);
    void setFlag(const char* name, bool value);
    void setDouble(const char* name, double value);
    void loadEntry(const std::shared_ptr<Entry>& entry, const char* mode, Ms start);
    std::shared_ptr<Entry> entryByKey(uint64_t key) const;
    // Whether a stream of `key` may open a request, and with what.
    std::optional<StreamTarget> targetFor(uint64_t key);
    void onStreamFailure(uint64_t key, const QString& message);
    // Cancels the streams of every entry but the current and next ones.
    void cancelStaleStreams();
    // Forgets the current and next entries after a failure: mpv opens nothing more.
    void haltAfterFailure();
    // mpv shut down by itself: its handle goes, a later load() starts another.
    void dropHandle();

    static void wakeup(void* self);
    void drain();
    // Each handler updates the state and returns the signals to emit.
    static constexpr unsigned stateSignal = 1;
    static constexpr unsigned positionSignal = 2;
    static constexpr unsigned durationSignal = 4;
    static constexpr unsigned bufferedSignal = 8;
    static constexpr unsigned advancedSignal = 16;
    static constexpr unsigned playingSignal = 32;
    unsigned process(const mpv_event& event, QString* failure);
    unsigned onProperty(uint64_t id, const mpv_event_property& property);
    unsigned settleState();
    unsigned onTimePos(const mpv_event_property& property);
    unsigned onCacheState(const mpv_event_property& property);
    // Reads the position every kPositionPoll while playing.
    void updatePolling();
    static void emitSignals(QPointer<MpvAudioEngine> engine, unsigned pending,
                            const QString& failure);
    void reportLater(const QString& message);
};

bool MpvAudioEngine::Private::ensureStarted() {
    if (handle) {
        return true;
    }
    if (!startError.isEmpty()) {
        return false;
    }
    QString why;
    mpv = MpvLibrary::load(options.libraryName, &why);
    if (!mpv) {
        qCWarning(lcAudio) << "libmpv unavailable:" << why;
        startError = why.startsWith(QLatin1String("missing symbols")) ? libraryIncompatibleMessage()
                                                                      : libraryMissingMessage();
        return false;
    }
    handle = mpv->create();
    if (!handle) {
        startError = QStringLiteral("Lecture impossible : le lecteur audio n'a pas pu démarrer.");
        return false;
    }
    const QByteArray ao = options.audioOutput.toUtf8();
    const QList<QPair<const char*, QByteArray>> settings = {
        {"config", "no"},
        {"load-scripts", "no"},
        {"terminal", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"vo", "null"},
        {"video", "no"},
        {"audio-display", "no"},
        {"ytdl", "no"},
        {"idle", "yes"},
        {"gapless-audio", "yes"},
        // mpv holds no request headers (our protocol computes them for each
        // request), so the next entry can be opened while the current one
        // plays: its first bytes are there when the join comes.
        {"prefetch-playlist", "yes"},
        {"cache", "yes"},
        {"audio-client-name", "Vorelune"},
    };
    int error = 0;
    for (const auto& [name, value] : settings) {
        error = std::min(error, mpv->setOptionString(handle, name, value.constData()));
    }
    if (!ao.isEmpty()) {
        error = std::min(error, mpv->setOptionString(handle, "ao", ao.constData()));
    }
    for (const auto& [name, value] : options.extraOptions) {
        error = std::min(error, mpv->setOptionString(handle, name.constData(), value.constData()));
    }
    if (error >= 0) {
        error = mpv->initialize(handle);
    }
    if (error >= 0) {
        error = protocol->registerWith(*mpv, handle);
    }
    if (error < 0) {
        startError =
            QStringLiteral("Lecture impossible : le lecteur audio n'a pas pu démarrer (%1).")
                .arg(QString::fromUtf8(mpv->errorString(error)));
        mpv->terminateDestroy(handle);
        handle = nullptr;
        return false;
    }
    mpv->observeProperty(handle, observeTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv->observeProperty(handle, observeDuration, "duration", MPV_FORMAT_DOUBLE);
    mpv->observeProperty(handle, observePausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv->observeProperty(handle, observeSeeking, "seeking", MPV_FORMAT_FLAG);
    mpv->observeProperty(handle, observeCacheState, "demuxer-cache-state", MPV_FORMAT_NODE);
    mpv->setWakeupCallback(handle, &Private::wakeup, this);
    setFlag("pause", !playing);
    setDouble("speed", speed);
    setDouble("volume", volume);
    return true;
}

void MpvAudioEngine::Private::command(std::initializer_list<QByteArray> args, uint64_t reply) {
    QVarLengthArray<QByteArray, 6> strings(args.begin(), args.end());
    QVarLengthArray<mpv_node, 6> items(strings.size());
    for (qsizetype i = 0; i < strings.size(); ++i) {
        items[i].format = MPV_FORMAT_STRING;
        items[i].u.string = strings[i].data();
    }
    mpv_node_list list{static_cast<int>(items.size()), items.data(), nullptr};
    mpv_node node;
    node.format = MPV_FORMAT_NODE_ARRAY;
    node.u.list = &list;
    // mpv copies the arguments before returning.
    mpv->commandNodeAsync(handle, reply, &node);
}

void MpvAudioEngine::Private::setFlag(const char* name, bool value) {
    int flag = value ? 1 : 0;
    mpv->setPropertyAsync(handle, 0, name, MPV_FORMAT_FLAG, &flag);
}

void MpvAudioEngine::Private::setDouble(const char* name, double value) {
    mpv->setPropertyAsync(handle, 0, name, MPV_FORMAT_DOUBLE, &value);
}

void MpvAudioEngine::Private::loadEntry(const std::shared_ptr<Entry>& entry, const char* mode,
                                        Ms start) {
    const QByteArray url = MpvStreamProtocol::url(entry->key);
    if (start > Ms{0}) {
        command({"loadfile", url, mode, "start=" + msToSeconds(start)}, kLoadReply | entry->key);
    } else {
        command({"loadfile", url, mode}, kLoadReply | entry->key);
    }
}

std::shared_ptr<Entry> MpvAudioEngine::Private::entryByKey(uint64_t key) const {
    for (const auto& entry : {current, next}) {
        if (entry && entry->key == key) {
            return entry;
        }
    }
    return nullptr;
}

std::optional<StreamTarget> MpvAudioEngine::Private::targetFor(uint64_t key) {
    // mpv's events first: a failure it reported must stop whatever it opens
    // next on its own (draining may end this engine).
    QPointer<MpvAudioEngine> engine(q);
    drain();
    if (!engine) {
        return std::nullopt;
    }
    const std::shared_ptr<Entry> entry = entryByKey(key);
    // After a failure of the current stream nothing opens until the next load.
    if (!entry || entry->streamFailure || (current && current->streamFailure)) {
        qCDebug(lcAudio) << "stream" << key << "refused: no longer queued";
        return std::nullopt;
    }
    // Computed now, for this very request, so that a renewed token is the one
    // sent. The values never reach a log.
    StreamTarget target;
    target.url = entry->source.url;
    if (entry->source.headers) {
        target.headers = entry->source.headers();
    }
    target.onFailure = [engine, key](const StreamFailure& failure) {
        if (engine) {
            engine->d->onStreamFailure(key, streamFailureText(failure));
        }
    };
    return target;
}

void MpvAudioEngine::Private::onStreamFailure(uint64_t key, const QString& message) {
    const std::shared_ptr<Entry> entry = entryByKey(key);
    // One report per entry, and none once the current one failed.
    if (!entry || entry->streamFailure || (current && current->streamFailure)) {
        return;
    }
    qCWarning(lcAudio) << "stream failed:" << message;
    entry->streamFailure = message;
    if (entry != current) {
        // The next entry: reported if it ever becomes the current one.
        return;
    }
    // Reported from the event loop: this runs where a reply ends.
    const uint64_t generation = loadGeneration;
    QMetaObject::invokeMethod(
        q,
        [this, generation, entry] {
            if (generation != loadGeneration || current != entry) {
                return;
            }
            QPointer<MpvAudioEngine> engine(q);
            haltAfterFailure();
            emitSignals(engine, stateSignal, *entry->streamFailure);
        },
        Qt::QueuedConnection);
}

void MpvAudioEngine::Private::cancelStaleStreams() {
    QList<uint64_t> keep;
    for (const auto& entry : {current, next}) {
        if (entry) {
            keep.append(entry->key);
        }
    }
    protocol->cancelExcept(keep);
}

void MpvAudioEngine::Private::haltAfterFailure() {
    ++loadGeneration;
    current.reset();
    next.reset();
    currentLoaded = false;
    pendingSeek.reset();
    cancelStaleStreams();
    if (handle) {
        // Nothing must follow a stream that broke off.
        command({"stop"});
    }
    state = EngineState::idle;
    updatePolling();
}

void MpvAudioEngine::Private::dropHandle() {
    mpv->setWakeupCallback(handle, nullptr, nullptr);
    protocol->cancelExcept();
    mpv->terminateDestroy(handle);
    handle = nullptr;
}

void MpvAudioEngine::Private::wakeup(void* self) {
    // On one of mpv's threads: only queue a drain onto the engine's thread.
    auto* d = static_cast<Private*>(self);
    if (!d->wakeupPending.exchange(true)) {
        QMetaObject::invokeMethod(
            d->q,
            [d] {
                d->wakeupPending = false;
                d->drain();
            },
            Qt::QueuedConnection);
    }
}

void MpvAudioEngine::Private::drain() {
    QPointer<MpvAudioEngine> engine(q);
    while (handle) {
        mpv_event* event = mpv->waitEvent(handle, 0);
        if (event->event_id == MPV_EVENT_NONE) {
            return;
        }
        QString failure;
        if (event->event_id == MPV_EVENT_SHUTDOWN) {
            // Only our destructor terminates mpv, and it drains nothing
            // after: mpv stopped on its own. Its handle goes (mpv would
            // report the same event for ever); the next load() starts anew.
            qCWarning(lcAudio) << "mpv shut down on its own";
            const bool wasIdle = state == EngineState::idle && !playing;
            dropHandle();
            ++loadGeneration;
            current.reset();
            next.reset();
            currentLoaded = false;
            pendingSeek.reset();
            state = EngineState::idle;
            playing = false;
            updatePolling();
            emitSignals(engine, wasIdle ? 0u : stateSignal | playingSignal,
                        QStringLiteral("Lecture impossible : le lecteur audio s'est arrêté."));
            return;
        }
        const unsigned pending = process(*event, &failure);
        updatePolling();
        if (pending != 0 || !failure.isEmpty()) {
            emitSignals(engine, pending, failure);
            // A slot may have destroyed the engine (and this object).
            if (!engine) {
                return;
            }
        }
    }
}

void MpvAudioEngine::Private::emitSignals(QPointer<MpvAudioEngine> engine, unsigned pending,
                                          const QString& failure) {
    const auto emitIf = [&](unsigned flag, void (MpvAudioEngine::*signal)()) {
        if ((pending & flag) && engine) {
            Q_EMIT(engine->*signal)();
        }
    };
    emitIf(advancedSignal, &AudioEngine::advancedToNext);
    emitIf(durationSignal, &AudioEngine::durationChanged);
    emitIf(positionSignal, &AudioEngine::positionChanged);
    emitIf(bufferedSignal, &AudioEngine::bufferedPositionChanged);
    emitIf(playingSignal, &AudioEngine::playingChanged);
    emitIf(stateSignal, &AudioEngine::stateChanged);
    if (!failure.isEmpty() && engine) {
        Q_EMIT engine->failed(failure);
    }
}

unsigned MpvAudioEngine::Private::settleState() {
    EngineState wanted = state;
    if (state == EngineState::loading || state == EngineState::buffering ||
        state == EngineState::ready) {
        if (!currentLoaded) {
            wanted = state == EngineState::loading ? EngineState::loading : EngineState::buffering;
        } else {
            wanted = pausedForCache || seeking ? EngineState::buffering : EngineState::ready;
        }
    }
    if (wanted == state) {
        return 0;
    }
    state = wanted;
    return stateSignal;
}

unsigned MpvAudioEngine::Private::onTimePos(const mpv_event_property& property) {
    if (property.format != MPV_FORMAT_DOUBLE || !property.data || !currentLoaded || seeking) {
        return 0;
    }
    const Ms value = secondsToMs(*static_cast<double*>(property.data));
    if (value == position) {
        return 0;
    }
    position = value;
    return positionSignal;
}

unsigned MpvAudioEngine::Private::onCacheState(const mpv_event_property& property) {
    Ms value{0};
    if (property.format == MPV_FORMAT_NODE && property.data) {
        const auto* node = static_cast<const mpv_node*>(property.data);
        if (node->format == MPV_FORMAT_NODE_MAP) {
            bool eof = false;
            const mpv_node_list* map = node->u.list;
            for (int i = 0; i < map->num; ++i) {
                const mpv_node& item = map->values[i];
                if (qstrcmp(map->keys[i], "cache-end") == 0 && item.format == MPV_FORMAT_DOUBLE) {
                    value = secondsToMs(item.u.double_);
                } else if (qstrcmp(map->keys[i], "eof") == 0 && item.format == MPV_FORMAT_FLAG) {
                    eof = item.u.flag != 0;
                }
            }
            // The cache ends at the start of its last packet; at the end of
            // the stream everything is there.
            if (eof && duration) {
                value = *duration;
            }
        }
    }
    if (value == buffered) {
        return 0;
    }
    buffered = value;
    return bufferedSignal;
}

void MpvAudioEngine::Private::updatePolling() {
    const bool wanted = handle && playing && current && state != EngineState::ended;
    if (wanted == positionPoll.isActive()) {
        return;
    }
    if (!wanted) {
        positionPoll.cancel();
        return;
    }
    positionPoll = options.clock->periodic(kPositionPoll, [this] {
        if (currentLoaded) {
            mpv->getPropertyAsync(handle, readTimePos, "time-pos", MPV_FORMAT_DOUBLE);
        }
    });
}

unsigned MpvAudioEngine::Private::onProperty(uint64_t id, const mpv_event_property& property) {
    const bool known = property.format != MPV_FORMAT_NONE && property.data;
    const double number =
        known && property.format == MPV_FORMAT_DOUBLE ? *static_cast<double*>(property.data) : 0;
    const bool flag =
        known && property.format == MPV_FORMAT_FLAG && *static_cast<int*>(property.data) != 0;
    switch (id) {
        case observeTimePos:
        case readTimePos:
            return onTimePos(property);
        case observeDuration:
        case readDuration: {
            std::optional<Ms> value;
            if (known) {
                value = secondsToMs(number);
            }
            if (value == duration || (!value && currentLoaded)) {
                return 0;
            }
            duration = value;
            return durationSignal;
        }
        case observePausedForCache:
            pausedForCache = flag;
            return settleState();
        case observeSeeking:
            seeking = flag;
            return settleState();
        case observeCacheState:
            return onCacheState(property);
        default:
            return 0;
    }
}

unsigned MpvAudioEngine::Private::process(const mpv_event& event, QString* failure) {
    switch (event.event_id) {
        case MPV_EVENT_COMMAND_REPLY: {
            if ((event.reply_userdata & kLoadReply) == 0) {
                return 0;
            }
            const uint64_t key = event.reply_userdata & ~kLoadReply;
            std::shared_ptr<Entry> entry;
            for (const auto& candidate : {current, next}) {
                if (candidate && candidate->key == key) {
                    entry = candidate;
                }
            }
            if (!entry) {
                return 0;
            }
            if (event.error < 0) {
                if (entry == next) {
                    next.reset();
                    return 0;
                }
                *failure =
                    QStringLiteral("Lecture impossible : le flux n'a pas pu être ouvert (%1).")
                        .arg(QString::fromUtf8(mpv->errorString(event.error)));
                current.reset();
                state = EngineState::idle;
                return stateSignal;
            }
            const auto* reply = static_cast<const mpv_event_command*>(event.data);
            if (reply && reply->result.format == MPV_FORMAT_NODE_MAP) {
                const mpv_node_list* map = reply->result.u.list;
                for (int i = 0; i < map->num; ++i) {
                    if (qstrcmp(map->keys[i], "playlist_entry_id") == 0 &&
                        map->values[i].format == MPV_FORMAT_INT64) {
                        entry->mpvId = map->values[i].u.int64;
                    }
                }
            }
            return 0;
        }
        case MPV_EVENT_START_FILE: {
            const auto* start = static_cast<const mpv_event_start_file*>(event.data);
            startingId = start->playlist_entry_id;
            if (next && next->mpvId == startingId) {
                // The gapless hand-over: the next entry is now the current one.
                current = next;
                next.reset();
                currentLoaded = false;
                pendingSeek.reset();
                position = Ms{0};
                duration.reset();
                // Keeps mpv's playlist at [current] for the next setNext().
                command({"playlist-clear"});
                if (current->streamFailure) {
                    // Its prefetched stream broke off: it must not play cut.
                    *failure = *current->streamFailure;
                    haltAfterFailure();
                    return advancedSignal | positionSignal | durationSignal | stateSignal;
                }
                return advancedSignal | positionSignal | durationSignal | settleState();
            }
            return 0;
        }
        case MPV_EVENT_FILE_LOADED: {
            if (!current || current->mpvId != startingId || startingId == 0) {
                return 0;
            }
            currentLoaded = true;
            // Across a gapless join mpv may not report a duration equal to
            // the previous one as a change: read it.
            mpv->getPropertyAsync(handle, readDuration, "duration", MPV_FORMAT_DOUBLE);
            if (pendingSeek) {
                command({"seek", msToSeconds(*pendingSeek), "absolute"});
                pendingSeek.reset();
            }
            return settleState();
        }
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(event.data);
            if (!current || end->playlist_entry_id != current->mpvId) {
                return 0;
            }
            if (end->reason == MPV_END_FILE_REASON_EOF) {
                if (next) {
                    // mpv goes on with the next entry (START_FILE follows).
                    return 0;
                }
                currentLoaded = false;
                state = EngineState::ended;
                // The last position read may be up to a poll short of the end.
                unsigned signals = stateSignal;
                if (duration && position != *duration) {
                    position = *duration;
                    signals |= positionSignal;
                }
                return signals;
            }
            if (end->reason == MPV_END_FILE_REASON_ERROR) {
                const QString reason = QString::fromUtf8(mpv->errorString(end->error));
                qCWarning(lcAudio) << "stream failed:" << reason;
                QString what;
                switch (end->error) {
                    case MPV_ERROR_LOADING_FAILED:
                        what = QStringLiteral("le flux n'a pas pu être ouvert");
                        break;
                    case MPV_ERROR_UNKNOWN_FORMAT:
                        what = QStringLiteral("le format du flux n'est pas reconnu");
                        break;
                    case MPV_ERROR_AO_INIT_FAILED:
                        what = QStringLiteral("aucune sortie audio n'a pu être ouverte");
                        break;
                    case MPV_ERROR_NOTHING_TO_PLAY:
                        what = QStringLiteral("le flux ne contient pas d'audio lisible");
                        break;
                    default:
                        what = QStringLiteral("le flux n'a pas pu être lu");
                        break;
                }
                // Our reader's account, when it has one, says more than mpv's.
                *failure = current->streamFailure.value_or(failureText(what, reason));
                haltAfterFailure();
                return stateSignal;
            }
            return 0;
        }
        case MPV_EVENT_GET_PROPERTY_REPLY:
        case MPV_EVENT_PROPERTY_CHANGE:
            return onProperty(event.reply_userdata,
                              *static_cast<const mpv_event_property*>(event.data));
        default:
            return 0;
    }
}

void MpvAudioEngine::Private::reportLater(const QString& message) {
    const uint64_t generation = loadGeneration;
    QMetaObject::invokeMethod(
        q,
        [this, generation, message] {
            if (generation == loadGeneration) {
                Q_EMIT q->failed(message);
            }
        },
        Qt::QueuedConnection);
}

MpvAudioEngine::MpvAudioEngine(MpvOptions options, QObject* parent)
    : AudioEngine(parent), d(std::make_unique<Private>(this, std::move(options))) {
    if (!d->options.clock) {
        d->options.clock = std::make_shared<SystemClock>();
    }
    // One client for every stream, on this thread: the requests are the
    // app's own (system trust store, redirects and credentials by our rules).
    const auto timeout = std::chrono::duration_cast<Ms>(d->options.networkTimeout);
    HttpClientOptions http;
    http.connectTimeout = timeout;
    http.receiveTimeout = timeout;
    // An error page, never a stream: streams are read in pieces.
    http.maxBodyBytes = 1024 * 1024;
    d->http = HttpClient::create(std::move(http), d->options.clock);
    d->mailbox = std::make_shared<LoopMailbox>(this);
    Private* p = d.get();
    d->protocol = std::make_unique<MpvStreamProtocol>(
        d->http, d->mailbox, [p](uint64_t key) { return p->targetFor(key); });
}

MpvAudioEngine::~MpvAudioEngine() {
    // From here mpv's threads can queue nothing onto this object, and every
    // stream wait ends: mpv's shutdown below cannot wait on us.
    d->mailbox->close();
    d->protocol->cancelExcept();
    d->positionPoll.cancel();
    if (d->handle) {
        // Once this returns no wake-up runs or starts; a drain already queued
        // is dropped with this object. mpv closes its streams before it returns.
        d->dropHandle();
    }
}

void MpvAudioEngine::load(EngineSource source, Ms start) {
    ++d->loadGeneration;
    const bool wasPlaying = d->playing;
    d->playing = false;
    if (!d->ensureStarted()) {
        d->current.reset();
        d->next.reset();
        const bool stateChange = d->state != EngineState::idle;
        d->state = EngineState::idle;
        d->updatePolling();
        d->reportLater(d->startError);
        if (wasPlaying) {
            Q_EMIT playingChanged();
        }
        if (stateChange) {
            Q_EMIT stateChanged();
        }
        return;
    }
    auto entry = std::make_shared<Entry>();
    entry->source = std::move(source);
    entry->key = ++d->lastKey;
    d->current = entry;
    d->next.reset();
    d->cancelStaleStreams();
    d->pendingSeek.reset();
    d->currentLoaded = false;
    d->setFlag("pause", true);
    d->loadEntry(entry, "replace", start);

    const bool durationKnown = d->duration.has_value();
    d->duration.reset();
    d->position = start;
    d->buffered = Ms{0};
    d->state = EngineState::loading;
    d->updatePolling();
    QPointer<MpvAudioEngine> self(this);
    Private::emitSignals(self,
                         Private::stateSignal | Private::positionSignal | Private::bufferedSignal |
                             (durationKnown ? Private::durationSignal : 0u) |
                             (wasPlaying ? Private::playingSignal : 0u),
                         {});
}

void MpvAudioEngine::setNext(std::optional<EngineSource> next) {
    if (!d->handle || !d->current) {
        return;
    }
    d->command({"playlist-clear"});
    d->next.reset();
    if (next) {
        auto entry = std::make_shared<Entry>();
        entry->source = std::move(*next);
        entry->key = ++d->lastKey;
        d->next = entry;
        d->loadEntry(entry, "append", Ms{0});
    }
    d->cancelStaleStreams();
}

void MpvAudioEngine::play() {
    if (d->playing) {
        return;
    }
    d->playing = true;
    if (d->handle) {
        d->setFlag("pause", false);
    }
    d->updatePolling();
    Q_EMIT playingChanged();
}

void MpvAudioEngine::pause() {
    if (!d->playing) {
        return;
    }
    d->playing = false;
    if (d->handle) {
        d->setFlag("pause", true);
    }
    d->updatePolling();
    Q_EMIT playingChanged();
}

void MpvAudioEngine::seek(Ms position) {
    position = std::max(position, Ms{0});
    if (!d->handle || !d->current) {
        return;
    }
    if (d->state == EngineState::ended) {
        // mpv is idle after the end: open the stream again at that point.
        d->state = EngineState::loading;
        d->currentLoaded = false;
        d->current->mpvId = 0;
        d->current->key = ++d->lastKey;
        d->current->streamFailure.reset();
        d->cancelStaleStreams();
        d->loadEntry(d->current, "replace", position);
        d->position = position;
        d->updatePolling();
        Q_EMIT stateChanged();
        Q_EMIT positionChanged();
        return;
    }
    if (d->currentLoaded) {
        d->command({"seek", msToSeconds(position), "absolute"});
    } else {
        d->pendingSeek = position;
    }
    d->position = position;
    Q_EMIT positionChanged();
}

void MpvAudioEngine::setSpeed(double speed) {
    d->speed = speed;
    if (d->handle) {
        d->setDouble("speed", speed);
    }
}

void MpvAudioEngine::setVolume(int percent) {
    d->volume = std::clamp(percent, 0, 100);
    if (d->handle) {
        d->setDouble("volume", d->volume);
    }
}

void MpvAudioEngine::stop() {
    ++d->loadGeneration;
    d->current.reset();
    d->next.reset();
    d->cancelStaleStreams();
    d->pendingSeek.reset();
    d->currentLoaded = false;
    if (d->handle) {
        d->command({"stop"});
    }
    const bool changed = d->state != EngineState::idle;
    d->state = EngineState::idle;
    d->position = Ms{0};
    d->buffered = Ms{0};
    const bool hadDuration = d->duration.has_value();
    d->duration.reset();
    d->updatePolling();
    QPointer<MpvAudioEngine> self(this);
    Private::emitSignals(self,
                         (changed ? Private::stateSignal : 0u) | Private::positionSignal |
                             Private::bufferedSignal | (hadDuration ? Private::durationSignal : 0u),
                         {});
}

EngineState MpvAudioEngine::state() const {
    return d->state;
}

bool MpvAudioEngine::playing() const {
    return d->playing;
}

AudioEngine::Ms MpvAudioEngine::position() const {
    return d->position;
}

AudioEngine::Ms MpvAudioEngine::bufferedPosition() const {
    return d->buffered;
}

std::optional<AudioEngine::Ms> MpvAudioEngine::duration() const {
    return d->duration;
}

}  // namespace vorelune
