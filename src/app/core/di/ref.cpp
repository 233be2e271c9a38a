/*
 * Turns what a factory asks of its Ref into work on the provider's element and that element's
 * container. Reads and listeners go through self(), which throws once detach() has cleared
 * element_; invalidations then return quietly. The three element helpers reject a provider that
 * names itself, then differ in the flag given to Container::readElement and in whether this
 * element is recorded as a watcher.
 */
#include "core/di/ref.h"

#include "core/di/container.h"
#include "core/di/errors.h"

namespace vorelune::di {

// The name is copied because self() needs it for the error when element_ is already null. The
// int's value is never read: Alive observes its lifetime.
Ref::Ref(detail::Element* element)
    : element_(element), name_(element->name()), token_(std::make_shared<int>(0)) {}

detail::Element& Ref::self() const {
    if (!element_) {
        throw ProviderDisposedError(name_);
    }
    return *element_;
}

Container& Ref::container() const {
    return self().container();
}

detail::Element& Ref::watchElement(const ProviderBase& provider) {
    detail::Element& me = self();
    Container& container = me.container();
    if (&provider == &me.provider()) {
        throw CircularDependencyError(container.cycleChain(me));
    }
    detail::Element& dependency = container.readElement(provider, false);
    // Registered after the read: if the read throws, no dependency is left behind.
    dependency.addWatcher(&me);
    return dependency;
}

detail::Element& Ref::readElement(const ProviderBase& provider) {
    detail::Element& me = self();
    if (&provider == &me.provider()) {
        throw CircularDependencyError(me.container().cycleChain(me));
    }
    return me.container().readElement(provider, true);
}

detail::Element& Ref::listenElement(const ProviderBase& provider) {
    detail::Element& me = self();
    if (&provider == &me.provider()) {
        throw CircularDependencyError(me.container().cycleChain(me));
    }
    return me.container().readElement(provider, false);
}

void Ref::invalidateProvider(const ProviderBase& provider) {
    if (!element_) {
        return;
    }
    element_->container().invalidateProvider(provider);
}

void Ref::invalidateSelf() {
    if (!element_) {
        return;
    }
    detail::Batch batch(element_->container());
    element_->invalidate();
}

void Ref::onDispose(std::function<void()> callback) {
    if (!element_) {
        // The value this callback cleans up after is already gone.
        callback();
        return;
    }
    element_->addDisposeCallback(std::move(callback));
}

void Ref::keep(Subscription subscription, std::weak_ptr<detail::ListenerBase> listener) {
    self().keepSubscription(std::move(subscription), std::move(listener));
}

// Resetting the token expires the Alive objects taken from this Ref, which hold it weakly.
void Ref::detach() {
    element_ = nullptr;
    token_.reset();
}

}  // namespace vorelune::di
