/*
 * Ties a long-lived controller object to the provider graph, so that its state can be watched like
 * any other value. The element creates the object once, then runs build() on that same object at
 * every rebuild. Changes are announced by two routes: performBuild decides and afterBuild
 * announces, while a setState outside a build arrives through the sink and is announced at once.
 * The provider half only makes elements and casts them back to read the state or the object.
 */
#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <stdexcept>

#include "core/di/element.h"
#include "core/di/notifier.h"
#include "core/di/provider_base.h"

namespace vorelune::di {

namespace detail {

// Holds one notifier object for the life of the element; rebuilds call its
// build() again.
template <class N>
class NotifierElement final : public TypedElement<typename N::State>,
                              private NotifierSink<typename N::State> {
    using S = typename N::State;

public:
    using Create = std::function<std::shared_ptr<N>()>;

    NotifierElement(Container& container, const ProviderBase& provider, Create create)
        : TypedElement<S>(container, provider), create_(std::move(create)) {}
    ~NotifierElement() override { detach(); }

    // Needs a build to have run. Only a creation failure throws here: after build() itself throws,
    // the object stays reachable while value() rethrows.
    N& notifier() {
        if (createError_) {
            std::rethrow_exception(createError_);
        }
        return *notifier_;
    }
    const S& value() override {
        if (createError_) {
            std::rethrow_exception(createError_);
        }
        return base().state();
    }
    std::exception_ptr buildError() const override {
        if (createError_) {
            return createError_;
        }
        return notifier_ ? static_cast<const Notifier<S>&>(*notifier_).error_ : nullptr;
    }

protected:
    void performBuild(BuildKind kind) override {
        // Also true after a failed creation, so the next rebuild tries the factory again.
        if (!notifier_) {
            createError_ = nullptr;
            try {
                notifier_ = create_();
                if (!notifier_) {
                    throw std::logic_error("notifier factory returned null");
                }
            } catch (...) {
                createError_ = std::current_exception();
                notify_ = kind != BuildKind::First;
                return;
            }
            base().sink_ = this;
        }
        Notifier<S>& n = base();
        // Set before build() runs, because build() may call ref().
        n.ref_ = this->currentRef();
        // This and hadError are taken before build(), since a setState inside it replaces the box
        // and clears the error.
        previous_ = n.box_;
        const bool hadError = static_cast<bool>(n.error_);
        try {
            S state = n.build();
            n.box_.set(std::move(state));
            n.error_ = nullptr;
        } catch (...) {
            n.error_ = std::current_exception();
        }
        // Class states get a new object from each successful build, so a rebuild notifies even for
        // an equal state. A scalar rebuilt from 3 to 3 stays silent and 3 to 4 notifies; 3 to 3
        // also notifies if the build before had thrown.
        notify_ = kind != BuildKind::First && (hadError || n.error_ || !previous_.sameAs(n.box_));
    }

    void afterBuild() override {
        if (notify_) {
            notify_ = false;
            this->notifyChanged(previous_.copy());
        }
        previous_.reset();
    }

    void releaseValue(bool disposing) override {
        // The object itself stays until the element goes, so that a method
        // still running on it does not run on freed memory.
        if (disposing) {
            detach();
        }
    }

private:
    // The cast is needed because Notifier's private members are open to this class as its friend,
    // but not through N.
    Notifier<S>& base() { return static_cast<Notifier<S>&>(*notifier_); }

    // The object can outlive the element when someone else shares it; with the sink cleared, a
    // late setState changes only its own box. Running this twice is harmless.
    void detach() {
        if (notifier_) {
            base().sink_ = nullptr;
            base().token_.reset();
        }
    }

    // Called after the box was replaced, so an identical pointer or equal scalar ends here.
    void stateReplaced(const StateBox<S>& previous) override {
        // During its own build the result of build() decides.
        if (this->isBuilding() || this->isDisposed() || previous.sameAs(base().box_)) {
            return;
        }
        Batch batch(this->container());
        this->notifyChanged(previous.copy());
    }

    Create create_;
    std::shared_ptr<N> notifier_;
    std::exception_ptr createError_;
    // State before the running build, held until afterBuild has passed it to listeners.
    StateBox<S> previous_;
    bool notify_ = false;
};

}  // namespace detail

// Provides a Notifier subclass N. Watching or reading yields its state;
// `read(provider.notifier())` yields the N& itself (valid while the provider
// exists; keep it alive with a subscription across co_await).
template <class N>
class NotifierProvider : public ProviderBase {
public:
    using State = typename N::State;
    using Value = State;
    using ListenValue = State;
    using ProviderType = NotifierProvider;
    using NotifierType = N;
    using Factory = std::function<std::shared_ptr<N>()>;
    // Overriding with an instance lets tests hand in a prepared controller.
    using OverrideValue = std::shared_ptr<N>;

    explicit NotifierProvider(ProviderOptions options = {}) requires std::default_initializable<N>
        : NotifierProvider([] { return std::make_shared<N>(); }, options) {}
    NotifierProvider(Factory factory, ProviderOptions options = {})
        : ProviderBase(options), factory_(std::move(factory)) {}

    const NotifierProvider& provider() const { return *this; }
    NotifierHandle<NotifierProvider> notifier() const {
        return NotifierHandle<NotifierProvider>(*this);
    }

    std::shared_ptr<detail::Element> createElement(Container& container) const override {
        return makeElement(container, factory_);
    }
    std::shared_ptr<detail::Element> makeElement(Container& container, Factory factory) const {
        return std::make_shared<detail::NotifierElement<N>>(container, *this, std::move(factory));
    }
    // build() still runs on the given object, so its result replaces any state set beforehand. A
    // null instance surfaces as a creation error.
    std::shared_ptr<detail::Element> makeValueElement(Container& container,
                                                      std::shared_ptr<N> notifier) const {
        return makeElement(container, [notifier] { return notifier; });
    }
    // The unchecked cast relies on the element coming from makeElement of this same provider type.
    static Value valueOf(detail::Element& element) {
        return static_cast<detail::NotifierElement<N>&>(element).value();
    }
    static N& notifierOf(detail::Element& element) {
        return static_cast<detail::NotifierElement<N>&>(element).notifier();
    }

private:
    Factory factory_;
};

}  // namespace vorelune::di
