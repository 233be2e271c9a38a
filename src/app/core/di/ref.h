#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/di/element.h"
#include "core/di/provider_base.h"

namespace vorelune::di {

class Container;

// Tells whether something still exists without keeping it alive; take one
// before a co_await and check it after:
//   auto alive = ref.alive();
//   co_await reply;
//   if (!alive) co_return;
class Alive {
public:
    Alive() = default;
    explicit Alive(std::weak_ptr<const void> token) : token_(std::move(token)) {}
    explicit operator bool() const { return !token_.expired(); }

private:
    std::weak_ptr<const void> token_;
};

// Given to a factory (and to notifiers through ref()): the provider's view of
// the container. One Ref belongs to one build; once the provider is rebuilt or
// disposed the Ref is stale: reads throw ProviderDisposedError, invalidations
// do nothing, and onDispose runs its callback at once.
//
// A coroutine factory may keep using its Ref& across co_await (the Ref stays
// allocated until the task ends). A synchronous factory's Ref& may be freed
// after a later rebuild: a callback that outlives the build captures
// ref.alive() and checks it first, or is cancelled from onDispose.
class Ref {
public:
    explicit Ref(detail::Element* element);
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    // The value, and a dependency: this provider rebuilds when it changes.
    template <class H>
    typename H::Value watch(const H& handle) {
        detail::Batch batch(container());
        return H::valueOf(watchElement(handle.providerBase()));
    }

    // The value once, with no dependency.
    template <class H>
    typename H::Value read(const H& handle) {
        detail::Batch batch(container());
        return H::valueOf(readElement(handle.providerBase()));
    }

    // Calls back on every change of the other provider without rebuilding
    // this one; the listener goes away when this provider rebuilds or is
    // disposed.
    template <class H>
    void listen(const H& handle, ListenCallback<typename H::ListenValue> callback,
                ListenOptions options = {}) {
        using V = typename H::ListenValue;
        detail::Batch batch(container());
        auto& element = static_cast<detail::TypedElement<V>&>(listenElement(handle.providerBase()));
        auto listener = element.subscribe(std::move(callback), std::move(options));
        keep(Subscription(element.weak_from_this(), listener), listener);
    }

    template <class H>
    void invalidate(const H& handle) {
        invalidateProvider(handle.providerBase());
    }

    void invalidateSelf();
    // Runs when this build's value is dropped or about to be rebuilt.
    void onDispose(std::function<void()> callback);

    Container& container() const;
    // False once this Ref is stale.
    bool mounted() const { return element_ != nullptr; }
    Alive alive() const { return Alive(token_); }

private:
    friend class detail::Element;

    detail::Element& self() const;
    detail::Element& watchElement(const ProviderBase& provider);
    detail::Element& readElement(const ProviderBase& provider);
    detail::Element& listenElement(const ProviderBase& provider);
    void invalidateProvider(const ProviderBase& provider);
    void keep(Subscription subscription, std::weak_ptr<detail::ListenerBase> listener);
    void detach();

    detail::Element* element_;
    std::string name_;
    std::shared_ptr<const void> token_;
};

}  // namespace vorelune::di
