#pragma once

#include <memory>
#include <string>

namespace vorelune::di {

class Container;

namespace detail {
class Element;
}

// Declaration-time options shared by every provider kind:
//   inline const Provider<int> answerProvider{[](Ref&) { return 42; },
//                                             {.name = "answerProvider", .autoDispose = true}};
struct ProviderOptions {
    // Shown in errors and traces; the declaration's variable name by convention.
    const char* name = nullptr;
    // Dropped as soon as nothing watches or listens to it, rebuilt on next use.
    // Otherwise the value is kept for the life of the container.
    bool autoDispose = false;
};

// What every provider kind has in common. A provider is an immutable global
// declaration; its identity (the key of its value in a container) is its address.
class ProviderBase : public std::enable_shared_from_this<ProviderBase> {
public:
    explicit ProviderBase(ProviderOptions options) : options_(options) {}
    virtual ~ProviderBase() = default;
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;

    std::string name() const;
    bool isAutoDispose() const { return options_.autoDispose; }
    const ProviderBase& providerBase() const { return *this; }

    // A fresh, unbuilt element holding this provider's value in `container`.
    virtual std::shared_ptr<detail::Element> createElement(Container& container) const = 0;

private:
    ProviderOptions options_;
};

}  // namespace vorelune::di
