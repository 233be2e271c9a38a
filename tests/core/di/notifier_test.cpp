/*
 * Checks state that can be set from outside, both through StateProvider and through controllers
 * derived from Notifier. Writers fetch the controller with notifier(), while readers and listeners
 * use the provider itself. A controller's build() computes the first state and runs again on the
 * same object when something it watches changes, which replaces what was set in between. The tests
 * also pin down when listeners are told: bool and enum states must differ in value, while object
 * states notify for each new object, even an equal one. Errors from building or constructing a
 * controller reach the reader.
 */
#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <stdexcept>

#include "core/di/container.h"
#include "core/di/notifier_provider.h"
#include "core/di/provider.h"
#include "core/di/state_provider.h"
#include "recorder.h"

using namespace vorelune::di;
using vorelune::di::test::events;
using vorelune::di::test::Recorder;

namespace {

enum class Mode { Light, Dark };

const StateProvider<bool> flagProvider{[](Ref&) { return false; }, {.name = "flagProvider"}};
const StateProvider<Mode> modeProvider{[](Ref&) { return Mode::Light; }, {.name = "modeProvider"}};
// Starts as "a" so that a test can set the same text again and watch for a notification.
const StateProvider<QString> textProvider{[](Ref&) { return QStringLiteral("a"); },
                                          {.name = "textProvider"}};
const StateProvider<int> stepProvider{[](Ref&) { return 1; }, {.name = "stepProvider"}};
// Reset to the factory's value whenever the watched step changes.
const StateProvider<int> scaledProvider{[](Ref& ref) { return ref.watch(stepProvider) * 10; },
                                        {.name = "scaledProvider"}};

// The equality operator serves the comparisons in the tests; it does not stop setState() from
// notifying about an equal but new object.
struct Counts {
    int value = 0;
    QString label;
    bool operator==(const Counts&) const = default;
};

class CounterController : public Notifier<Counts> {
public:
    // Runs again whenever the step changes, and each run starts the value at 0, so earlier
    // increments are lost. The label records the step it was built with. A negative step makes the
    // build fail.
    Counts build() override {
        // Counted before the check below, so a failed build counts too.
        ++builds;
        const int step = ref().watch(stepProvider);
        if (step < 0) {
            throw std::invalid_argument("step");
        }
        return {0, QString::number(step)};
    }
    // Adds the current step and keeps the label. It uses read() because watching belongs to
    // build(): with a step of 3, a value of 0 becomes 3.
    void increment() { setState(Counts{state().value + ref().read(stepProvider), state().label}); }
    // The explicit copy creates a new object with equal content.
    void sameAgain() { setState(Counts(state())); }
    // Takes a shared pointer so that a caller can pass the very same object twice.
    void keepObject(std::shared_ptr<const Counts> counts) { setState(std::move(counts)); }
    // Belongs to the controller object, so a count of 2 shows that one object was built twice and
    // not replaced.
    int builds = 0;
};

// No factory is passed, so the controller is default-constructed.
const NotifierProvider<CounterController> counterControllerProvider{
    {.name = "counterControllerProvider"}};

// Watches the controller's state; rebuilt whenever a new state object is set.
const Provider<QString> summaryProvider{[](Ref& ref) {
                                            events().push_back("build summary");
                                            // Copies the state, so the text is put together from
                                            // one consistent value.
                                            const Counts c = ref.watch(counterControllerProvider);
                                            return c.label + ":" + QString::number(c.value);
                                        },
                                        {.name = "summaryProvider"}};

class ExplodingController : public Notifier<int> {
public:
    // Fails before build() can run, which separates construction errors from build errors.
    ExplodingController() { throw std::runtime_error("cannot construct"); }
    int build() override { return 0; }
};
const NotifierProvider<ExplodingController> explodingProvider{{.name = "explodingProvider"}};

}  // namespace

class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override { events().clear(); }
};

TEST_F(NotifierTest, StateProviderSetStateAndUpdateNotifyWithPreviousAndNext) {
    Container c;
    Recorder<int> rec;
    Subscription sub = c.listen(stepProvider, rec.callback());
    auto& controller = c.read(stepProvider.notifier());
    controller.setState(4);
    // Passes the current state to the function and stores the result, so 4 becomes 5.
    controller.update([](int v) { return v + 1; });
    EXPECT_EQ(c.read(stepProvider), 5);
    ASSERT_EQ(rec.calls.size(), 2u);
    // The previous value is optional because a first notification may have none; here it is the
    // factory's 1.
    EXPECT_EQ(rec.calls[0], (std::pair<std::optional<int>, int>{1, 4}));
    EXPECT_EQ(rec.calls[1], (std::pair<std::optional<int>, int>{4, 5}));
}

TEST_F(NotifierTest, ScalarStatesNotifyOnlyWhenTheValueDiffers) {
    Container c;
    int flag = 0, mode = 0;
    Subscription a = c.listen(flagProvider, [&](auto&, bool) { ++flag; });
    Subscription b = c.listen(modeProvider, [&](auto&, Mode) { ++mode; });
    // Sets the value it already has, as does the next line, so neither listener may run.
    c.read(flagProvider.notifier()).setState(false);
    c.read(modeProvider.notifier()).setState(Mode::Light);
    EXPECT_EQ(flag + mode, 0);
    c.read(flagProvider.notifier()).setState(true);
    c.read(modeProvider.notifier()).setState(Mode::Dark);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(mode, 1);
}

TEST_F(NotifierTest, ObjectStatesNotifyOnEveryNewObjectEvenIfEqual) {
    Container c;
    Recorder<QString> rec;
    Subscription sub = c.listen(textProvider, rec.callback());
    c.read(textProvider.notifier()).setState(QStringLiteral("a"));
    // One call with the same text before and after: the string is not compared by value here.
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].first, QStringLiteral("a"));
    EXPECT_EQ(rec.calls[0].second, QStringLiteral("a"));
}

TEST_F(NotifierTest, StateProviderResetsWhenWhatItWatchesChanges) {
    Container c;
    Subscription sub = c.listen(scaledProvider, [](auto&, int) {});
    c.read(scaledProvider.notifier()).setState(99);
    EXPECT_EQ(c.read(scaledProvider), 99);
    // Runs the factory again, giving 2 * 10, and the 99 set by hand is discarded.
    c.read(stepProvider.notifier()).setState(2);
    EXPECT_EQ(c.read(scaledProvider), 20);
}

TEST_F(NotifierTest, ControllerStateIsWatchedAndIdentityDecidesNotification) {
    Container c;
    Recorder<QString> rec;
    Subscription sub = c.listen(summaryProvider, rec.callback());
    auto& controller = c.read(counterControllerProvider.notifier());

    controller.increment();
    // With a step of 1 the value goes from 0 to 1, and the label is "1" as well.
    EXPECT_EQ(c.read(summaryProvider), "1:1");

    // An equal but new object still notifies (and the watcher rebuilds)...
    controller.sameAgain();
    // One build came from listen(), one from increment() and one from the equal copy.
    EXPECT_EQ(std::count(events().begin(), events().end(), "build summary"), 3);

    // ...the identical object does not.
    auto same = std::make_shared<const Counts>(Counts{7, "x"});
    controller.keepObject(same);
    controller.keepObject(same);
    // Only the first of the two calls caused a build; the second passed the same pointer.
    EXPECT_EQ(std::count(events().begin(), events().end(), "build summary"), 4);
    EXPECT_EQ(c.read(counterControllerProvider), (Counts{7, "x"}));
    // The summary only changed twice: "0" -> "1:1" and -> "x:7".
    ASSERT_EQ(rec.calls.size(), 2u);
    // The build after sameAgain() gave "1:1" again, and an equal provider value is not passed on
    // to listeners.
    EXPECT_EQ(rec.calls[1].second, "x:7");
}

TEST_F(NotifierTest, RebuildKeepsTheControllerObjectAndRunsBuildAgain) {
    Container c;
    Subscription sub = c.listen(counterControllerProvider, [](auto&, const Counts&) {});
    // Keeps the address, to prove later that the rebuild reused this object.
    CounterController* first = &c.read(counterControllerProvider.notifier());
    first->increment();
    c.read(stepProvider.notifier()).setState(3);
    EXPECT_EQ(&c.read(counterControllerProvider.notifier()), first);
    EXPECT_EQ(first->builds, 2);
    // The increment is gone and the label shows the new step.
    EXPECT_EQ(c.read(counterControllerProvider), (Counts{0, "3"}));
    first->increment();  // the method's ref() is the current build's
    EXPECT_EQ(c.read(counterControllerProvider).value, 3);
}

TEST_F(NotifierTest, BuildAndConstructionErrorsAreRethrown) {
    Container c;
    // Set before the controller is first used, so its very first build fails.
    c.read(stepProvider.notifier()).setState(-1);
    EXPECT_THROW(c.read(counterControllerProvider), std::invalid_argument);
    // The controller itself exists and can be fetched; the stored build error comes out when its
    // state is read.
    auto& controller = c.read(counterControllerProvider.notifier());
    EXPECT_THROW(controller.state(), std::invalid_argument);

    EXPECT_THROW(c.read(explodingProvider), std::runtime_error);
    // Here there is no object to hand out, so asking for the controller throws as well.
    EXPECT_THROW(c.read(explodingProvider.notifier()), std::runtime_error);
}

TEST_F(NotifierTest, OverridesReplaceInitialStateOrTheControllerItself) {
    auto prepared = std::make_shared<CounterController>();
    // For a StateProvider the override gives the initial state, but for a NotifierProvider it
    // gives the controller object.
    Container c({overrideWithValue(stepProvider, 7),
                 overrideWithValue(counterControllerProvider, prepared)});
    EXPECT_EQ(c.read(stepProvider), 7);
    EXPECT_EQ(&c.read(counterControllerProvider.notifier()), prepared.get());
    // The prepared controller still had its build() run by the container, and it saw the
    // overridden step.
    EXPECT_EQ(c.read(counterControllerProvider).label, "7");
}
