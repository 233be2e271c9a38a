#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "core/di/async_value.h"
#include "core/di/element.h"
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
        Batch batch(this->container());
        this->notifyChanged(previous);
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
    }

    void setFromOwner(AsyncValue<T> next) {
        AsyncValue<T> previous = state();
        state() = std::move(next);
        if (this->isBuilding() || this->isDisposed()) {
            return;
        }
        Batch batch(this->container());
        this->notifyChanged(previous);
    }

private:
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
    bool notify_ = false;
};

}  // namespace vorelune::di::detail
