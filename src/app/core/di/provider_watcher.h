#pragma once

#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/di/container.h"
#include "core/di/subscription.h"

namespace vorelune::di {

// Lets a QObject (a screen's view model) follow providers. Each watched
// provider stays alive, auto-dispose ones included, until this object is
// destroyed or clear() is called. Safe to outlive the container.
//
//   ProviderWatcher watcher(container);
//   watcher.watch(albumProvider(id), [this](const AsyncValue<Album>& album) { show(album); });
//   connect(&watcher, &ProviderWatcher::changed, this, &AlbumViewModel::refresh);
class ProviderWatcher : public QObject {
    Q_OBJECT
    // Bumped on every change of a watched provider, so QML can bind to it.
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit ProviderWatcher(Container& container, QObject* parent = nullptr);
    ~ProviderWatcher() override;

    // `onValue(const V&)` runs at once with the current value, then after each
    // change, before changed() is emitted. Value providers whose factory threw
    // call `onError` instead.
    template <class H, class F>
    void watch(const H& handle, F onValue, std::function<void(std::exception_ptr)> onError = {}) {
        using V = typename H::ListenValue;
        ListenOptions options;
        options.fireImmediately = true;
        options.onError = [this, onError = std::move(onError)](std::exception_ptr error) {
            if (onError) {
                onError(error);
            }
            bump();
        };
        auto subscription = container().listen(
            handle,
            [this, onValue = std::move(onValue)](const std::optional<V>&, const V& next) {
                onValue(next);
                bump();
            },
            std::move(options));
        subscriptions_.push_back(std::move(subscription));
    }

    // Keeps the provider alive and emits changed() when it changes.
    template <class H>
    void watch(const H& handle) {
        watch(handle, [](const auto&) {});
    }

    // The current value (read through the container).
    template <class H>
    typename H::Value read(const H& handle) const {
        return container().read(handle);
    }

    void clear();
    int revision() const { return revision_; }

Q_SIGNALS:
    void changed();

private:
    Container& container() const;
    void bump();

    Container* container_;
    std::weak_ptr<const void> containerLifetime_;
    std::vector<Subscription> subscriptions_;
    int revision_ = 0;
};

}  // namespace vorelune::di
