#pragma once

#include <QHashFunctions>
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/di/provider_base.h"

namespace vorelune::di {

namespace detail {

template <class F, class Arg>
struct AppendArg;

// A family factory takes the provider's factory arguments plus the key, by
// value, so that a coroutine factory owns its copy of the key.
template <class R, class... A, class Arg>
struct AppendArg<std::function<R(A...)>, Arg> {
    using Type = std::function<R(A..., Arg)>;
    static std::function<R(A...)> bind(Type factory, Arg arg) {
        return [factory = std::move(factory), arg = std::move(arg)](A... args) {
            return factory(std::forward<A>(args)..., arg);
        };
    }
};

template <class A>
concept StdHashable = requires(const A& a) {
    { std::hash<A>{}(a) } -> std::convertible_to<std::size_t>;
};
// The storage of a key type must be chosen alike in every file that uses the
// family, so std::hash of a key type has to be declared wherever the type is:
// Qt declares std::hash<QString> apart from QString, hence the include above.
static_assert(StdHashable<QString> && StdHashable<QByteArray>);

// Keys compared with ==, hashed when std::hash knows the type.
template <class Key, class V>
class KeyMap {
public:
    V* find(const Key& key) {
        if constexpr (StdHashable<Key>) {
            auto it = map_.find(key);
            return it == map_.end() ? nullptr : &it->second;
        } else {
            for (auto& [k, v] : map_) {
                if (k == key) {
                    return &v;
                }
            }
            return nullptr;
        }
    }
    void set(const Key& key, V value) {
        if (V* existing = find(key)) {
            *existing = std::move(value);
        } else {
            map_.emplace_back_or_insert(key, std::move(value));
        }
    }
    void erase(const Key& key) {
        if constexpr (StdHashable<Key>) {
            map_.erase(key);
        } else {
            for (auto it = map_.begin(); it != map_.end(); ++it) {
                if (it->first == key) {
                    map_.erase(it);
                    return;
                }
            }
        }
    }
    std::size_t size() const { return map_.size(); }

private:
    struct Hashed : std::unordered_map<Key, V> {
        void emplace_back_or_insert(const Key& k, V v) { this->emplace(k, std::move(v)); }
    };
    struct Listed : std::vector<std::pair<Key, V>> {
        void emplace_back_or_insert(const Key& k, V v) { this->emplace_back(k, std::move(v)); }
    };
    std::conditional_t<StdHashable<Key>, Hashed, Listed> map_;
};

}  // namespace detail

// One member of a family: usable wherever a provider is (watch, read, listen,
// invalidate, overrides, notifier()).
template <class P>
class FamilyMember {
public:
    using ProviderType = P;
    using Value = typename P::Value;
    using ListenValue = typename P::ListenValue;

    explicit FamilyMember(std::shared_ptr<const P> provider) : provider_(std::move(provider)) {}

    const P& provider() const { return *provider_; }
    const ProviderBase& providerBase() const { return *provider_; }
    static Value valueOf(detail::Element& element) { return P::valueOf(element); }
    auto notifier() const requires requires(const P& p) { p.notifier(); }
    { return provider_->notifier(); }

    friend bool operator==(const FamilyMember& a, const FamilyMember& b) {
        return a.provider_ == b.provider_;
    }

private:
    std::shared_ptr<const P> provider_;
};

// One provider of kind P per key: equal keys (==) give the same provider, so
// the same cached value; different keys have their own.
//
//   inline const Family<FutureProvider<Album>, QString> albumProvider{
//       [](Ref& ref, QString id) -> QCoro::Task<Album> {
//           co_return co_await ref.watch(catalogRepositoryProvider)->album(id);
//       },
//       {.name = "albumProvider", .autoDispose = true}};
//   ref.watch(albumProvider(id));
//
// The factory is P's factory with the key appended. A member exists while a
// container holds its value (or someone holds the member); an auto-dispose
// family forgets a key as soon as its value is dropped.
template <class P, class Arg>
class Family {
public:
    using Factory = typename detail::AppendArg<typename P::Factory, Arg>::Type;

    Family(Factory factory, ProviderOptions options = {})
        : registry_(std::make_shared<Registry>(std::move(factory), options)) {}

    FamilyMember<P> operator()(Arg arg) const {
        if (auto* existing = registry_->members.find(arg)) {
            if (auto member = existing->lock()) {
                return FamilyMember<P>(std::move(member));
            }
        }
        std::weak_ptr<Registry> registry = registry_;
        auto factory = detail::AppendArg<typename P::Factory, Arg>::bind(registry_->factory, arg);
        std::shared_ptr<P> member(new P(std::move(factory), registry_->options),
                                  [registry, arg](P* provider) {
                                      if (auto r = registry.lock()) {
                                          auto* entry = r->members.find(arg);
                                          if (entry && entry->expired()) {
                                              r->members.erase(arg);
                                          }
                                      }
                                      delete provider;
                                  });
        registry_->members.set(arg, member);
        return FamilyMember<P>(std::move(member));
    }

    // Keys that currently have a member.
    std::size_t liveMembers() const { return registry_->members.size(); }

private:
    struct Registry {
        Registry(Factory f, ProviderOptions o) : factory(std::move(f)), options(o) {}
        Factory factory;
        ProviderOptions options;
        detail::KeyMap<Arg, std::weak_ptr<const P>> members;
    };
    std::shared_ptr<Registry> registry_;
};

}  // namespace vorelune::di
