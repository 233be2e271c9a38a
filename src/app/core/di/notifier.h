#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "core/di/ref.h"

namespace vorelune::di {

namespace detail {

// Arithmetic, enum and pointer states have no identity apart from their value.
template <class S>
inline constexpr bool kScalarState =
    std::is_arithmetic_v<S> || std::is_enum_v<S> || std::is_pointer_v<S>;

// Holds a state so that "the identical object" can be told apart from an
// equal copy: other states live in a shared, immutable object.
template <class S, bool Scalar = kScalarState<S>>
class StateBox {
public:
    bool has() const { return static_cast<bool>(state_); }
    const S& get() const { return *state_; }
    void set(S state) { state_ = std::make_shared<const S>(std::move(state)); }
    void set(std::shared_ptr<const S> state) { state_ = std::move(state); }
    bool sameAs(const StateBox& other) const { return state_ == other.state_; }
    std::optional<S> copy() const { return state_ ? std::optional<S>(*state_) : std::nullopt; }
    void reset() { state_.reset(); }

private:
    std::shared_ptr<const S> state_;
};

template <class S>
class StateBox<S, true> {
public:
    bool has() const { return state_.has_value(); }
    const S& get() const { return *state_; }
    void set(S state) { state_ = state; }
    bool sameAs(const StateBox& other) const { return state_ == other.state_; }
    std::optional<S> copy() const { return state_; }
    void reset() { state_.reset(); }

private:
    std::optional<S> state_;
};

template <class S>
class NotifierSink {
public:
    virtual void stateReplaced(const StateBox<S>& previous) = 0;

protected:
    ~NotifierSink() = default;
};

template <class N>
class NotifierElement;

}  // namespace detail

// A controller holding an immutable state that it replaces whole.
//
//   struct Theme { QString mode; bool operator==(const Theme&) const = default; };
//   class ThemeController : public Notifier<Theme> {
//   public:
//       Theme build() override { return {ref().watch(defaultModeProvider)}; }
//       void setMode(QString mode) { setState(Theme{std::move(mode)}); }
//   };
//   inline const NotifierProvider<ThemeController> themeControllerProvider{
//       {.name = "themeControllerProvider"}};
//
// Notification rule: every setState with an object that is not the identical
// one notifies, even if it compares equal (setState(S) always creates a new
// object; setState(std::shared_ptr<const S>) with the current pointer does
// not notify). Arithmetic, enum and pointer states notify when the value
// differs. A rebuild (a watched provider changed, or an invalidation) runs
// build() again on the same notifier object.
template <class S>
class Notifier {
public:
    using State = S;

    Notifier() = default;
    virtual ~Notifier() = default;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    virtual S build() = 0;

    // The current state; rethrows the error of a build that threw.
    const S& state() const {
        if (error_) {
            std::rethrow_exception(error_);
        }
        if (!box_.has()) {
            throw std::logic_error("notifier state read before its first build");
        }
        return box_.get();
    }

protected:
    void setState(S next) {
        detail::StateBox<S> previous = box_;
        box_.set(std::move(next));
        replaced(previous);
    }
    void setState(std::shared_ptr<const S> next) requires(!detail::kScalarState<S>) {
        detail::StateBox<S> previous = box_;
        box_.set(std::move(next));
        replaced(previous);
    }

    // The Ref of the current build.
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
    friend class detail::NotifierElement;

    void replaced(const detail::StateBox<S>& previous) {
        error_ = nullptr;
        if (sink_) {
            sink_->stateReplaced(previous);
        }
    }

    detail::StateBox<S> box_;
    std::exception_ptr error_;
    detail::NotifierSink<S>* sink_ = nullptr;
    std::shared_ptr<Ref> ref_;
    std::shared_ptr<const void> token_ = std::make_shared<int>(0);
};

// What `provider.notifier()` returns: reading it yields the controller object
// itself, not its state.
template <class P>
class NotifierHandle {
public:
    using Value = typename P::NotifierType&;

    explicit NotifierHandle(const P& provider)
        : provider_(&provider), keepAlive_(provider.weak_from_this().lock()) {}

    const ProviderBase& providerBase() const { return *provider_; }
    static Value valueOf(detail::Element& element) { return P::notifierOf(element); }

private:
    const P* provider_;
    std::shared_ptr<const ProviderBase> keepAlive_;
};

}  // namespace vorelune::di
