/*
 * Runs a controller object as a provider: the element creates the notifier when it first builds,
 * then calls build() on that same object for later rebuilds. The published state lives inside the
 * notifier, and both a finished build task and the controller's own setState write it through the
 * element, which notifies listeners. Disposal cuts the notifier's link back to the element,
 * because the object may outlive it.
 */
#pragma once

#include <qcoro/qcorotask.h>

#include <concepts>
#include <functional>
#include <memory>
#include <stdexcept>

#include "core/di/async_element.h"
#include "core/di/async_notifier.h"
#include "core/di/notifier.h"
#include "core/di/provider_base.h"

namespace vorelune::di {

namespace detail {

template <class N>
class AsyncNotifierElement final : public AsyncElement<typename N::Value>,
                                   private AsyncSink<typename N::Value> {
    using T = typename N::Value;

public:
    using Create = std::function<std::shared_ptr<N>()>;

    AsyncNotifierElement(Container& container, const ProviderBase& provider, Create create)
        : AsyncElement<T>(container, provider), create_(std::move(create)) {}
    ~AsyncNotifierElement() override { detach(); }

    // Needs a build to have run first, since the pointer is null until then. A failed creation is
    // rethrown to the caller.
    N& notifier() {
        if (createError_) {
            std::rethrow_exception(createError_);
        }
        return *notifier_;
    }

protected:
    // The fallback holds the state only while no notifier exists, that is before the first build
    // or after a failed creation.
    AsyncValue<T>& state() override { return notifier_ ? base().state_ : fallback_; }
    QCoro::Task<T> start(Ref&) override {
        // Must precede build(), whose ref() calls throw while this is unset; each rebuild replaces
        // it with that build's Ref.
        base().ref_ = this->currentRef();
        return base().build();
    }

    // A failed creation becomes an error state and starts no task; the next build tries the
    // factory again. Once created, the notifier and its fields survive rebuilds.
    void performBuild(BuildKind kind) override {
        if (!notifier_) {
            createError_ = nullptr;
            try {
                notifier_ = create_();
                if (!notifier_) {
                    throw std::logic_error("notifier factory returned null");
                }
            } catch (...) {
                createError_ = std::current_exception();
                fallback_ = AsyncValue<T>::error(createError_);
                return;
            }
            base().sink_ = this;
        }
        AsyncElement<T>::performBuild(kind);
    }

    // Detaches before waking the waiters, so that a coroutine resumed here already finds the
    // notifier cut off. A release without disposal keeps the notifier attached.
    void releaseValue(bool disposing) override {
        if (disposing) {
            detach();
            this->afterDispose();
        }
    }

private:
    AsyncNotifier<T>& base() { return static_cast<AsyncNotifier<T>&>(*notifier_); }

    // With the sink cleared, a later setState only stores into the notifier instead of calling an
    // element that may be gone.
    void detach() {
        if (notifier_) {
            base().sink_ = nullptr;
            base().token_.reset();
        }
    }

    void ownerSet(AsyncValue<T> next) override { this->setFromOwner(std::move(next)); }

    Create create_;
    std::shared_ptr<N> notifier_;
    std::exception_ptr createError_;
    AsyncValue<T> fallback_;
};

}  // namespace detail

// Provides an AsyncNotifier subclass N: watching yields AsyncValue<T>,
// `read(provider.notifier())` yields the N&.
template <class N>
class AsyncNotifierProvider : public ProviderBase {
public:
    using Value = AsyncValue<typename N::Value>;
    using ListenValue = Value;
    using ProviderType = AsyncNotifierProvider;
    using NotifierType = N;
    using Factory = std::function<std::shared_ptr<N>()>;
    using OverrideValue = std::shared_ptr<N>;
    using ResultType = typename N::Value;

    explicit AsyncNotifierProvider(
        ProviderOptions options = {}) requires std::default_initializable<N>
        : AsyncNotifierProvider([] { return std::make_shared<N>(); }, options) {}
    AsyncNotifierProvider(Factory factory, ProviderOptions options = {})
        : ProviderBase(options), factory_(std::move(factory)) {}

    const AsyncNotifierProvider& provider() const { return *this; }
    NotifierHandle<AsyncNotifierProvider> notifier() const {
        return NotifierHandle<AsyncNotifierProvider>(*this);
    }
    detail::FutureHandle<AsyncNotifierProvider> future() const {
        return detail::FutureHandle<AsyncNotifierProvider>(*this);
    }

    std::shared_ptr<detail::Element> createElement(Container& container) const override {
        return makeElement(container, factory_);
    }
    std::shared_ptr<detail::Element> makeElement(Container& container, Factory factory) const {
        return std::make_shared<detail::AsyncNotifierElement<N>>(container, *this,
                                                                 std::move(factory));
    }
    // The given notifier replaces only the factory: its build() still runs as usual.
    std::shared_ptr<detail::Element> makeValueElement(Container& container,
                                                      std::shared_ptr<N> notifier) const {
        return makeElement(container, [notifier] { return notifier; });
    }
    static Value valueOf(detail::Element& element) {
        return static_cast<detail::AsyncElement<typename N::Value>&>(element).value();
    }
    static N& notifierOf(detail::Element& element) {
        return static_cast<detail::AsyncNotifierElement<N>&>(element).notifier();
    }

private:
    Factory factory_;
};

}  // namespace vorelune::di
