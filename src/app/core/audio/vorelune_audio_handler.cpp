#include "core/audio/vorelune_audio_handler.h"

#include <QPointer>
#include <exception>
#include <functional>

namespace vorelune {

namespace {

constexpr int kLoadAttempts = 3;
constexpr std::chrono::milliseconds kRetryStep{300};
// While playing, the published update position is kept within this of the
// player's: a shared session reads it to place its followers.
constexpr std::chrono::milliseconds kPositionRefresh{1000};

MediaHeadersSource headersFor(const MediaHeadersRule& rule, const QUrl& url) {
    if (!rule) {
        return {};
    }
    return [rule, url] { return rule(url); };
}

}  // namespace

struct VoreluneAudioHandler::Private {
    VoreluneAudioHandler* q = nullptr;
    std::shared_ptr<Clock> clock;
    std::unique_ptr<AudioPlayer> player;
    std::optional<PlaybackEvent> lastEvent;
    PlaybackState state;
    QList<MediaItem> queue;
    std::optional<MediaItem> item;
    // Whether the player holds the published queue. A single track played on
    // its own leaves the queue published but is not part of it, so the
    // player's index must not then pick an item of that queue.
    bool playerHoldsQueue = false;

    void publishItem(std::optional<MediaItem> next) {
        if (next == item) {
            return;
        }
        item = std::move(next);
        Q_EMIT q->mediaItemChanged();
    }

    void publishState(PlaybackState next) {
        if (next == state) {
            return;
        }
        state = std::move(next);
        Q_EMIT q->playbackStateChanged();
    }

    void broadcast(const PlaybackEvent& event) {
        PlaybackState next = state;
        next.processingState = player->processingState();
        next.playing = player->playing();
        next.controls = {
            {QStringLiteral("Previous"), MediaAction::skipToPrevious},
            next.playing ? MediaControl{QStringLiteral("Pause"), MediaAction::pause}
                         : MediaControl{QStringLiteral("Play"), MediaAction::play},
            {QStringLiteral("Next"), MediaAction::skipToNext},
            {QStringLiteral("Stop"), MediaAction::stop},
        };
        next.systemActions = {MediaAction::seek, MediaAction::seekForward,
                              MediaAction::seekBackward};
        next.compactActionIndices = {0, 1, 2};
        next.repeatMode = player->repeatMode();
        next.shuffleMode = player->shuffleModeEnabled() ? ShuffleMode::all : ShuffleMode::none;
        next.updatePosition = player->position();
        next.bufferedPosition = player->bufferedPosition();
        next.speed = player->speed();
        next.queueIndex = event.currentIndex;
        publishState(std::move(next));
    }

    void rebroadcast() {
        if (lastEvent) {
            broadcast(*lastEvent);
        }
    }

    // The published item follows the player's index, within the queue.
    void followIndex(std::optional<int> index) {
        if (playerHoldsQueue && index && *index >= 0 && *index < queue.size()) {
            publishItem(queue[*index]);
        }
    }

    // Counts the load commands. Only the latest one is retried and may start
    // playback: a load that a later command replaced ends quietly, since the
    // player belongs to the later one.
    quint64 loads = 0;

    // Runs `load` up to three times, waiting 300 ms then 600 ms between
    // attempts, while `current` says it is still the latest load; the last
    // attempt's error goes to the caller. Whether the load is still the
    // latest once it is done. `load` and `current` are the caller's locals:
    // GCC 12 destroys closure temporaries of a co_await expression twice.
    QCoro::Task<bool> loadWithRetry(std::shared_ptr<Clock> clock,
                                    const std::function<QCoro::Task<>()>& load,
                                    const std::function<bool()>& current) {
        for (int attempt = 1;; ++attempt) {
            std::exception_ptr error;
            QString message;
            try {
                co_await load();
                co_return current();
            } catch (const std::exception& failure) {
                error = std::current_exception();
                message = QString::fromUtf8(failure.what());
            } catch (...) {
                error = std::current_exception();
            }
            if (!current()) {
                co_return false;
            }
            if (attempt >= kLoadAttempts) {
                Q_EMIT q->loadFailed(message);
                std::rethrow_exception(error);
            }
            co_await clock->sleep(kRetryStep * attempt);
            if (!current()) {
                co_return false;
            }
        }
    }

    // A new load command, and the test of whether it is still the latest.
    std::function<bool()> beginLoad() {
        const quint64 serial = ++loads;
        return [self = QPointer<VoreluneAudioHandler>(q), serial] {
            return self && self->d->loads == serial;
        };
    }
};

VoreluneAudioHandler::VoreluneAudioHandler(std::unique_ptr<AudioEngine> engine,
                                           std::shared_ptr<Clock> clock,
                                           std::shared_ptr<UniformRandom> random, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>()) {
    d->q = this;
    d->clock = clock;
    d->player =
        std::make_unique<AudioPlayer>(std::move(engine), std::move(clock), std::move(random));
    AudioPlayer* p = d->player.get();
    connect(p, &AudioPlayer::playbackEventChanged, this, [this] {
        d->lastEvent = d->player->playbackEvent();
        d->broadcast(*d->lastEvent);
    });
    connect(p, &AudioPlayer::currentIndexChanged, this,
            [this] { d->followIndex(d->player->currentIndex()); });
    connect(p, &AudioPlayer::repeatModeChanged, this, [this] { d->rebroadcast(); });
    connect(p, &AudioPlayer::shuffleModeEnabledChanged, this, [this] { d->rebroadcast(); });
    connect(p, &AudioPlayer::processingStateChanged, this, [this] {
        if (d->player->processingState() == AudioProcessingState::completed) {
            skipToNext();
        }
    });
    connect(p, &AudioPlayer::positionChanged, this, [this] {
        const auto drift = d->player->position() - d->state.updatePosition;
        if (d->state.playing && (drift >= kPositionRefresh || drift <= -kPositionRefresh)) {
            d->rebroadcast();
        }
    });
}

VoreluneAudioHandler::~VoreluneAudioHandler() = default;

QCoro::Task<> VoreluneAudioHandler::play() {
    d->player->play();
    co_return;
}

QCoro::Task<> VoreluneAudioHandler::pause() {
    d->player->pause();
    co_return;
}

QCoro::Task<> VoreluneAudioHandler::seek(Ms position) {
    d->player->seek(position);
    co_return;
}

QCoro::Task<> VoreluneAudioHandler::playFromTrackId(QString trackId, QString url,
                                                    MediaHeadersRule headers,
                                                    std::optional<MediaItem> item, PlayFrom from) {
    if (!item) {
        item = MediaItem{.id = trackId, .title = QStringLiteral("Unknown")};
    }
    const std::function<bool()> current = d->beginLoad();
    d->publishItem(item);
    d->playerHoldsQueue = false;
    const QUrl uri(url);
    AudioSource source{.url = uri, .headers = headersFor(headers, uri), .tag = *item};
    AudioPlayer* player = d->player.get();
    if (!from.play) {
        // Opened paused: not a moment of sound before the pause.
        player->pause();
    }
    const std::function<QCoro::Task<>()> load = [player, source, start = from.start] {
        return player->setSource(source, start);
    };
    if (co_await d->loadWithRetry(d->clock, load, current) && from.play) {
        player->play();
    }
}

QCoro::Task<bool> VoreluneAudioHandler::loadQueue(QList<MediaItem> items, QStringList urls,
                                                  MediaHeadersRule headers, int initialIndex) {
    const std::function<bool()> current = d->beginLoad();
    d->queue = items;
    Q_EMIT queueChanged();
    d->publishItem(initialIndex >= 0 && initialIndex < items.size()
                       ? std::optional<MediaItem>(items[initialIndex])
                       : std::nullopt);
    d->playerHoldsQueue = true;
    QList<AudioSource> sources;
    for (qsizetype i = 0; i < items.size() && i < urls.size(); ++i) {
        const QUrl uri(urls[i]);
        sources.append(
            AudioSource{.url = uri, .headers = headersFor(headers, uri), .tag = items[i]});
    }
    AudioPlayer* player = d->player.get();
    const std::function<QCoro::Task<>()> load = [player, sources, initialIndex] {
        return player->setSources(sources, initialIndex);
    };
    co_return co_await d->loadWithRetry(d->clock, load, current);
}

QCoro::Task<> VoreluneAudioHandler::skipToNext() {
    if (!d->player->hasNext()) {
        co_return;
    }
    d->player->seekToNext();
    d->player->play();
    d->followIndex(d->player->currentIndex().value_or(0));
}

QCoro::Task<> VoreluneAudioHandler::skipToPrevious() {
    if (!d->player->hasPrevious()) {
        co_return;
    }
    d->player->seekToPrevious();
    d->player->play();
    d->followIndex(d->player->currentIndex().value_or(0));
}

QCoro::Task<> VoreluneAudioHandler::setShuffleMode(ShuffleMode mode) {
    d->player->setShuffleModeEnabled(mode == ShuffleMode::all);
    d->rebroadcast();
    co_return;
}

QCoro::Task<> VoreluneAudioHandler::setRepeatMode(RepeatMode mode) {
    d->player->setRepeatMode(mode);
    d->rebroadcast();
    co_return;
}

void VoreluneAudioHandler::setVolume(int percent) {
    d->player->setVolume(percent);
}

AudioPlayer& VoreluneAudioHandler::player() {
    return *d->player;
}

const PlaybackState& VoreluneAudioHandler::playbackState() const {
    return d->state;
}

const QList<MediaItem>& VoreluneAudioHandler::queue() const {
    return d->queue;
}

const std::optional<MediaItem>& VoreluneAudioHandler::mediaItem() const {
    return d->item;
}

}  // namespace vorelune
