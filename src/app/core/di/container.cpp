/*
 * Finds, builds, caches and drops the elements of one container. A read or listen opens a Batch,
 * looks up or creates the element, and lets it build itself if it has no value or is out of date.
 * Elements whose inputs changed wait in dirty_, and flush() rebuilds those still in use when the
 * outermost Batch ends. Auto-dispose elements left unused by a plain read wait in disposeChecks_
 * for a queued call on context_.
 */
#include "core/di/container.h"

#include <QObject>
#include <algorithm>

#include "core/di/ref.h"

namespace vorelune::di {

namespace {
// A provider that keeps invalidating what it depends on would otherwise spin
// the flush loop forever.
constexpr int kMaxRebuildsPerFlush = 100000;
}  // namespace

Container::Container(std::vector<Override> overrides)
    : context_(std::make_unique<QObject>()), lifetime_(std::make_shared<int>(0)) {
    for (auto& override : overrides) {
        const ProviderBase* provider = override.provider_;
        // When the list names a provider twice, the later override wins.
        overrides_.insert_or_assign(provider, std::move(override));
    }
}

Container::~Container() {
    dispose();
}

void Container::dispose() {
    if (disposed_ || disposing_) {
        return;
    }
    // Set before any element goes: isDisposed() is true from here on, so a dispose callback that
    // reads gets ContainerDisposedError, while flush() and maybeDispose() do nothing and leave the
    // order to the loop below.
    disposing_ = true;
    dirty_.clear();
    disposeChecks_.clear();
    // Dependents go before what they depend on; among those, the most
    // recently created first.
    while (!elements_.empty()) {
        // If B watches A, only B is unwatched, so B goes first and A follows on the next pass.
        // Should every element be watched, the newest goes, so the loop still advances.
        detail::Element* next = nullptr;
        detail::Element* newest = nullptr;
        for (const auto& [provider, element] : elements_) {
            if (!newest || element->sequence_ > newest->sequence_) {
                newest = element.get();
            }
            if (element->watchers_.empty() && (!next || element->sequence_ > next->sequence_)) {
                next = element.get();
            }
        }
        (next ? next : newest)->dispose();
    }
    disposed_ = true;
    disposing_ = false;
    // Destroying the context object cancels a runDisposeChecks() call still in the event queue,
    // whose lambda holds a bare this.
    context_.reset();
    lifetime_.reset();
}

void Container::checkUsable() const {
    if (isDisposed()) {
        throw ContainerDisposedError();
    }
}

detail::Element& Container::elementFor(const ProviderBase& provider) {
    checkUsable();
    if (auto it = elements_.find(&provider); it != elements_.end()) {
        return *it->second;
    }
    auto override = overrides_.find(&provider);
    std::shared_ptr<detail::Element> element = override != overrides_.end()
                                                   ? override->second.creator_(*this)
                                                   : provider.createElement(*this);
    element->sequence_ = nextSequence_++;
    elements_.emplace(&provider, element);
    return *element;
}

detail::Element& Container::readElement(const ProviderBase& provider, bool plainRead) {
    detail::Element& element = elementFor(provider);
    try {
        element.ensureFresh();
    } catch (...) {
        // The failed read may have just created this element with nobody holding it; the check
        // drops it later if it is auto-dispose and still unused.
        scheduleDisposeCheck(element);
        throw;
    }
    if (plainRead && provider.isAutoDispose() && !element.isActive()) {
        // Nobody holds it: keep it for the rest of this event-loop turn, so
        // the caller can use what it read, then drop it.
        scheduleDisposeCheck(element);
    }
    return element;
}

void Container::invalidateProvider(const ProviderBase& provider) {
    checkUsable();
    auto it = elements_.find(&provider);
    if (it == elements_.end()) {
        return;
    }
    detail::Batch batch(*this);
    // Dispose callbacks run by invalidate() may close the last subscription and so erase the map
    // entry; this copy keeps the element alive.
    auto element = it->second;
    element->invalidate();
}

void Container::enqueueDirty(detail::Element& element) {
    dirty_.push_back(element.weak_from_this());
}

void Container::scheduleDisposeCheck(detail::Element& element) {
    if (!element.provider().isAutoDispose() || isDisposed() || element.disposeCheckQueued_) {
        return;
    }
    element.disposeCheckQueued_ = true;
    disposeChecks_.push_back(element.weak_from_this());
    if (!disposeCheckPosted_) {
        disposeCheckPosted_ = true;
        QMetaObject::invokeMethod(
            context_.get(), [this] { runDisposeChecks(); }, Qt::QueuedConnection);
    }
}

void Container::runDisposeChecks() {
    // Reset first, with the list taken away, so that a check scheduled by a dispose callback below
    // posts a call of its own.
    disposeCheckPosted_ = false;
    auto checks = std::move(disposeChecks_);
    disposeChecks_.clear();
    detail::Batch batch(*this);
    for (const auto& weak : checks) {
        if (auto element = weak.lock()) {
            element->disposeCheckQueued_ = false;
            element->maybeDispose();
        }
    }
}

void Container::removeElement(detail::Element& element) {
    auto it = elements_.find(&element.provider());
    if (it != elements_.end() && it->second.get() == &element) {
        elements_.erase(it);
    }
}

void Container::flush() {
    // A Batch that ends inside a rebuild comes back here and returns; the loop already running
    // picks up what it queued.
    if (flushing_ || isDisposed()) {
        return;
    }
    flushing_ = true;
    int budget = kMaxRebuildsPerFlush;
    while (!dirty_.empty()) {
        auto element = dirty_.front().lock();
        dirty_.pop_front();
        if (!element || element->disposed_ || !element->dirty_ || !element->isActive()) {
            // Nobody looks at it: it is rebuilt when next used.
            continue;
        }
        // At most 99,999 rebuilds run in one flush; the next is reported instead and the queue is
        // dropped.
        if (--budget == 0) {
            detail::reportCallbackError(element->name(), "providers keep rebuilding each other");
            dirty_.clear();
            break;
        }
        element->build();
    }
    flushing_ = false;
}

// With X, A, B in building_ and B asking for A, the result is "A -> B -> A"; X led there but is
// not part of the cycle.
std::string Container::cycleChain(const detail::Element& element) const {
    std::string chain;
    auto start = std::find(building_.begin(), building_.end(), &element);
    for (auto it = start; it != building_.end(); ++it) {
        chain += (*it)->name() + " -> ";
    }
    return chain + element.name();
}

}  // namespace vorelune::di
