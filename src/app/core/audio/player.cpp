/*
 * Turns tracks into what the audio handler loads: a stream address, a header rule and a queue
 * item. Single tracks go through playSingle() and lists through loadQueue(), which build these
 * with the same helpers and then await the handler. The remaining commands return the handler's
 * task directly, so retries, replaced loads and published state are all dealt with there.
 */
#include "core/audio/player.h"

#include <QUrl>
#include <QVariant>

#include "core/audio/audio_handler_provider.h"
#include "core/session/bearer_rule.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/media_urls.h"

namespace vorelune {

namespace {

// Plain comparison is enough for case, as QUrl::host() returns the host in lower case.
bool isLoopbackHost(const QString& host) {
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1");
}

// An absent reference becomes an invalid QVariant, so both keys are present in the extras and
// absent stays distinct from empty text.
QVariant optionalText(const std::optional<QString>& text) {
    return text ? QVariant(*text) : QVariant();
}

}  // namespace

QString _resolveStreamUrl(const QString& base, const Track& track) {
    QString value = track.streamUrl().value_or(QString());
    if (value.isEmpty()) {
        value = track.id();
    } else {
        // A reference to localhost would be opened on the listener's own device, so the track id
        // takes its place. A relative reference has an empty host and is kept for streamUrl() to
        // resolve.
        const QUrl url(value);
        if (url.isValid() && isLoopbackHost(url.host())) {
            value = track.id();
        }
    }
    return streamUrl(base, value);
}

MediaItem _mediaItemFromTrack(const QString& base, const Track& track) {
    std::optional<QString> cover;
    if (track.coverFile()) {
        cover = coverUrl(base, *track.coverFile());
    } else if (track.coverUrl() && !track.coverUrl()->isEmpty()) {
        cover = coverUrl(base, *track.coverUrl());
    }
    std::optional<QUrl> artUri;
    if (cover) {
        // A cover reference that is not a URL costs the item its artwork,
        // not its playback.
        const QUrl url(*cover);
        // An invalid address leaves artUri unset, while the raw reference still goes into the
        // extras.
        if (url.isValid()) {
            artUri = url;
        }
    }
    return MediaItem{
        .id = track.id(),
        .title = track.title(),
        .album = track.album().value_or(QString()),
        .artist = track.artist(),
        .duration = std::chrono::milliseconds(track.durationMs()),
        .artUri = artUri,
        .playable = true,
        .extras = {{QStringLiteral("coverFile"), optionalText(track.coverFile())},
                   {QStringLiteral("coverUrl"), optionalText(track.coverUrl())}},
    };
}

QCoro::Task<std::pair<MediaHeadersRule, QString>> resolvePlayableStreamUrl(MediaHeadersRule headers,
                                                                           QString url) {
    co_return std::pair{std::move(headers), std::move(url)};
}

Player::Player(std::shared_ptr<VoreluneAudioHandler> handler,
               std::shared_ptr<SettingsRepository> settings)
    : handler_(std::move(handler)), settings_(std::move(settings)) {}

QCoro::Task<> Player::playTrack(Track track) {
    return playSingle(std::move(track), {});
}

QCoro::Task<> Player::resumeTrack(Track track, Ms position, bool playing) {
    return playSingle(std::move(track), {.start = position, .play = playing});
}

QCoro::Task<> Player::playSingle(Track track, VoreluneAudioHandler::PlayFrom from) {
    // Held here: the command may outlive this Player.
    std::shared_ptr<VoreluneAudioHandler> handler = handler_;
    // The settings are read before the first co_await. After it only locals and by-value
    // parameters are used, since the members may be gone with the Player.
    const QString base = settings_->serverUrl();
    // Named locals, not temporaries of the co_await expressions: GCC 12
    // destroys those twice.
    MediaHeadersRule rule = sessionHeadersRule(settings_);
    QString resolved = _resolveStreamUrl(base, track);
    auto [headers, url] = co_await resolvePlayableStreamUrl(rule, resolved);
    const MediaItem item = _mediaItemFromTrack(base, track);
    co_await handler->playFromTrackId(track.id(), url, headers, item, from);
}

// When the load fails for good, its exception leaves through here and play() is not reached.
QCoro::Task<> Player::playFromQueue(QList<Track> tracks, int startIndex) {
    std::shared_ptr<VoreluneAudioHandler> handler = handler_;
    // A queue that a later command replaced while it loaded stays unplayed.
    if (co_await loadQueue(std::move(tracks), startIndex)) {
        co_await handler->play();
    }
}

QCoro::Task<bool> Player::loadQueue(QList<Track> tracks, int startIndex) {
    // Tested before the handler is touched, so a refused request leaves the current queue and
    // playback as they were. With three tracks, 0 to 2 pass and 3 is refused.
    if (tracks.isEmpty() || startIndex < 0 || startIndex >= tracks.size()) {
        co_return false;
    }
    std::shared_ptr<VoreluneAudioHandler> handler = handler_;
    const QString base = settings_->serverUrl();
    QList<MediaItem> items;
    QStringList urls;
    // Both lists grow in step: the handler pairs items[i] with urls[i], and startIndex counts in
    // both.
    for (const Track& track : tracks) {
        items.append(_mediaItemFromTrack(base, track));
        urls.append(_resolveStreamUrl(base, track));
    }
    // One rule serves the whole queue. The handler binds it to each address, so headers are worked
    // out per stream when they are asked for, not here.
    const MediaHeadersRule rule = sessionHeadersRule(settings_);
    co_return co_await handler->loadQueue(items, urls, rule, startIndex);
}

QCoro::Task<> Player::play() {
    return handler_->play();
}

QCoro::Task<> Player::pause() {
    return handler_->pause();
}

QCoro::Task<> Player::seek(Ms position) {
    return handler_->seek(position);
}

// The handler turns shuffle on for ShuffleMode::all alone; any other mode turns it off.
QCoro::Task<> Player::setShuffle(bool on) {
    return handler_->setShuffleMode(on ? ShuffleMode::all : ShuffleMode::none);
}

QCoro::Task<> Player::setRepeat(RepeatMode mode) {
    return handler_->setRepeatMode(mode);
}

// A skip also starts playback, even from pause. Without a next item in play order the handler does
// nothing; skipToPrevious() follows the same rule backwards.
QCoro::Task<> Player::skipToNext() {
    return handler_->skipToNext();
}

QCoro::Task<> Player::skipToPrevious() {
    return handler_->skipToPrevious();
}

const di::Provider<std::shared_ptr<Player>> playerProvider{
    [](di::Ref& ref) {
        // A change of either watched provider builds a new Player, while a load already under way
        // keeps the handler it started with.
        return std::make_shared<Player>(ref.watch(audioHandlerProvider),
                                        ref.watch(settingsRepositoryProvider));
    },
    {.name = "playerProvider", .autoDispose = true}};

}  // namespace vorelune
