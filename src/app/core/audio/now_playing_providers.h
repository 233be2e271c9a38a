#pragma once

#include <QList>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/audio/audio_handler_provider.h"
#include "core/audio/media_item.h"
#include "core/audio/playback_state.h"
#include "core/audio/vorelune_audio_handler.h"
#include "core/di/async_value.h"
#include "core/di/notifier.h"
#include "core/di/notifier_provider.h"

namespace vorelune {

namespace detail {

// One value of the audio handler (or its player) as an AsyncValue that
// follows the value's change signal: data at once (the handler's values can
// always be read), then every change while watched.
template <class T>
class HandlerStreamNotifier final : public di::Notifier<di::AsyncValue<T>> {
public:
    using Read = std::function<T(VoreluneAudioHandler&)>;
    // Connects `onChange` to the value's change signal, with `context` as the
    // connection's lifetime.
    using Connect = std::function<void(VoreluneAudioHandler&, QObject* context,
                                       std::function<void()> onChange)>;

    HandlerStreamNotifier(Read read, Connect connect)
        : read_(std::move(read)), connect_(std::move(connect)) {}

    di::AsyncValue<T> build() override {
        std::shared_ptr<VoreluneAudioHandler> handler = this->ref().watch(audioHandlerProvider);
        // A new build drops the previous build's connections with their context.
        context_ = std::make_unique<QObject>();
        std::weak_ptr<VoreluneAudioHandler> weak = handler;
        connect_(*handler, context_.get(), [this, weak] {
            if (auto h = weak.lock()) {
                this->setState(di::AsyncValue<T>::data(read_(*h)));
            }
        });
        this->ref().onDispose([this] { context_.reset(); });
        return di::AsyncValue<T>::data(read_(*handler));
    }

private:
    Read read_;
    Connect connect_;
    std::unique_ptr<QObject> context_;
};

}  // namespace detail

template <class T>
using HandlerStreamProvider = di::NotifierProvider<detail::HandlerStreamNotifier<T>>;

// The published current item (none before anything was loaded).
extern const HandlerStreamProvider<std::optional<MediaItem>> nowPlayingProvider;
// The published queue.
extern const HandlerStreamProvider<QList<MediaItem>> playbackQueueProvider;
// The published playback state.
extern const HandlerStreamProvider<PlaybackState> playbackStateStreamProvider;
// The player's position, at its cadence.
extern const HandlerStreamProvider<std::chrono::milliseconds> playbackPositionProvider;
// The current item's duration, none until known; kept once created.
extern const HandlerStreamProvider<std::optional<std::chrono::milliseconds>>
    playbackDurationProvider;

}  // namespace vorelune
