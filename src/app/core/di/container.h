#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/di/element.h"
#include "core/di/errors.h"
#include "core/di/provider_base.h"
#include "core/di/subscription.h"

class QObject;

namespace vorelune::di {

// Replaces a provider in one container: its own factory never runs there.
class Override {
public:
    using Creator = std::function<std::shared_ptr<detail::Element>(Container&)>;
    Override(const ProviderBase& provider, Creator creator)
        : provider_(&provider),
          keepAlive_(provider.weak_from_this().lock()),
          creator_(std::move(creator)) {}

private:
    friend class Container;
    const ProviderBase* provider_;
    std::shared_ptr<const ProviderBase> keepAlive_;
    Creator creator_;
};

// A fixed value for a provider (for a future provider: an AsyncValue, e.g.
// AsyncValue<T>::data(x)). Works with family members too: albumProvider("a1").
template <class H>
Override overrideWithValue(const H& handle, typename H::ProviderType::OverrideValue value) {
    const auto& provider = handle.provider();
    return Override(provider, [&provider, v = std::move(value)](Container& c) mutable {
        return provider.makeValueElement(c, v);
    });
}

// Another factory for a provider, of the same signature as its own.
template <class H>
Override overrideWith(const H& handle, typename H::ProviderType::Factory factory) {
    const auto& provider = handle.provider();
    return Override(provider, [&provider, f = std::move(factory)](Container& c) {
        return provider.makeElement(c, f);
    });
}

// Owns the value of every provider used through it. Single-threaded.
//
//   Container container({overrideWithValue(settingsRepositoryProvider, settings)});
//   auto client = container.read(httpClientProvider);
//   Subscription s = container.listen(requireLoginProvider, [](auto& prev, bool next) {...});
//
// Destroying it (or dispose()) disposes every value: dispose callbacks run,
// dependents before what they depend on. Using it afterwards throws
// ContainerDisposedError.
class Container {
public:
    explicit Container(std::vector<Override> overrides = {});
    ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // The current value, built if needed; no dependency is recorded. For a
    // value provider whose factory threw, rethrows that error.
    template <class H>
    typename H::Value read(const H& handle) {
        detail::Batch batch(*this);
        return H::valueOf(readElement(handle.providerBase(), true));
    }

    // Calls back on every change of the provider's value until the
    // subscription is closed or destroyed.
    template <class H>
    Subscription listen(const H& handle, ListenCallback<typename H::ListenValue> callback,
                        ListenOptions options = {}) {
        using V = typename H::ListenValue;
        detail::Batch batch(*this);
        auto& element =
            static_cast<detail::TypedElement<V>&>(readElement(handle.providerBase(), false));
        auto listener = element.subscribe(std::move(callback), std::move(options));
        return Subscription(element.weak_from_this(), listener);
    }

    // Drops the cached value (see Element::invalidate); no-op if never built.
    template <class H>
    void invalidate(const H& handle) {
        invalidateProvider(handle.providerBase());
    }

    // Invalidates, then reads the rebuilt value.
    template <class H>
    typename H::Value refresh(const H& handle) {
        invalidate(handle);
        return read(handle);
    }

    // Whether the provider currently has a value (or build error) here.
    template <class H>
    bool exists(const H& handle) const {
        return elements_.count(&handle.providerBase()) != 0;
    }

    void dispose();
    bool isDisposed() const { return disposed_ || disposing_; }
    // Expires when the container is destroyed, for objects that may outlive it.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }

private:
    friend class detail::Element;
    friend class detail::Batch;
    friend class Ref;

    detail::Element& elementFor(const ProviderBase& provider);
    detail::Element& readElement(const ProviderBase& provider, bool plainRead);
    void invalidateProvider(const ProviderBase& provider);
    void checkUsable() const;
    void enqueueDirty(detail::Element& element);
    void scheduleDisposeCheck(detail::Element& element);
    void runDisposeChecks();
    void removeElement(detail::Element& element);
    void flush();
    std::string cycleChain(const detail::Element& element) const;

    std::unordered_map<const ProviderBase*, Override> overrides_;
    std::unordered_map<const ProviderBase*, std::shared_ptr<detail::Element>> elements_;
    std::deque<std::weak_ptr<detail::Element>> dirty_;
    std::vector<std::weak_ptr<detail::Element>> disposeChecks_;
    std::vector<const detail::Element*> building_;
    std::unique_ptr<QObject> context_;
    std::shared_ptr<const void> lifetime_;
    std::uint64_t nextSequence_ = 1;
    int batchDepth_ = 0;
    bool flushing_ = false;
    bool disposing_ = false;
    bool disposed_ = false;
    bool disposeCheckPosted_ = false;
};

}  // namespace vorelune::di
