#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/di/element.h"
#include "core/di/provider_base.h"
#include "core/di/ref.h"

namespace vorelune::di {

// Whether a rebuilt value is compared with the previous one before
// dependents are told. Specialise to false for a type whose operator== is
// declared but does not compile (e.g. std::vector of a type without ==).
template <class T>
inline constexpr bool kNotifyByEquality = std::equality_comparable<T>;

namespace detail {

template <class T>
class ValueElement final : public TypedElement<T> {
public:
    using Factory = std::function<T(Ref&)>;

    ValueElement(Container& container, const ProviderBase& provider, Factory factory)
        : TypedElement<T>(container, provider), factory_(std::move(factory)) {}

    const T& value() override {
        if (error_) {
            std::rethrow_exception(error_);
        }
        return *value_;
    }
    std::exception_ptr buildError() const override { return error_; }

protected:
    void performBuild(BuildKind kind) override {
        std::optional<T> old = std::move(value_);
        value_.reset();
        const bool hadError = static_cast<bool>(error_);
        error_ = nullptr;
        try {
            value_.emplace(factory_(*this->currentRef()));
        } catch (...) {
            error_ = std::current_exception();
        }
        if (kind == BuildKind::First) {
            return;
        }
        if (error_ || hadError || !old) {
            notify_ = true;
        } else if constexpr (kNotifyByEquality<T>) {
            notify_ = !(*old == *value_);
        } else {
            notify_ = true;
        }
        if (notify_) {
            previous_ = std::move(old);
        }
    }

    void afterBuild() override {
        if (!notify_) {
            return;
        }
        notify_ = false;
        std::optional<T> previous = std::move(previous_);
        previous_.reset();
        this->notifyChanged(previous);
    }

    void releaseValue(bool) override { value_.reset(); }

private:
    Factory factory_;
    std::optional<T> value_;
    std::optional<T> previous_;
    std::exception_ptr error_;
    bool notify_ = false;
};

}  // namespace detail

// A value built by a factory on first use and cached.
//
//   inline const Provider<std::shared_ptr<HttpClient>> httpClientProvider{
//       [](Ref& ref) { return std::make_shared<HttpClient>(ref.watch(settingsProvider)); },
//       {.name = "httpClientProvider"}};
//
// When a watched provider changes the factory runs again (after the previous
// value's dispose callbacks); dependents and listeners are told only if the
// new value differs from the old one by operator== (always, for types without
// one). A factory that throws makes read/watch rethrow until it is rebuilt.
// Values are handed out by copy: hold services through std::shared_ptr.
template <class T>
class Provider : public ProviderBase {
public:
    using Value = T;
    using ListenValue = T;
    using ProviderType = Provider;
    using Factory = std::function<T(Ref&)>;
    using OverrideValue = T;

    Provider(Factory factory, ProviderOptions options = {})
        : ProviderBase(options), factory_(std::move(factory)) {}

    const Provider& provider() const { return *this; }

    std::shared_ptr<detail::Element> createElement(Container& container) const override {
        return makeElement(container, factory_);
    }
    std::shared_ptr<detail::Element> makeElement(Container& container, Factory factory) const {
        return std::make_shared<detail::ValueElement<T>>(container, *this, std::move(factory));
    }
    std::shared_ptr<detail::Element> makeValueElement(Container& container, T value) const {
        return makeElement(container, [value = std::move(value)](Ref&) { return value; });
    }
    static T valueOf(detail::Element& element) {
        return static_cast<detail::ValueElement<T>&>(element).value();
    }

private:
    Factory factory_;
};

}  // namespace vorelune::di
