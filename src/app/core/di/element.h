#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/di/provider_base.h"
#include "core/di/subscription.h"

namespace vorelune::di {

class Container;
class Ref;

// Called with the previous value (absent when there was none, e.g. after an
// error) and the new one.
template <class V>
using ListenCallback = std::function<void(const std::optional<V>& previous, const V& next)>;

struct ListenOptions {
    // Call back at once with (no previous, current value).
    bool fireImmediately = false;
    // Value providers whose factory threw report here instead of the callback.
    std::function<void(std::exception_ptr)> onError = nullptr;
};

namespace detail {

enum class BuildKind {
    First,    // nothing was built before (or it was disposed)
    Reload,   // a watched provider changed
    Refresh,  // the provider was invalidated
};

struct ListenerBase {
    virtual ~ListenerBase() = default;
    bool closed = false;
    // Listeners of a build being replaced stay registered (so that what they
    // listen to is not dropped and recreated) but are no longer called.
    bool muted = false;
    std::function<void(std::exception_ptr)> onError;
};

template <class V>
struct Listener final : ListenerBase {
    ListenCallback<V> onChange;
};

// Logs an exception that escaped a listener or dispose callback; the graph
// must keep going, so such errors are reported, not propagated.
void reportCallbackError(const std::string& provider, const char* what);

// The state of one provider inside one container: its value, who it watches,
// who watches or listens to it, its dispose callbacks. The typed subclasses
// hold the value; everything graph-shaped lives here, out of line.
class Element : public std::enable_shared_from_this<Element> {
public:
    Element(Container& container, const ProviderBase& provider);
    virtual ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    const ProviderBase& provider() const { return *provider_; }
    std::string name() const { return provider_->name(); }
    bool isDisposed() const { return disposed_; }
    bool isBuilding() const { return building_; }
    std::uint64_t generation() const { return generation_; }
    // The container, or ContainerDisposedError once this element is gone.
    Container& container() const;

    // Builds the value if it was never built or is out of date. Throws
    // CircularDependencyError when called while this element is building.
    void ensureFresh();
    // Drops the value: dispose callbacks run now, the rebuild happens at the
    // next flush if something watches or listens, else on next use.
    void invalidate();
    // True while something watches or listens.
    bool isActive() const;

    void addWatcher(Element* watcher);
    void addListener(std::shared_ptr<ListenerBase> listener);
    void removeListener(const ListenerBase* listener);
    void addDisposeCallback(std::function<void()> callback);
    // Keeps a Ref::listen subscription for the current build.
    void keepSubscription(Subscription subscription, std::weak_ptr<ListenerBase> listener);
    std::shared_ptr<Ref> currentRef() const { return ref_; }

    // Drops an auto-dispose element that nothing watches or listens to.
    void maybeDispose();
    void dispose();

protected:
    // Runs the factory and stores its outcome. Must not throw.
    virtual void performBuild(BuildKind kind) = 0;
    // Runs once the build is over (the element is no longer marked building):
    // the place to notify a rebuilt value.
    virtual void afterBuild() {}
    // Releases the value (dispose, or invalidation while nobody watches).
    virtual void releaseValue(bool disposing) { (void)disposing; }

    // Marks every watcher out of date; listeners are called by the subclass.
    void markWatchersDirty();
    std::vector<std::shared_ptr<ListenerBase>> listenersSnapshot() const { return listeners_; }
    // "name <- builder <- ..." : this provider and the builds that led to it.
    std::string buildTrace() const;

private:
    friend class vorelune::di::Container;
    friend class vorelune::di::Ref;

    void build();
    void markDirty();
    void runDisposeCallbacks();
    void removeWatcher(Element* watcher);
    void unlinkDependencies(std::vector<Element*>& dependencies);

    Container* container_;
    const ProviderBase* provider_;
    // Family members are not globals: their element keeps them alive.
    std::shared_ptr<const ProviderBase> providerKeepAlive_;
    std::shared_ptr<Ref> ref_;
    std::shared_ptr<Ref> previousRef_;
    std::vector<Element*> watching_;
    std::vector<Element*> watchers_;
    std::vector<std::shared_ptr<ListenerBase>> listeners_;
    std::vector<std::function<void()>> disposeCallbacks_;
    std::vector<std::pair<Subscription, std::weak_ptr<ListenerBase>>> subscriptions_;
    std::uint64_t generation_ = 0;
    std::uint64_t sequence_ = 0;
    bool built_ = false;
    bool dirty_ = false;
    bool invalidated_ = false;
    bool building_ = false;
    bool disposed_ = false;
    bool disposeCheckQueued_ = false;
};

// An element whose observable value has type V.
template <class V>
class TypedElement : public Element {
public:
    using Element::Element;

    // The current value; rethrows the error of a failed build. Only valid
    // once the element is fresh.
    virtual const V& value() = 0;
    // The error of the last build, for kinds whose value can be an error.
    virtual std::exception_ptr buildError() const { return nullptr; }

    std::shared_ptr<ListenerBase> subscribe(ListenCallback<V> onChange, ListenOptions options) {
        auto listener = std::make_shared<Listener<V>>();
        listener->onChange = std::move(onChange);
        listener->onError = std::move(options.onError);
        addListener(listener);
        if (options.fireImmediately) {
            call(*listener, std::nullopt);
        }
        return listener;
    }

protected:
    // The value changed outside of a plain read: watchers become out of date
    // and every listener is told, in subscription order.
    void notifyChanged(const std::optional<V>& previous) {
        // A listener may close the last subscription and so drop this element.
        auto self = shared_from_this();
        markWatchersDirty();
        for (const auto& base : listenersSnapshot()) {
            if (!base->closed && !base->muted && !isDisposed()) {
                call(static_cast<Listener<V>&>(*base), previous);
            }
        }
    }

private:
    void call(Listener<V>& listener, const std::optional<V>& previous) {
        try {
            if (auto error = buildError()) {
                if (listener.onError) {
                    listener.onError(error);
                }
            } else if (listener.onChange) {
                listener.onChange(previous, value());
            }
        } catch (const std::exception& e) {
            reportCallbackError(name(), e.what());
        } catch (...) {
            reportCallbackError(name(), "unknown exception");
        }
    }
};

// Groups graph changes: rebuilds caused inside run once the outermost batch
// ends, so a provider watched through two paths is rebuilt once.
class Batch {
public:
    explicit Batch(Container& container);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    Container& container_;
};

}  // namespace detail
}  // namespace vorelune::di
