/*
 * Takes one provider's element through build, invalidation and disposal, and maintains the links
 * between elements. A change marks watchers dirty and queues them; the flush after the outermost
 * Batch calls build(), which runs the old dispose callbacks, cuts the old links, runs the factory
 * and then lets go of dependencies no longer used. An auto-dispose element that loses its last
 * watcher or listener is disposed, which can cascade to what it depended on. Watcher links are raw
 * pointers held on both sides, so the two sides must change together.
 */
#include "core/di/element.h"

#include <QLoggingCategory>
#include <algorithm>

#include "core/di/container.h"
#include "core/di/errors.h"
#include "core/di/ref.h"

Q_LOGGING_CATEGORY(lcDi, "vorelune.di", QtWarningMsg)

namespace vorelune::di {

std::string ProviderBase::name() const {
    return options_.name ? std::string(options_.name) : std::string("unnamed provider");
}

namespace detail {

void reportCallbackError(const std::string& provider, const char* what) {
    qCWarning(lcDi, "a callback of %s threw: %s", provider.c_str(), what);
}

// lock() gives null for a provider that no shared_ptr owns, so providerKeepAlive_ has an effect
// for shared ones only.
Element::Element(Container& container, const ProviderBase& provider)
    : container_(&container),
      provider_(&provider),
      providerKeepAlive_(provider.weak_from_this().lock()) {}

Element::~Element() {
    // The container may be gone already: touch nothing but our own Ref.
    if (ref_) {
        ref_->detach();
    }
}

Container& Element::container() const {
    if (!container_) {
        throw ContainerDisposedError();
    }
    return *container_;
}

void Element::ensureFresh() {
    // Must come before the building_ check: a disposed element may have no container left to ask
    // for the chain.
    if (disposed_) {
        throw ContainerDisposedError();
    }
    if (building_) {
        throw CircularDependencyError(container_->cycleChain(*this));
    }
    if (!built_ || dirty_) {
        build();
    }
}

void Element::build() {
    // A listener called from afterBuild() may close the last subscription and drop this element;
    // self keeps it alive to the end.
    auto self = shared_from_this();
    Container& container = *container_;
    const BuildKind kind =
        !built_ ? BuildKind::First : (invalidated_ ? BuildKind::Refresh : BuildKind::Reload);
    // Cleared before the factory runs, so that an invalidate() from inside it can set them again
    // and queue another build; markDirty() ignores an element that is already dirty.
    dirty_ = false;
    invalidated_ = false;

    // The previous value goes first: its dispose callbacks run before the
    // factory does, and its Ref goes stale.
    runDisposeCallbacks();
    if (ref_) {
        ref_->detach();
    }
    // The replaced Ref may be the one whose method (invalidateSelf, say)
    // started this rebuild: it stays allocated for one more build.
    previousRef_ = std::move(ref_);
    ref_ = std::make_shared<Ref>(this);

    // Dependencies are recorded afresh. The old links are cut now but the
    // providers they point to are only dropped after the build, so that an
    // auto-dispose provider watched again keeps its value.
    std::vector<Element*> previous = std::move(watching_);
    watching_.clear();
    for (Element* dependency : previous) {
        dependency->removeWatcher(this);
    }
    auto previousSubscriptions = std::move(subscriptions_);
    subscriptions_.clear();
    for (auto& [subscription, listener] : previousSubscriptions) {
        if (auto l = listener.lock()) {
            l->muted = true;
        }
    }

    ++generation_;
    building_ = true;
    container.building_.push_back(this);
    try {
        performBuild(kind);
    } catch (...) {
        // performBuild stores factory errors itself; anything else is a bug
        // that must not leave the element marked as building.
        reportCallbackError(name(), "unexpected exception while building");
    }
    container.building_.pop_back();
    // Must precede afterBuild(): a listener that reads this provider back would otherwise get
    // CircularDependencyError.
    building_ = false;
    built_ = true;

    // Closes the muted listeners only after the new build has subscribed, so a provider it listens
    // to again is never without a listener in between.
    previousSubscriptions.clear();
    unlinkDependencies(previous);
    afterBuild();
}

void Element::unlinkDependencies(std::vector<Element*>& dependencies) {
    std::sort(dependencies.begin(), dependencies.end());
    dependencies.erase(std::unique(dependencies.begin(), dependencies.end()), dependencies.end());
    // Going from dependencies A, B to B, C leaves only A here. Owning pointers are gathered first
    // because disposing one entry may also dispose another that it watched.
    std::vector<std::shared_ptr<Element>> dropped;
    for (Element* dependency : dependencies) {
        if (std::find(watching_.begin(), watching_.end(), dependency) == watching_.end()) {
            dropped.push_back(dependency->shared_from_this());
        }
    }
    for (const auto& dependency : dropped) {
        dependency->maybeDispose();
    }
}

void Element::markDirty() {
    // The flag also stands for "already queued", so several changed inputs lead to one queue
    // entry.
    if (disposed_ || dirty_) {
        return;
    }
    dirty_ = true;
    container_->enqueueDirty(*this);
}

void Element::markWatchersDirty() {
    // Reaches direct watchers only; those further out are marked when the element in between
    // notifies in its turn.
    const std::vector<Element*> watchers = watchers_;
    for (Element* watcher : watchers) {
        watcher->markDirty();
    }
}

void Element::invalidate() {
    if (disposed_) {
        return;
    }
    if (building_) {
        // Invalidated by its own factory: build again once this build is over.
        invalidated_ = true;
        markDirty();
        return;
    }
    if (!built_) {
        return;
    }
    // A later build() finds this list empty, so the callbacks do not run a second time.
    runDisposeCallbacks();
    // Whatever the previous build still has in flight is stale from now on.
    ++generation_;
    invalidated_ = true;
    markDirty();
    // flush() skips an unused element, so its value is released here and the next ensureFresh()
    // rebuilds it.
    if (!isActive()) {
        releaseValue(false);
    }
}

bool Element::isActive() const {
    // Muted listeners count too, which is what holds a dependency while its dependent rebuilds.
    return !watchers_.empty() || !listeners_.empty();
}

void Element::addWatcher(Element* watcher) {
    // Watching the same provider twice in one build makes a single link.
    if (std::find(watchers_.begin(), watchers_.end(), watcher) == watchers_.end()) {
        watchers_.push_back(watcher);
    }
    auto& watching = watcher->watching_;
    if (std::find(watching.begin(), watching.end(), this) == watching.end()) {
        watching.push_back(this);
    }
}

void Element::removeWatcher(Element* watcher) {
    watchers_.erase(std::remove(watchers_.begin(), watchers_.end(), watcher), watchers_.end());
}

void Element::addListener(std::shared_ptr<ListenerBase> listener) {
    listeners_.push_back(std::move(listener));
}

// The caller must hold a shared_ptr to this element, since maybeDispose() may release the
// container's. Marking the listener closed also stops a notifyChanged() that is still walking its
// snapshot from calling it.
void Element::removeListener(const ListenerBase* listener) {
    auto it = std::find_if(listeners_.begin(), listeners_.end(),
                           [listener](const auto& l) { return l.get() == listener; });
    if (it == listeners_.end()) {
        return;
    }
    (*it)->closed = true;
    listeners_.erase(it);
    maybeDispose();
}

void Element::addDisposeCallback(std::function<void()> callback) {
    disposeCallbacks_.push_back(std::move(callback));
}

void Element::keepSubscription(Subscription subscription, std::weak_ptr<ListenerBase> listener) {
    subscriptions_.emplace_back(std::move(subscription), std::move(listener));
}

void Element::runDisposeCallbacks() {
    // Taking the list first makes each callback run once; one added meanwhile waits for the next
    // round.
    auto callbacks = std::move(disposeCallbacks_);
    disposeCallbacks_.clear();
    for (auto& callback : callbacks) {
        try {
            callback();
        } catch (const std::exception& e) {
            reportCallbackError(name(), e.what());
        } catch (...) {
            reportCallbackError(name(), "unknown exception");
        }
    }
}

void Element::maybeDispose() {
    // Teardown is left out because Container::dispose() picks the order itself and calls dispose()
    // directly.
    if (disposed_ || building_ || !provider_->isAutoDispose() || isActive() || !container_ ||
        container_->isDisposed()) {
        return;
    }
    dispose();
}

void Element::dispose() {
    if (disposed_) {
        return;
    }
    auto self = shared_from_this();
    // Set before the callbacks run, so one that closes a subscription to this element cannot start
    // a second disposal.
    disposed_ = true;
    ++generation_;
    runDisposeCallbacks();
    if (ref_) {
        ref_->detach();
    }

    // Only a container teardown disposes an element that is still watched.
    for (Element* watcher : watchers_) {
        auto& watching = watcher->watching_;
        watching.erase(std::remove(watching.begin(), watching.end(), this), watching.end());
    }
    watchers_.clear();
    std::vector<Element*> dependencies = std::move(watching_);
    watching_.clear();
    for (Element* dependency : dependencies) {
        dependency->removeWatcher(this);
    }
    auto subscriptions = std::move(subscriptions_);
    subscriptions_.clear();
    subscriptions.clear();
    for (const auto& listener : listeners_) {
        listener->closed = true;
    }
    listeners_.clear();

    releaseValue(true);
    Container* container = container_;
    container->removeElement(*this);
    // watching_ is empty by now, so each former dependency counts as dropped. If C watches B and B
    // watches A, both auto-dispose and otherwise unused, disposing C takes B and then A.
    unlinkDependencies(dependencies);
    // Cleared last, so the dispose callbacks above can still reach container(); from here on it
    // throws.
    container_ = nullptr;
}

std::string Element::buildTrace() const {
    std::string trace = name();
    if (!container_) {
        return trace;
    }
    const auto& stack = container_->building_;
    // Walks from the innermost build outwards: with A, B, C in building_, C's trace reads "C <- B
    // <- A".
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (*it != this) {
            trace += " <- " + (*it)->name();
        }
    }
    return trace;
}

Batch::Batch(Container& container) : container_(container) {
    ++container_.batchDepth_;
}

Batch::~Batch() {
    // A nested batch only lowers the depth from 2 to 1; the outer one reaches 0 and flushes.
    if (--container_.batchDepth_ == 0) {
        container_.flush();
    }
}

}  // namespace detail

Subscription::Subscription(std::weak_ptr<detail::Element> element,
                           std::weak_ptr<detail::ListenerBase> listener)
    : element_(std::move(element)), listener_(std::move(listener)) {}

Subscription::~Subscription() {
    close();
}

// The source is left with empty pointers, so its destructor's close() does nothing.
Subscription::Subscription(Subscription&& other) noexcept
    : element_(std::move(other.element_)), listener_(std::move(other.listener_)) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        // The subscription held so far ends here; without the self-check above, assigning an
        // object to itself would close it.
        close();
        element_ = std::move(other.element_);
        listener_ = std::move(other.listener_);
    }
    return *this;
}

void Subscription::close() {
    auto element = element_.lock();
    auto listener = listener_.lock();
    // Both links are cleared before anything else runs, so a second or re-entrant close() returns
    // early.
    element_.reset();
    listener_.reset();
    if (!listener) {
        return;
    }
    listener->closed = true;
    if (!element || element->isDisposed()) {
        return;
    }
    // Removing the listener may dispose the element and mark others dirty; the rebuilds wait until
    // this scope ends, while element is still held.
    detail::Batch batch(element->container());
    element->removeListener(listener.get());
}

bool Subscription::isActive() const {
    auto element = element_.lock();
    auto listener = listener_.lock();
    return element && listener && !listener->closed && !element->isDisposed();
}

}  // namespace vorelune::di
