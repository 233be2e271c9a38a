#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "core/di/notifier.h"
#include "core/di/notifier_provider.h"
#include "core/di/provider_base.h"

namespace vorelune::di {

// The controller of a StateProvider: anyone may replace the state.
template <class T>
class StateController final : public Notifier<T> {
public:
    explicit StateController(std::function<T(Ref&)> initial) : initial_(std::move(initial)) {}

    T build() override { return initial_(this->ref()); }

    using Notifier<T>::state;
    void setState(T next) { Notifier<T>::setState(std::move(next)); }
    // setState(fn(state())).
    template <class F>
    void update(F&& fn) {
        setState(std::forward<F>(fn)(this->state()));
    }

private:
    std::function<T(Ref&)> initial_;
};

// One mutable value with an initial value.
//
//   inline const StateProvider<bool> requireLoginProvider{[](Ref&) { return false; },
//                                                        {.name = "requireLoginProvider"}};
//   container.read(requireLoginProvider.notifier()).setState(true);
//
// Watching yields the value. Notification follows Notifier: bool, numbers,
// enums and pointers notify when the value differs; any other type notifies on
// every setState. A rebuild (watched provider changed, invalidation) resets the
// value to what the factory returns.
template <class T>
class StateProvider : public ProviderBase {
public:
    using Value = T;
    using ListenValue = T;
    using ProviderType = StateProvider;
    using NotifierType = StateController<T>;
    using Factory = std::function<T(Ref&)>;
    using OverrideValue = T;

    StateProvider(Factory initial, ProviderOptions options = {})
        : ProviderBase(options), factory_(std::move(initial)) {}

    const StateProvider& provider() const { return *this; }
    NotifierHandle<StateProvider> notifier() const { return NotifierHandle<StateProvider>(*this); }

    std::shared_ptr<detail::Element> createElement(Container& container) const override {
        return makeElement(container, factory_);
    }
    std::shared_ptr<detail::Element> makeElement(Container& container, Factory initial) const {
        return std::make_shared<detail::NotifierElement<StateController<T>>>(
            container, *this, [initial = std::move(initial)] {
                return std::make_shared<StateController<T>>(initial);
            });
    }
    std::shared_ptr<detail::Element> makeValueElement(Container& container, T value) const {
        return makeElement(container, [value = std::move(value)](Ref&) { return value; });
    }
    static T valueOf(detail::Element& element) {
        return static_cast<detail::NotifierElement<StateController<T>>&>(element).value();
    }
    static StateController<T>& notifierOf(detail::Element& element) {
        return static_cast<detail::NotifierElement<StateController<T>>&>(element).notifier();
    }

private:
    Factory factory_;
};

}  // namespace vorelune::di
