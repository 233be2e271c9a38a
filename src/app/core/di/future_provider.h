#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/di/async_element.h"
#include "core/di/async_value.h"
#include "core/di/provider_base.h"
#include "core/di/ref.h"

namespace vorelune::di {

namespace detail {

template <class T>
class FutureElement final : public AsyncElement<T> {
public:
    using Factory = std::function<QCoro::Task<T>(Ref&)>;

    FutureElement(Container& container, const ProviderBase& provider, Factory factory,
                  std::optional<AsyncValue<T>> fixed = std::nullopt)
        : AsyncElement<T>(container, provider),
          factory_(std::move(factory)),
          fixed_(std::move(fixed)) {}

protected:
    AsyncValue<T>& state() override { return state_; }
    QCoro::Task<T> start(Ref& ref) override { return factory_(ref); }

    void performBuild(BuildKind kind) override {
        if (fixed_) {
            state_ = *fixed_;
            return;
        }
        AsyncElement<T>::performBuild(kind);
    }

private:
    Factory factory_;
    std::optional<AsyncValue<T>> fixed_;
    AsyncValue<T> state_;
};

}  // namespace detail

// The result of an asynchronous factory, observed as AsyncValue<T>.
//
//   inline const FutureProvider<BootstrapConfig> bootstrapProvider{
//       [](Ref& ref) -> QCoro::Task<BootstrapConfig> {
//           auto client = ref.watch(httpClientProvider);
//           co_return co_await client->bootstrap();
//       },
//       {.name = "bootstrapProvider"}};
//
// Every state change notifies (loading, data, error). After an invalidation
// the value is "refreshing": loading, but keeping the previous data or error;
// after a watched provider changed it is "reloading". A task that ends after
// its provider was rebuilt, invalidated or disposed is ignored. Factories must
// take what they keep across co_await by value (the Ref& stays valid).
template <class T>
class FutureProvider : public ProviderBase {
public:
    using Value = AsyncValue<T>;
    using ListenValue = AsyncValue<T>;
    using ProviderType = FutureProvider;
    using Factory = std::function<QCoro::Task<T>(Ref&)>;
    using OverrideValue = AsyncValue<T>;
    using ResultType = T;

    FutureProvider(Factory factory, ProviderOptions options = {})
        : ProviderBase(options), factory_(std::move(factory)) {}

    const FutureProvider& provider() const { return *this; }
    detail::FutureHandle<FutureProvider> future() const {
        return detail::FutureHandle<FutureProvider>(*this);
    }

    std::shared_ptr<detail::Element> createElement(Container& container) const override {
        return makeElement(container, factory_);
    }
    std::shared_ptr<detail::Element> makeElement(Container& container, Factory factory) const {
        return std::make_shared<detail::FutureElement<T>>(container, *this, std::move(factory));
    }
    // A fixed state (data, error or loading) that never changes.
    std::shared_ptr<detail::Element> makeValueElement(Container& container,
                                                      AsyncValue<T> value) const {
        return std::make_shared<detail::FutureElement<T>>(container, *this, Factory{},
                                                          std::move(value));
    }
    static Value valueOf(detail::Element& element) {
        return static_cast<detail::AsyncElement<T>&>(element).value();
    }

private:
    Factory factory_;
};

}  // namespace vorelune::di
