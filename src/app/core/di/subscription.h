#pragma once

#include <memory>

namespace vorelune::di {

namespace detail {
class Element;
struct ListenerBase;
}  // namespace detail

// A listener registered with Container::listen. While it lives it keeps the
// listened provider alive (auto-dispose ones included); destroying or closing
// it removes the listener. Safe to outlive the container.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<detail::Element> element,
                 std::weak_ptr<detail::ListenerBase> listener);
    ~Subscription();
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void close();
    // The listener is still registered and its provider still exists.
    bool isActive() const;

private:
    std::weak_ptr<detail::Element> element_;
    std::weak_ptr<detail::ListenerBase> listener_;
};

}  // namespace vorelune::di
