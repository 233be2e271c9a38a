/*
 * Exercises providers whose value is computed by a coroutine, on a virtual clock, so that a wait
 * ends exactly when a test advances time. Listening or reading starts a build, invalidating calls
 * for a new one, and the outcome is read as an AsyncValue. The scripted provider takes delay and
 * result from a shared queue, and events() collects what coroutines do after their provider is
 * gone; the fixture empties both before each test. The last part covers a notifier whose own
 * method changes its state between builds.
 */
#include "core/di/future_provider.h"

#include <gtest/gtest.h>

#include <QString>
#include <deque>
#include <stdexcept>

#include "core/di/async_notifier_provider.h"
#include "core/di/container.h"
#include "core/di/errors.h"
#include "core/di/family.h"
#include "core/di/provider.h"
#include "core/di/state_provider.h"
#include "core/utils/clock.h"
#include "recorder.h"
#include "support/async.h"

using namespace vorelune::di;
using namespace std::chrono_literals;
using vorelune::Clock;
using vorelune::VirtualClock;
using vorelune::di::test::events;
using vorelune::di::test::Recorder;
using Events = std::vector<std::string>;
using Text = AsyncValue<QString>;

namespace {

// Has no usable default, so a container that runs one of the timed providers must override it.
const Provider<Clock*> clockProvider{
    [](Ref&) -> Clock* { throw std::logic_error("clockProvider must be overridden"); },
    {.name = "clockProvider"}};

// Each build takes the next step: wait, then succeed with the text or fail with it.
struct Step {
    int delayMs;
    QString text;
    bool fail = false;
};
// Must hold a step for each build a test causes, since the provider takes the front without
// checking for an empty queue.
std::deque<Step> script;

const FutureProvider<QString> scriptedProvider{
    [](Ref& ref) -> QCoro::Task<QString> {
        Clock* clock = ref.read(clockProvider);
        // Copied and removed before the wait, so a build that is replaced while waiting has
        // already used its step and the next build gets the following one.
        const Step step = script.front();
        script.pop_front();
        co_await clock->sleep(std::chrono::milliseconds(step.delayMs));
        if (step.fail) {
            throw std::runtime_error(step.text.toStdString());
        }
        co_return step.text;
    },
    {.name = "scriptedProvider"}};

const StateProvider<QString> queryProvider{[](Ref&) { return QStringLiteral("q1"); },
                                           {.name = "queryProvider"}};
const FutureProvider<QString> resultsProvider{[](Ref& ref) -> QCoro::Task<QString> {
                                                  // Watched, so a new query replaces this build; the
                                                  // clock below is only read and causes no rebuild.
                                                  const QString query = ref.watch(queryProvider);
                                                  co_await ref.read(clockProvider)->sleep(100ms);
                                                  co_return query + " results";
                                              },
                                              {.name = "resultsProvider"}};

// Uses its Ref after waiting, when the provider may be gone.
const FutureProvider<int> lateReaderProvider{
    [](Ref& ref) -> QCoro::Task<int> {
        co_await ref.read(clockProvider)->sleep(100ms);
        events().push_back(ref.mounted() ? "resumed mounted" : "resumed stale");
        try {
            // A stale Ref throws here instead of reaching into a provider or container that is
            // gone.
            ref.read(queryProvider);
        } catch (const ProviderDisposedError&) {
            events().push_back("stale ref refused");
        }
        ref.onDispose([] { events().push_back("cleanup"); });  // runs at once when stale
        co_return 1;
    },
    {.name = "lateReaderProvider", .autoDispose = true}};

const FutureProvider<QString> albumsProvider{[](Ref& ref) -> QCoro::Task<QString> {
                                                 co_await ref.read(clockProvider)->sleep(100ms);
                                                 co_return QStringLiteral("albums");
                                             },
                                             {.name = "albumsProvider", .autoDispose = true}};
// Waits for another provider's result inside its own computation.
const FutureProvider<QString> firstAlbumProvider{
    [](Ref& ref) -> QCoro::Task<QString> {
        // Watching the future does two things: a rebuild of the inner provider rebuilds this one,
        // and an inner failure is thrown at this point and becomes this provider's own error.
        const QString albums = co_await ref.watch(scriptedProvider.future());
        co_return albums + " #1";
    },
    {.name = "firstAlbumProvider"}};

const FutureProvider<int> immediateProvider{[](Ref&) -> QCoro::Task<int> { co_return 5; },
                                            {.name = "immediateProvider"}};

// The id is also the delay in milliseconds, so member 10 is done at 10 ms and member 20 at 20 ms.
const Family<FutureProvider<QString>, int> trackProvider{
    [](Ref& ref, int id) -> QCoro::Task<QString> {
        co_await ref.read(clockProvider)->sleep(std::chrono::milliseconds(id));
        co_return QStringLiteral("track %1").arg(id);
    },
    {.name = "trackProvider", .autoDispose = true}};

// How a view would render the value: loading, error text or data.
QString render(const Text& value) {
    return value.when([] { return QStringLiteral("loading"); },
                      [&](std::exception_ptr, const QString&) {
                          return QStringLiteral("error:") + value.errorMessage();
                      },
                      [](const QString& data) { return QStringLiteral("data:") + data; });
}

}  // namespace

class FutureProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        events().clear();
        script.clear();
    }
    // Declared before the container, which holds a pointer to it, and therefore destroyed after
    // it.
    VirtualClock clock{0};
    Container c{{overrideWithValue(clockProvider, static_cast<Clock*>(&clock))}};
};

TEST_F(FutureProviderTest, LoadingThenData) {
    // Filled before listen(), because listening starts the first build.
    script = {{100, "hello"}};
    Recorder<Text> rec;
    Subscription sub = c.listen(scriptedProvider, rec.callback());
    EXPECT_TRUE(c.read(scriptedProvider).isLoading());
    EXPECT_FALSE(c.read(scriptedProvider).hasValue());
    clock.advance(99ms);
    // At 99 of 100 ms the listener has heard nothing: the loading state it began with is not
    // reported as a change.
    EXPECT_TRUE(rec.calls.empty());
    clock.advance(1ms);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_TRUE(rec.calls[0].first->isLoading());
    EXPECT_EQ(render(rec.calls[0].second), "data:hello");
    EXPECT_EQ(c.read(scriptedProvider).requireValue(), "hello");
}

TEST_F(FutureProviderTest, FailureBecomesAnErrorValueWithTrace) {
    script = {{50, "boom", true}};
    Subscription sub = c.listen(scriptedProvider, [](auto&, auto&) {});
    clock.advance(50ms);
    const Text value = c.read(scriptedProvider);
    EXPECT_TRUE(value.isError());
    EXPECT_EQ(value.errorMessage(), "boom");
    EXPECT_TRUE(value.stackTrace().contains("scriptedProvider"))
        << value.stackTrace().toStdString();
    EXPECT_THROW(value.requireValue(), std::runtime_error);
}

TEST_F(FutureProviderTest, RefreshKeepsPreviousDataOrErrorOnScreenUntilTheNewResult) {
    // One step for the build that listening starts and one for each of the three invalidations.
    script = {{10, "v1"}, {10, "e1", true}, {10, "e2", true}, {10, "v2"}};
    QStringList shown;
    Subscription sub =
        c.listen(scriptedProvider, [&](auto&, const Text& next) { shown << render(next); });
    clock.advance(10ms);
    for (int i = 0; i < 3; ++i) {
        c.invalidate(scriptedProvider);  // a retry button
        EXPECT_TRUE(c.read(scriptedProvider).isRefreshing());
        clock.advance(10ms);
    }
    // Each refresh reports twice, first its start, still drawn with the old content, then its
    // result. That gives v1 for the first load, then v1 and e1, e1 and e2, e2 and v2: seven
    // entries.
    EXPECT_EQ(shown, (QStringList{"data:v1", "data:v1", "error:e1", "error:e1", "error:e2",
                                  "error:e2", "data:v2"}));
    // The error kept the data it replaced.
    script = {{10, "e3", true}};
    c.invalidate(scriptedProvider);
    clock.advance(10ms);
    const Text value = c.read(scriptedProvider);
    ASSERT_NE(value.valueOrNull(), nullptr);
    EXPECT_EQ(*value.valueOrNull(), "v2");
}

TEST_F(FutureProviderTest, ReloadAfterAWatchedInputChangedShowsLoading) {
    Subscription sub = c.listen(resultsProvider, [](auto&, auto&) {});
    clock.advance(100ms);
    c.read(queryProvider.notifier()).setState(QStringLiteral("q2"));
    // The input changed, so this is a reload: the view shows loading, yet the result for q1 can
    // still be read from the value.
    const Text reloading = c.read(resultsProvider);
    EXPECT_TRUE(reloading.isReloading());
    EXPECT_FALSE(reloading.isRefreshing());
    EXPECT_EQ(render(reloading), "loading");
    EXPECT_EQ(*reloading.valueOrNull(), "q1 results");
    clock.advance(100ms);
    EXPECT_EQ(render(c.read(resultsProvider)), "data:q2 results");
}

TEST_F(FutureProviderTest, StaleCompletionAfterInvalidateIsIgnored) {
    script = {{1000, "slow"}, {100, "fast"}};
    QStringList shown;
    Subscription sub =
        c.listen(scriptedProvider, [&](auto&, const Text& next) { shown << render(next); });
    // The first build has already taken the slow step, so this rebuild gets the fast one.
    c.invalidate(scriptedProvider);
    clock.advance(100ms);
    // Time is now 1100 ms, past the 1000 ms of the slow build. Its result must not replace the
    // newer one.
    clock.advance(1s);
    EXPECT_EQ(shown, (QStringList{"loading", "data:fast"}));
    EXPECT_EQ(c.read(scriptedProvider).requireValue(), "fast");

    // Same without anyone listening: the rebuild happens on the next read.
    sub.close();
    script = {{1000, "old"}, {100, "new"}};
    c.invalidate(scriptedProvider);
    // Nobody listens, so only a read starts a build. Without this one the two invalidations would
    // lead to a single build, which would take the old step.
    c.read(scriptedProvider);
    c.invalidate(scriptedProvider);
    c.read(scriptedProvider);
    clock.advance(2s);
    EXPECT_EQ(c.read(scriptedProvider).requireValue(), "new");
}

TEST_F(FutureProviderTest, TaskOutlivingItsProviderOrContainerTouchesNothing) {
    {
        // Closed again at the end of the block, which disposes the provider while its coroutine is
        // still in its 100 ms sleep.
        Subscription sub = c.listen(lateReaderProvider, [](auto&, auto&) {});
    }
    EXPECT_FALSE(c.exists(lateReaderProvider));
    clock.advance(100ms);
    EXPECT_EQ(events(), (Events{"resumed stale", "stale ref refused", "cleanup"}));

    events().clear();
    {
        Container shortLived({overrideWithValue(clockProvider, static_cast<Clock*>(&clock))});
        Subscription sub = shortLived.listen(lateReaderProvider, [](auto&, auto&) {});
        Subscription member = shortLived.listen(trackProvider(30), [](auto&, auto&) {});
    }
    // The sleeps belong to the outer clock, which is still there, so the coroutines resume with
    // their container gone.
    clock.advance(100ms);
    EXPECT_EQ(events(), (Events{"resumed stale", "stale ref refused", "cleanup"}));
    // The family must not keep an entry for a member whose container no longer exists.
    EXPECT_EQ(trackProvider.liveMembers(), 0u);
}

TEST_F(FutureProviderTest, FamilyMembersLoadIndependently) {
    Subscription a = c.listen(trackProvider(10), [](auto&, auto&) {});
    Subscription b = c.listen(trackProvider(20), [](auto&, auto&) {});
    clock.advance(10ms);
    EXPECT_EQ(render(c.read(trackProvider(10))), "data:track 10");
    EXPECT_TRUE(c.read(trackProvider(20)).isLoading());
    clock.advance(10ms);
    EXPECT_EQ(render(c.read(trackProvider(20))), "data:track 20");
}

TEST_F(FutureProviderTest, FactoryThatDoesNotSuspendGivesDataAtOnce) {
    EXPECT_EQ(c.read(immediateProvider).requireValue(), 5);
}

TEST_F(FutureProviderTest, OverrideWithAFixedAsyncValue) {
    // With fixed values the factories do not run, so this container needs neither a clock nor a
    // script.
    Container fixed({overrideWithValue(scriptedProvider, Text::data("fixed")),
                     overrideWithValue(resultsProvider, Text::error(std::make_exception_ptr(
                                                            std::runtime_error("offline"))))});
    EXPECT_EQ(render(fixed.read(scriptedProvider)), "data:fixed");
    EXPECT_EQ(render(fixed.read(resultsProvider)), "error:offline");
    EXPECT_TRUE(script.empty());
}

TEST_F(FutureProviderTest, AwaitingTheFutureKeepsTheProviderUntilItsResult) {
    // The pending task is the provider's only user; without counting it as one, auto-dispose would
    // drop the computation.
    QCoro::Task<QString> pending = c.read(albumsProvider.future());
    QCoreApplication::processEvents();  // nobody listens, yet it must not be dropped
    EXPECT_TRUE(c.exists(albumsProvider));
    clock.advance(100ms);
    ASSERT_TRUE(pending.isReady());
    EXPECT_EQ(vorelune::test::await(std::move(pending)), "albums");
    EXPECT_FALSE(c.exists(albumsProvider));  // the waiter was its only user

    // Settled values give a ready task; errors are thrown to the awaiter.
    script = {{1, "cached"}};
    // This provider is not auto-disposed, so its result stays without a listener and the later
    // future is ready from the start.
    c.read(scriptedProvider);
    clock.advance(1ms);
    EXPECT_EQ(vorelune::test::await(c.read(scriptedProvider.future())), "cached");
    script = {{1, "gone", true}};
    c.invalidate(scriptedProvider);
    // Invalidating alone starts nothing when nobody listens; this read begins the failing build,
    // which then ends within the next millisecond.
    c.read(scriptedProvider);
    clock.advance(1ms);
    EXPECT_THROW(vorelune::test::await(c.read(scriptedProvider.future())), std::runtime_error);
}

TEST_F(FutureProviderTest, AsyncProviderCanWaitForAnotherOnesResult) {
    script = {{50, "albums"}, {50, "broken", true}};
    QStringList shown;
    Subscription sub =
        c.listen(firstAlbumProvider, [&](auto&, const Text& next) { shown << render(next); });
    EXPECT_TRUE(c.read(firstAlbumProvider).isLoading());
    clock.advance(50ms);
    EXPECT_EQ(render(c.read(firstAlbumProvider)), "data:albums #1");
    // Only the inner provider is invalidated; the outer one rebuilds because it watches the inner
    // future, and takes over the failure 50 ms later.
    c.invalidate(scriptedProvider);
    clock.advance(50ms);
    EXPECT_EQ(render(c.read(firstAlbumProvider)), "error:broken");
    EXPECT_EQ(shown.last(), "error:broken");
}

TEST_F(FutureProviderTest, WaiterIsToldWhenTheContainerGoesFirst) {
    // Lives outside the block so that it outlasts the container it came from.
    QCoro::Task<QString> pending;
    {
        Container shortLived({overrideWithValue(clockProvider, static_cast<Clock*>(&clock))});
        pending = shortLived.read(albumsProvider.future());
    }
    // Destroying the container settles the waiting task with an error. Otherwise its awaiter would
    // hang, since the result can no longer be delivered.
    ASSERT_TRUE(pending.isReady());
    EXPECT_THROW(vorelune::test::await(std::move(pending)), ContainerDisposedError);
    clock.advance(100ms);  // the orphaned computation ends without effect
}

namespace {

int todoBuilds = 0;

class TodoList : public AsyncNotifier<QStringList> {
public:
    QCoro::Task<QStringList> build() override {
        // Taken before the wait, so a build that gets replaced keeps its own number and the text
        // tells which build delivered the state.
        const int build = ++todoBuilds;
        co_await ref().read(clockProvider)->sleep(100ms);
        co_return QStringList{QStringLiteral("build %1").arg(build)};
    }

    // Optimistic: shown at once, put back if the (simulated) server refuses.
    QCoro::Task<> add(QString item) {
        // Taken before the wait and kept in the coroutine's own frame, because the notifier may be
        // gone when the method resumes.
        const auto alive = this->alive();
        // Points at the current list, so it is copied into next before setState() replaces the
        // state. It is null without data, and the list then starts empty.
        const QStringList* current = state().valueOrNull();
        // The whole value is kept, not just the list, so a rollback also restores a loading or
        // error state.
        const AsyncValue<QStringList> before = state();
        QStringList next = current ? *current : QStringList{};
        next << item;
        setState(AsyncValue<QStringList>::data(next));
        co_await ref().read(clockProvider)->sleep(50ms);
        // Has to come before any further use of the notifier; past a dispose, only locals and
        // globals may be touched.
        if (!alive) {
            events().push_back("add finished after dispose");
            co_return;
        }
        if (item == QLatin1String("refused")) {
            setState(before);
        }
    }
};

const AsyncNotifierProvider<TodoList> todoProvider{{.name = "todoProvider", .autoDispose = true}};

}  // namespace

class AsyncNotifierTest : public FutureProviderTest {
protected:
    void SetUp() override {
        FutureProviderTest::SetUp();
        // A global shared by the tests, reset so that each one starts with build 1.
        todoBuilds = 0;
    }
    QStringList current() { return c.read(todoProvider).requireValue(); }
};

TEST_F(AsyncNotifierTest, BuildLoadsThenTheControllerSetsItsOwnState) {
    std::vector<AsyncValue<QStringList>> seen;
    Subscription sub =
        c.listen(todoProvider, [&](auto&, const AsyncValue<QStringList>& v) { seen.push_back(v); });
    EXPECT_TRUE(c.read(todoProvider).isLoading());
    clock.advance(100ms);
    EXPECT_EQ(current(), QStringList{"build 1"});

    auto& todo = c.read(todoProvider.notifier());
    // Runs up to its first wait before returning, which is why the new item can be read right
    // away, with no time passed.
    QCoro::Task<> accepted = todo.add(QStringLiteral("milk"));
    EXPECT_EQ(current(), (QStringList{"build 1", "milk"}));
    clock.advance(50ms);
    EXPECT_TRUE(accepted.isReady());

    QCoro::Task<> refused = todo.add(QStringLiteral("refused"));
    EXPECT_EQ(current(), (QStringList{"build 1", "milk", "refused"}));
    clock.advance(50ms);
    EXPECT_EQ(current(), (QStringList{"build 1", "milk"}));
    EXPECT_EQ(seen.size(), 4u);  // data, optimistic, optimistic, rollback
}

TEST_F(AsyncNotifierTest, BuildResultOfAReplacedBuildIsIgnored) {
    Subscription sub = c.listen(todoProvider, [](auto&, auto&) {});
    clock.advance(50ms);
    c.invalidate(todoProvider);  // second build due at 150 ms
    clock.advance(50ms);         // first build ends now: stale
    // The replaced build ended at 100 ms, but its list is dropped and the provider goes on loading
    // until build 2 ends at 150 ms.
    EXPECT_TRUE(c.read(todoProvider).isLoading());
    clock.advance(50ms);
    EXPECT_EQ(current(), QStringList{"build 2"});
}

TEST_F(AsyncNotifierTest, MethodResumingAfterDisposeSeesItAndTouchesNothing) {
    // Holds the unfinished task beyond the block, where closing the subscription disposes the
    // notifier 50 ms before add() resumes.
    QCoro::Task<> pending;
    {
        Subscription sub = c.listen(todoProvider, [](auto&, auto&) {});
        clock.advance(100ms);
        pending = c.read(todoProvider.notifier()).add(QStringLiteral("late"));
    }
    EXPECT_FALSE(c.exists(todoProvider));
    clock.advance(50ms);
    EXPECT_EQ(events(), (Events{"add finished after dispose"}));
}
