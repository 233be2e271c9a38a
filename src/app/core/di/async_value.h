#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <concepts>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace vorelune::di {

// what() of a stored exception, or a generic text for exceptions that are not
// std::exception; never rethrows.
QString describeException(const std::exception_ptr& error);

// The observable state of an asynchronous computation: loading, error or data.
//
// A loading value may carry the data or error of the computation it replaces:
// - refreshing: the provider was invalidated (a retry); views keep showing the
//   previous data or error until the new result arrives;
// - reloading: a watched input changed; views show the loading state, but the
//   previous result stays reachable through valueOrNull()/error().
// An error may also keep the previous data (hasValue() stays true).
template <class T>
class AsyncValue {
public:
    using ValueType = T;

    // Loading with nothing before it.
    AsyncValue() = default;

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value) {
        AsyncValue v;
        v.kind_ = Kind::Data;
        v.value_.emplace(std::move(value));
        return v;
    }
    static AsyncValue error(std::exception_ptr error, QString stackTrace = {}) {
        AsyncValue v;
        v.kind_ = Kind::Error;
        v.error_ = std::move(error);
        v.stackTrace_ = std::move(stackTrace);
        return v;
    }

    bool isLoading() const { return kind_ == Kind::Loading; }
    bool isData() const { return kind_ == Kind::Data; }
    bool isError() const { return kind_ == Kind::Error; }
    // Data is held: the current one, or the previous one while loading or failed.
    bool hasValue() const { return value_.has_value(); }
    // An error is held: the current one, or the previous one while loading.
    bool hasError() const { return static_cast<bool>(error_); }
    bool isRefreshing() const { return isLoading() && refresh_ && (hasValue() || hasError()); }
    bool isReloading() const { return isLoading() && !refresh_ && (hasValue() || hasError()); }

    // The current or previous data, or null.
    const T* valueOrNull() const { return value_ ? &*value_ : nullptr; }
    // The data; rethrows the error, or throws std::logic_error while loading
    // without previous data.
    const T& requireValue() const {
        if (isError() || (isLoading() && !value_ && error_)) {
            std::rethrow_exception(error_);
        }
        if (!value_) {
            throw std::logic_error("asynchronous value is still loading");
        }
        return *value_;
    }
    // The current or previous error, or null.
    std::exception_ptr error() const { return error_; }
    const QString& stackTrace() const { return stackTrace_; }
    QString errorMessage() const { return error_ ? describeException(error_) : QString(); }

    // This value, with the data/error of `previous` carried over where this one
    // has none (loading keeps both, error keeps the data, data keeps nothing).
    AsyncValue copyWithPrevious(const AsyncValue& previous, bool isRefresh = true) const {
        AsyncValue v = *this;
        switch (kind_) {
            case Kind::Loading:
                v.value_ = previous.value_;
                v.error_ = previous.error_;
                v.stackTrace_ = previous.stackTrace_;
                v.refresh_ = isRefresh;
                break;
            case Kind::Error:
                if (!v.value_) {
                    v.value_ = previous.value_;
                }
                break;
            case Kind::Data:
                break;
        }
        return v;
    }

    // Three-way dispatch. A refreshing value shows its previous error or data
    // instead of loading; a reloading value shows loading.
    // `error` takes (std::exception_ptr, const QString& stackTrace) or just
    // the std::exception_ptr.
    template <class OnLoading, class OnError, class OnData>
    decltype(auto) when(OnLoading&& onLoading, OnError&& onError, OnData&& onData) const {
        if (isLoading() && !(refresh_ && (hasError() || hasValue()))) {
            return onLoading();
        }
        if (error_) {
            if constexpr (std::is_invocable_v<OnError, std::exception_ptr, const QString&>) {
                return onError(error_, stackTrace_);
            } else {
                return onError(error_);
            }
        }
        return onData(*value_);
    }

    friend bool operator==(const AsyncValue& a,
                           const AsyncValue& b) requires std::equality_comparable<T> {
        return a.kind_ == b.kind_ && a.refresh_ == b.refresh_ && a.value_ == b.value_ &&
               a.error_ == b.error_ && a.stackTrace_ == b.stackTrace_;
    }

private:
    enum class Kind { Loading, Data, Error };
    Kind kind_ = Kind::Loading;
    bool refresh_ = false;
    std::optional<T> value_;
    std::exception_ptr error_;
    QString stackTrace_;
};

// Runs `body` (a callable returning QCoro::Task<T>) and turns its outcome into
// data or error; never throws. For async notifiers that set their own state.
template <class F>
auto guardAsync(F body) -> QCoro::Task<AsyncValue<typename std::invoke_result_t<F&>::value_type>> {
    using T = typename std::invoke_result_t<F&>::value_type;
    try {
        co_return AsyncValue<T>::data(co_await body());
    } catch (...) {
        co_return AsyncValue<T>::error(std::current_exception());
    }
}

}  // namespace vorelune::di
