/*
 * Checks the basic rules for computed values: they are built on first use, cached per container,
 * rebuilt when something they watch changes, and disposed with their callbacks. Most of the small
 * dependency graphs here start at sourceProvider, which begins at 1 and is changed through the
 * fixture's setSource(). Factories write to the shared events() log, so the tests can check the
 * order and number of builds as well as the results. Failures, circular dependencies, overrides
 * and use after disposal are covered too. The log, the counter and the override flag are globals
 * that the fixture resets before each test.
 */
#include "core/di/provider.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/di/container.h"
#include "core/di/errors.h"
#include "core/di/state_provider.h"
#include "recorder.h"

using namespace vorelune::di;
using vorelune::di::test::events;
using vorelune::di::test::Recorder;
using Events = std::vector<std::string>;

namespace {

// Needs an exact match after "build ", so it cannot count doubledProvider, whose log lines end
// with the source value.
int builds(const std::string& name) {
    return static_cast<int>(std::count(events().begin(), events().end(), "build " + name));
}

const StateProvider<int> sourceProvider{[](Ref&) { return 1; }, {.name = "sourceProvider"}};

const Provider<int> doubledProvider{
    [](Ref& ref) {
        const int source = ref.watch(sourceProvider);
        events().push_back("build doubled " + std::to_string(source));
        // Captures the value by copy, because the callback runs after the factory has returned.
        // The log can then name the build that was disposed.
        ref.onDispose(
            [source] { events().push_back("dispose doubled " + std::to_string(source)); });
        return source * 2;
    },
    {.name = "doubledProvider"}};

// Uses read(), so it keeps the 10 from its first build however the source changes later.
const Provider<int> readOnceProvider{[](Ref& ref) {
                                         events().push_back("build readOnce");
                                         return ref.read(sourceProvider) * 10;
                                     },
                                     {.name = "readOnceProvider"}};

// Same parity for 1 and 3: equal rebuilt values must not reach dependents.
const Provider<int> parityProvider{[](Ref& ref) {
                                       events().push_back("build parity");
                                       return ref.watch(sourceProvider) % 2;
                                   },
                                   {.name = "parityProvider"}};
const Provider<std::string> parityTextProvider{[](Ref& ref) {
                                                   events().push_back("build parityText");
                                                   // The number serves as a condition: 1 gives "odd"
                                                   // and 0 gives "even".
                                                   return ref.watch(parityProvider) ? "odd"
                                                                                    : "even";
                                               },
                                               {.name = "parityTextProvider"}};

// Has no equality operator, so a rebuilt value cannot be recognised as unchanged.
struct NoEquality {
    int parity;
};
const Provider<NoEquality> parityNoEqProvider{
    [](Ref& ref) { return NoEquality{ref.watch(sourceProvider) % 2}; },
    {.name = "parityNoEqProvider"}};

// Shared by counterProvider and selfRefreshingProvider and by all containers, so a second
// container does not start again at 1.
int counter = 0;
const Provider<int> counterProvider{
    [](Ref& ref) {
        events().push_back("build counter");
        ref.onDispose([] { events().push_back("dispose counter"); });
        return ++counter;
    },
    {.name = "counterProvider"}};

const Provider<int> failingWhenNegativeProvider{[](Ref& ref) {
                                                    // Watched before the throw, so a later change of the
                                                    // source can trigger a new build and end the error.
                                                    const int v = ref.watch(sourceProvider);
                                                    if (v < 0) {
                                                        throw std::runtime_error("negative");
                                                    }
                                                    return v;
                                                },
                                                {.name = "failingWhenNegativeProvider"}};
// The watch rethrows the error of the provider above, so the addition is never reached and this
// provider fails as well.
const Provider<int> plusOneProvider{
    [](Ref& ref) { return ref.watch(failingWhenNegativeProvider) + 1; },
    {.name = "plusOneProvider"}};

// Diamond: total watches both branches of the same source.
const Provider<int> leftProvider{[](Ref& ref) { return ref.watch(sourceProvider) + 1; },
                                 {.name = "leftProvider"}};
const Provider<int> rightProvider{[](Ref& ref) { return ref.watch(sourceProvider) * 100; },
                                  {.name = "rightProvider"}};
// With a source of 1 this is (1 + 1) + (1 * 100) = 102.
const Provider<int> totalProvider{[](Ref& ref) {
                                      events().push_back("build total");
                                      return ref.watch(leftProvider) + ref.watch(rightProvider);
                                  },
                                  {.name = "totalProvider"}};

bool overriddenFactoryRan = false;
// The return type is spelled out because a body that only throws would make the lambda return
// void, which does not convert to a string.
const Provider<std::string> serverUrlProvider{[](Ref&) -> std::string {
                                                  overriddenFactoryRan = true;
                                                  throw std::logic_error("must be overridden");
                                              },
                                              {.name = "serverUrlProvider"}};
const Provider<std::string> endpointProvider{
    [](Ref& ref) { return ref.watch(serverUrlProvider) + "/api"; }, {.name = "endpointProvider"}};

// Records changes of the source without being rebuilt by them.
const Provider<int> auditProvider{
    [](Ref& ref) {
        events().push_back("build audit");
        // Dereferences the previous value without a check, which relies on the source already
        // having a value when it changes.
        ref.listen(sourceProvider, [](const auto& prev, int next) {
            events().push_back("source " + std::to_string(*prev) + " -> " + std::to_string(next));
        });
        // Gives the test a way to rebuild this provider without touching the source.
        ref.watch(counterProvider);
        return 0;
    },
    {.name = "auditProvider"}};

// A callback that may outlive its build guards the Ref with alive().
std::function<void()> refreshLater;
// Keeps the token of the first build so the test can see it change from alive to stale. The
// fixture does not reset it.
Alive firstBuildAlive;
const Provider<int> selfRefreshingProvider{
    [](Ref& ref) {
        // Holds the Ref by reference but the token by copy, so the token can still be checked once
        // the build has ended. Each build overwrites this variable.
        refreshLater = [&ref, alive = ref.alive()] {
            if (alive) {
                ref.invalidateSelf();
            }
        };
        // True only for the first build after the fixture has set the counter to 0.
        if (counter == 0) {
            firstBuildAlive = ref.alive();
        }
        ref.onDispose([] { events().push_back("disposed"); });
        return ++counter;
    },
    {.name = "selfRefreshingProvider"}};

}  // namespace

// Circular declarations need external linkage to be referenced before definition.
extern const Provider<int> cycleBProvider;
// The lambda mentions cycleBProvider but uses it only when run, so it does not matter that the
// other object is initialised later.
const Provider<int> cycleAProvider{[](Ref& ref) { return ref.watch(cycleBProvider) + 1; },
                                   {.name = "cycleAProvider"}};
const Provider<int> cycleBProvider{[](Ref& ref) { return ref.watch(cycleAProvider) + 1; },
                                   {.name = "cycleBProvider"}};
extern const Provider<int> selfProvider;
// Reaches itself through read() instead of watch(), so the cycle check must cover both.
const Provider<int> selfProvider{[](Ref& ref) { return ref.read(selfProvider); },
                                 {.name = "selfProvider"}};

class ProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        events().clear();
        counter = 0;
        overriddenFactoryRan = false;
    }
    // Goes through the controller. Listened providers have been rebuilt and their listeners called
    // by the time this returns, so tests can check results on the next line.
    void setSource(Container& c, int value) { c.read(sourceProvider.notifier()).setState(value); }
};

TEST_F(ProviderTest, BuildsLazilyOnceAndCaches) {
    Container c;
    // Creating a container builds nothing.
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(c.read(counterProvider), 1);
    EXPECT_EQ(c.read(counterProvider), 1);
    EXPECT_EQ(builds("counter"), 1);

    Container other;  // each container owns its own value
    // The factory ran again for this container; a shared cache would have returned 1.
    EXPECT_EQ(other.read(counterProvider), 2);
}

TEST_F(ProviderTest, WatchRebuildsAfterOldDisposeCallbacksAndListenerSeesPreviousAndNext) {
    Container c;
    Recorder<int> rec;
    Subscription sub = c.listen(doubledProvider, rec.callback());
    setSource(c, 5);

    // The old build's callback runs before the new factory does, so a resource can be released
    // before it is acquired again.
    EXPECT_EQ(events(), (Events{"build doubled 1", "dispose doubled 1", "build doubled 5"}));
    // Listening built the value without calling back; only the change is reported, from 1 * 2 to 5
    // * 2.
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].first, 2);
    EXPECT_EQ(rec.calls[0].second, 10);
    EXPECT_EQ(c.read(doubledProvider), 10);
}

TEST_F(ProviderTest, ReadRecordsNoDependency) {
    Container c;
    // The listener matters: without it, a wrongly recorded dependency might not cause a build
    // straight away.
    Subscription sub = c.listen(readOnceProvider, [](auto&, int) {});
    setSource(c, 7);
    EXPECT_EQ(c.read(readOnceProvider), 10);
    EXPECT_EQ(builds("readOnce"), 1);
}

TEST_F(ProviderTest, EqualRebuiltValueDoesNotNotifyDependents) {
    Container c;
    Recorder<int> parity;
    Recorder<std::string> text;
    Subscription s1 = c.listen(parityProvider, parity.callback());
    Subscription s2 = c.listen(parityTextProvider, text.callback());

    setSource(c, 3);  // parity rebuilt, still 1
    EXPECT_EQ(builds("parity"), 2);
    // The dependent is not even rebuilt, because its input came out equal.
    EXPECT_EQ(builds("parityText"), 1);
    EXPECT_TRUE(parity.calls.empty());

    setSource(c, 4);  // parity 1 -> 0
    EXPECT_EQ(builds("parityText"), 2);
    ASSERT_EQ(parity.calls.size(), 1u);
    EXPECT_EQ(parity.calls[0].first, 1);
    EXPECT_EQ(parity.calls[0].second, 0);
    ASSERT_EQ(text.calls.size(), 1u);
    EXPECT_EQ(text.calls[0].second, "even");
}

TEST_F(ProviderTest, TypeWithoutEqualityAlwaysNotifies) {
    Container c;
    int calls = 0;
    Subscription sub = c.listen(parityNoEqProvider, [&](auto&, const NoEquality&) { ++calls; });
    setSource(c, 3);
    setSource(c, 5);
    // The parity is 1 for 1, 3 and 5, yet both changes are reported.
    EXPECT_EQ(calls, 2);
}

TEST_F(ProviderTest, DiamondRebuildsDependentOnceWithConsistentInputs) {
    Container c;
    Recorder<int> rec;
    Subscription sub = c.listen(totalProvider, rec.callback());
    setSource(c, 2);
    // One build from listen() and one for the change, although both branches changed.
    EXPECT_EQ(builds("total"), 2);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].first, 102);
    // Comes from 3 + 200. A build that saw only the left branch updated would have given 103.
    EXPECT_EQ(rec.calls[0].second, 203);
}

TEST_F(ProviderTest, InvalidateWatchedRebuildsAtOnce) {
    Container c;
    Recorder<int> rec;
    Subscription sub = c.listen(counterProvider, rec.callback());
    c.invalidate(counterProvider);
    // The second build happens without a read, because the provider has a listener.
    EXPECT_EQ(events(), (Events{"build counter", "dispose counter", "build counter"}));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].first, 1);
    EXPECT_EQ(rec.calls[0].second, 2);
}

TEST_F(ProviderTest, InvalidateUnwatchedDisposesNowAndRebuildsOnNextUse) {
    Container c;
    EXPECT_EQ(c.read(counterProvider), 1);
    c.invalidate(counterProvider);
    // Nobody listens, so the value is disposed at once but not built again until the next read.
    EXPECT_EQ(events(), (Events{"build counter", "dispose counter"}));
    EXPECT_EQ(c.read(counterProvider), 2);
    // Discards the current value and returns the newly built one in a single call.
    EXPECT_EQ(c.refresh(counterProvider), 3);
    c.invalidate(doubledProvider);  // never built: nothing to do
    EXPECT_FALSE(c.exists(doubledProvider));
}

TEST_F(ProviderTest, FactoryErrorIsRethrownByReadAndWatchUntilRebuilt) {
    Container c;
    std::vector<std::string> errors;
    Recorder<int> rec;
    ListenOptions options;
    // The error arrives as an exception_ptr, and rethrowing it is the way to get at its message.
    options.onError = [&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::runtime_error& err) {
            errors.push_back(err.what());
        }
    };
    Subscription sub = c.listen(plusOneProvider, rec.callback(), options);

    setSource(c, -1);
    EXPECT_THROW(c.read(failingWhenNegativeProvider), std::runtime_error);
    EXPECT_THROW(c.read(plusOneProvider), std::runtime_error);  // through watch
    // Reported to the listener once; the two failed reads add nothing.
    EXPECT_EQ(errors, (Events{"negative"}));

    setSource(c, 4);
    EXPECT_EQ(c.read(plusOneProvider), 5);
    ASSERT_EQ(rec.calls.size(), 1u);
    // The value 2 from before the error is not offered as the previous one.
    EXPECT_FALSE(rec.calls[0].first.has_value());  // there was no value before
    EXPECT_EQ(rec.calls[0].second, 5);
}

TEST_F(ProviderTest, CircularDependencyIsReportedNotOverflowed) {
    Container c;
    // Written as try and catch because the message is checked as well as the type.
    try {
        c.read(cycleAProvider);
        // Fails the test and leaves it if the read returns normally.
        FAIL() << "expected CircularDependencyError";
    } catch (const CircularDependencyError& e) {
        // The message must name the whole path, ending with the provider it started from.
        EXPECT_NE(std::string(e.what()).find("cycleAProvider -> cycleBProvider -> cycleAProvider"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_THROW(c.read(selfProvider), CircularDependencyError);
    // A failed build must not leave marks behind that would break later reads.
    EXPECT_EQ(c.read(counterProvider), 1);  // the container stays usable
}

TEST_F(ProviderTest, OverrideNeverRunsTheFactoryAndDependentsSeeTheValue) {
    Container c({overrideWithValue(serverUrlProvider, std::string("https://x.test"))});
    EXPECT_EQ(c.read(endpointProvider), "https://x.test/api");
    // The real factory would have set this flag before throwing.
    EXPECT_FALSE(overriddenFactoryRan);

    Container replaced({overrideWith(counterProvider, [](Ref&) { return 100; })});
    EXPECT_EQ(replaced.read(counterProvider), 100);
    EXPECT_EQ(builds("counter"), 0);

    Container plain;
    // With no override, the factory's error travels through the watch to the reader.
    EXPECT_THROW(plain.read(endpointProvider), std::logic_error);
    EXPECT_TRUE(overriddenFactoryRan);
}

TEST_F(ProviderTest, DisposingTheContainerRunsDisposeCallbacksDependentsFirst) {
    // Declared outside the block so that it outlives the container.
    Subscription outlives;
    {
        Container c;
        c.read(doubledProvider);
        c.read(counterProvider);
        outlives = c.listen(doubledProvider, [](auto&, int) {});
        // Removes the build lines, leaving only what the container's destruction logs.
        events().clear();
    }
    // These two do not depend on each other; the one built later is disposed first.
    EXPECT_EQ(events(), (Events{"dispose counter", "dispose doubled 1"}));
    EXPECT_FALSE(outlives.isActive());
    outlives.close();  // the container is gone: must not touch it
}

TEST_F(ProviderTest, DisposedContainerRefusesUse) {
    Container c;
    c.read(counterProvider);
    // The object is still in scope, so the calls below reach a container that exists but has been
    // shut down.
    c.dispose();
    EXPECT_TRUE(c.isDisposed());
    EXPECT_THROW(c.read(counterProvider), ContainerDisposedError);
    // The cast discards the returned Subscription, as only the throw matters.
    EXPECT_THROW((void)c.listen(counterProvider, [](auto&, int) {}), ContainerDisposedError);
    EXPECT_THROW(c.invalidate(counterProvider), ContainerDisposedError);
}

TEST_F(ProviderTest, ThrowingListenerDoesNotStopOthers) {
    Container c;
    int second = 0;
    // Registered first, so its exception comes before the other listener has been called.
    Subscription a = c.listen(doubledProvider, [](auto&, int) { throw std::runtime_error("x"); });
    Subscription b = c.listen(doubledProvider, [&](auto&, int) { ++second; });
    // Returns normally: the listener's exception does not reach whoever changed the source.
    setSource(c, 2);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(c.read(doubledProvider), 4);
}

TEST_F(ProviderTest, FireImmediatelyAndCloseStopCallbacks) {
    Container c;
    Recorder<int> rec;
    Subscription sub = c.listen(doubledProvider, rec.callback(), {.fireImmediately = true});
    ASSERT_EQ(rec.calls.size(), 1u);
    // The immediate call reports the current value, with no previous one.
    EXPECT_FALSE(rec.calls[0].first.has_value());
    EXPECT_EQ(rec.calls[0].second, 2);
    sub.close();
    EXPECT_FALSE(sub.isActive());
    setSource(c, 3);
    // Still only the immediate call; the change after close() is not delivered.
    EXPECT_EQ(rec.calls.size(), 1u);
}

TEST_F(ProviderTest, RefListenCallsBackWithoutRebuildingAndEndsWithTheBuild) {
    Container c;
    Subscription sub = c.listen(auditProvider, [](auto&, int) {});
    setSource(c, 2);
    // The source change is logged without a second "build audit" line.
    EXPECT_EQ(events(), (Events{"build audit", "build counter", "source 1 -> 2"}));

    c.invalidate(counterProvider);  // rebuilds the auditor: its old listener goes
    events().clear();
    setSource(c, 3);
    // Exactly one line: if the first build's listener had survived, the change would be logged
    // twice.
    EXPECT_EQ(events(), (Events{"source 2 -> 3"}));
}

TEST_F(ProviderTest, InvalidateSelfRebuildsAndTheOldRefGoesStale) {
    Container c;
    Recorder<int> rec;
    Subscription sub = c.listen(selfRefreshingProvider, rec.callback());
    // Copied now, because the rebuild puts the second build's callback in refreshLater.
    auto fromFirstBuild = refreshLater;
    EXPECT_TRUE(firstBuildAlive);
    fromFirstBuild();
    // The token was still alive, so the call invalidated the provider, and the rebuild raised the
    // counter to 2.
    EXPECT_EQ(c.read(selfRefreshingProvider), 2);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].second, 2);
    EXPECT_EQ(events(), Events{"disposed"});

    // The first build is over: its Ref is stale and its callback does nothing.
    EXPECT_FALSE(firstBuildAlive);
    fromFirstBuild();
    EXPECT_EQ(c.read(selfRefreshingProvider), 2);
    // This callback belongs to the second build, which is still current, so it does cause a
    // rebuild.
    refreshLater();
    EXPECT_EQ(c.read(selfRefreshingProvider), 3);
}
