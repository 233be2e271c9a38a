/*
 * Binds five values of the audio handler and its player to providers that can be watched. Each
 * factory calls stream() with a getter, a function that picks the emitting object, and the signal;
 * the notifier runs the getter once per build and again on every emission. The item, queue and
 * state are the handler's published copies, while position and duration come straight from the
 * player.
 */
#include "core/audio/now_playing_providers.h"

namespace vorelune {

namespace {

using Ms = std::chrono::milliseconds;

// A provider over a getter and the change signal of the handler or its player.
template <class T, class Sender, class Signal>
std::shared_ptr<detail::HandlerStreamNotifier<T>> stream(
    std::function<T(VoreluneAudioHandler&)> read, Sender* (*sender)(VoreluneAudioHandler&),
    Signal signal) {
    // The sender function and the signal are captured by value: the notifier keeps this closure
    // and runs it at each build, after stream() has returned.
    return std::make_shared<detail::HandlerStreamNotifier<T>>(
        std::move(read), [sender, signal](VoreluneAudioHandler& handler, QObject* context,
                                          std::function<void()> onChange) {
            // The context ends the connection. The callback holds a bare pointer to its notifier,
            // so it must not outlive the context that the notifier owns.
            QObject::connect(sender(handler), signal, context, std::move(onChange));
        });
}

VoreluneAudioHandler* itself(VoreluneAudioHandler& handler) {
    return &handler;
}

AudioPlayer* playerOf(VoreluneAudioHandler& handler) {
    return &handler.player();
}

}  // namespace

const HandlerStreamProvider<std::optional<MediaItem>> nowPlayingProvider{
    [] {
        return stream<std::optional<MediaItem>>(
            [](VoreluneAudioHandler& h) { return h.mediaItem(); }, &itself,
            &VoreluneAudioHandler::mediaItemChanged);
    },
    {.name = "nowPlayingProvider", .autoDispose = true}};

const HandlerStreamProvider<QList<MediaItem>> playbackQueueProvider{
    [] {
        return stream<QList<MediaItem>>([](VoreluneAudioHandler& h) { return h.queue(); }, &itself,
                                        &VoreluneAudioHandler::queueChanged);
    },
    {.name = "playbackQueueProvider", .autoDispose = true}};

const HandlerStreamProvider<PlaybackState> playbackStateStreamProvider{
    [] {
        return stream<PlaybackState>([](VoreluneAudioHandler& h) { return h.playbackState(); },
                                     &itself, &VoreluneAudioHandler::playbackStateChanged);
    },
    {.name = "playbackStateStreamProvider", .autoDispose = true}};

const HandlerStreamProvider<Ms> playbackPositionProvider{
    [] {
        // Read from the player because the published updatePosition is refreshed during steady
        // playback only once it has drifted by 1000 ms.
        return stream<Ms>([](VoreluneAudioHandler& h) { return h.player().position(); }, &playerOf,
                          &AudioPlayer::positionChanged);
    },
    {.name = "playbackPositionProvider", .autoDispose = true}};

const HandlerStreamProvider<std::optional<Ms>> playbackDurationProvider{
    [] {
        return stream<std::optional<Ms>>(
            [](VoreluneAudioHandler& h) { return h.player().duration(); }, &playerOf,
            &AudioPlayer::durationChanged);
    },
    {.name = "playbackDurationProvider"}};

}  // namespace vorelune
