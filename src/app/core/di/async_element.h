#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <coroutine>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/di/async_value.h"
#include "core/di/element.h"
#include "core/di/errors.h"
#include "core/di/ref.h"

namespace vorelune::di::detail {

// Shared by future and async-notifier providers: each build starts a task and
// shows loading (carrying the previous result over, see AsyncValue) until the
// task ends. A task's result is written only if its build is still the current
// one: after a rebuild, an invalidation or a dispose it is dropped.
template <class T>
class AsyncElement : public TypedElement<AsyncValue<T>> {
public:
    using TypedElement<AsyncValue<T>>::TypedElement;

    const AsyncValue<T>& value() override { return state(); }

    void complete(std::uint64_t generation, AsyncValue<T> result) {
        if (this->isDisposed() || generation != this->generation()) {
            return;
        }
        AsyncValue<T> previous = state();
        state() = result.copyWithPrevious(previous);
        if (this->isBuilding()) {
            // Finished without suspending: the build itself reports it.
            return;
        }
        auto self = this->shared_from_this();
        {
            Batch batch(this->container());
            this->notifyChanged(previous);
        }
        resolveWaiters();
    }

    // The data of the current build, or of the next one to finish if it is
    // loading; throws the error. Keeps the provider alive until then.
    QCoro::Task<T> nextResult() {
        const AsyncValue<T>& current = state();
        if (!current.isLoading()) {
            return settled(current);
        }
        auto waiter = std::make_shared<Waiter>();
        waiters_.push_back(waiter);
        auto listener = this->subscribe(nullptr, {});
        return wait(Subscription(this->weak_from_this(), listener), std::move(waiter));
    }

protected:
    virtual AsyncValue<T>& state() = 0;
    // Starts the computation for this build; may throw before returning a task.
    virtual QCoro::Task<T> start(Ref& ref) = 0;

    void performBuild(BuildKind kind) override {
        previous_ = state();
        AsyncValue<T> loading;
        if (kind != BuildKind::First) {
            loading = loading.copyWithPrevious(*previous_, kind == BuildKind::Refresh);
        }
        state() = loading;
        notify_ = kind != BuildKind::First;
        std::shared_ptr<Ref> ref = this->currentRef();
        const QString trace = QStringLiteral("in ") + QString::fromStdString(this->buildTrace());
        try {
            QCoro::Task<T> task = start(*ref);
            drive(this->shared_from_this(), this->generation(), std::move(task), std::move(ref),
                  trace);
        } catch (...) {
            state() =
                AsyncValue<T>::error(std::current_exception(), trace).copyWithPrevious(state());
        }
    }

    void afterBuild() override {
        if (notify_) {
            notify_ = false;
            this->notifyChanged(previous_);
        }
        previous_.reset();
        resolveWaiters();
    }

    void setFromOwner(AsyncValue<T> next) {
        AsyncValue<T> previous = state();
        state() = std::move(next);
        if (this->isBuilding() || this->isDisposed()) {
            return;
        }
        auto self = this->shared_from_this();
        {
            Batch batch(this->container());
            this->notifyChanged(previous);
        }
        resolveWaiters();
    }

    void afterDispose() {
        // Whoever waits for a result that will never come is told so.
        auto waiters = std::move(waiters_);
        waiters_.clear();
        for (const auto& waiter : waiters) {
            waiter->disposed = true;
            if (waiter->handle) {
                std::exchange(waiter->handle, nullptr).resume();
            }
        }
    }

    void releaseValue(bool disposing) override {
        if (disposing) {
            afterDispose();
        }
    }

private:
    struct Waiter {
        std::optional<AsyncValue<T>> result;
        bool disposed = false;
        std::coroutine_handle<> handle;
    };
    struct WaiterAwaiter {
        std::shared_ptr<Waiter> waiter;
        bool await_ready() const noexcept { return waiter->result || waiter->disposed; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->handle = handle; }
        void await_resume() const noexcept {}
    };

    static QCoro::Task<T> settled(AsyncValue<T> value) { co_return value.requireValue(); }

    static QCoro::Task<T> wait(Subscription keepAlive, std::shared_ptr<Waiter> waiter) {
        // A named awaiter: GCC 12 can destroy a temporary in a co_await
        // expression twice.
        WaiterAwaiter awaiter{waiter};
        co_await awaiter;
        keepAlive.close();
        if (!waiter->result) {
            throw ContainerDisposedError();
        }
        co_return waiter->result->requireValue();
    }

    void resolveWaiters() {
        const AsyncValue<T>& current = state();
        if (current.isLoading() || waiters_.empty()) {
            return;
        }
        auto waiters = std::move(waiters_);
        waiters_.clear();
        for (const auto& waiter : waiters) {
            waiter->result = current;
        }
        for (const auto& waiter : waiters) {
            if (waiter->handle) {
                std::exchange(waiter->handle, nullptr).resume();
            }
        }
    }

    // Runs detached. It owns the element (and so the factory, the notifier and
    // the provider of a family member) and the build's Ref until the task
    // ends, so a task outliving its provider never touches freed memory.
    static QCoro::Task<> drive(std::shared_ptr<Element> element, std::uint64_t generation,
                               QCoro::Task<T> task, std::shared_ptr<Ref> ref, QString trace) {
        AsyncValue<T> result;
        try {
            result = AsyncValue<T>::data(co_await task);
        } catch (...) {
            result = AsyncValue<T>::error(std::current_exception(), trace);
        }
        ref.reset();
        static_cast<AsyncElement&>(*element).complete(generation, std::move(result));
    }

    std::optional<AsyncValue<T>> previous_;
    std::vector<std::shared_ptr<Waiter>> waiters_;
    bool notify_ = false;
};

// What `provider.future()` returns: reading or watching it yields a task
// for the provider's data (see AsyncElement::nextResult).
//   QList<Album> albums = co_await container.read(albumsProvider.future());
template <class P>
class FutureHandle {
public:
    using Value = QCoro::Task<typename P::ResultType>;

    explicit FutureHandle(const P& provider)
        : provider_(&provider), keepAlive_(provider.weak_from_this().lock()) {}

    const ProviderBase& providerBase() const { return *provider_; }
    static Value valueOf(Element& element) {
        return static_cast<AsyncElement<typename P::ResultType>&>(element).nextResult();
    }

private:
    const P* provider_;
    std::shared_ptr<const ProviderBase> keepAlive_;
};

}  // namespace vorelune::di::detail
