#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>
#include <utility>

#include "core/di/async_value.h"
#include "core/di/ref.h"

namespace vorelune::di {

namespace detail {

template <class T>
class AsyncSink {
public:
    virtual void ownerSet(AsyncValue<T> next) = 0;

protected:
    ~AsyncSink() = default;
};

template <class N>
class AsyncNotifierElement;

}  // namespace detail

// A controller whose state is an AsyncValue<T>: build() loads it, and the
// controller may set loading, data or error itself.
//
//   class Favorites : public AsyncNotifier<QList<Track>> {
//   public:
//       QCoro::Task<QList<Track>> build() override {
//           auto repository = ref().watch(libraryRepositoryProvider);
//           co_return co_await repository->getFavorites();
//       }
//       QCoro::Task<> toggle(Track track) {
//           auto alive = this->alive();
//           setState(AsyncValue<QList<Track>>::data(...));
//           co_await ...;
//           if (!alive) co_return;  // provider disposed meanwhile
//           ...
//       }
//   };
//   inline const AsyncNotifierProvider<Favorites> favoritesProvider{
//       {.name = "favoritesProvider", .autoDispose = true}};
//
// Every setState notifies. The result of build() is written when it arrives
// unless the provider was rebuilt, invalidated or disposed in between (a state
// set meanwhile by the controller is then replaced by that result). The
// controller object is kept alive until its pending build() ends.
template <class T>
class AsyncNotifier {
public:
    using Value = T;
    using State = AsyncValue<T>;

    AsyncNotifier() = default;
    virtual ~AsyncNotifier() = default;
    AsyncNotifier(const AsyncNotifier&) = delete;
    AsyncNotifier& operator=(const AsyncNotifier&) = delete;

    virtual QCoro::Task<T> build() = 0;

    const AsyncValue<T>& state() const { return state_; }

protected:
    void setState(AsyncValue<T> next) {
        if (sink_) {
            sink_->ownerSet(std::move(next));
        } else {
            state_ = std::move(next);
        }
    }

    Ref& ref() const {
        if (!ref_) {
            throw std::logic_error("notifier ref() used before its first build");
        }
        return *ref_;
    }
    // False once the provider is disposed; check it after every co_await.
    Alive alive() const { return Alive(token_); }

private:
    template <class>
    friend class detail::AsyncNotifierElement;

    AsyncValue<T> state_;
    detail::AsyncSink<T>* sink_ = nullptr;
    std::shared_ptr<Ref> ref_;
    std::shared_ptr<const void> token_ = std::make_shared<int>(0);
};

}  // namespace vorelune::di
