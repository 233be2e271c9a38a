#pragma once

#include <stdexcept>
#include <string>

namespace vorelune::di {

// A provider that (directly or through others) watches or reads itself while it
// is being built. The message lists the chain, e.g. "a -> b -> a".
class CircularDependencyError : public std::logic_error {
public:
    explicit CircularDependencyError(const std::string& chain)
        : std::logic_error("circular dependency between providers: " + chain) {}
};

// The container was disposed: nothing can be read from it any more.
class ContainerDisposedError : public std::logic_error {
public:
    ContainerDisposedError() : std::logic_error("the provider container has been disposed") {}
};

// A Ref whose provider was disposed or rebuilt since: it belongs to a stale
// build (typically a coroutine that resumed late) and must not touch the graph.
class ProviderDisposedError : public std::logic_error {
public:
    explicit ProviderDisposedError(const std::string& provider)
        : std::logic_error("provider " + provider + " was disposed or rebuilt; its ref is stale") {}
};

}  // namespace vorelune::di
