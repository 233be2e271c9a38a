/*
 * Checks how long provider state lives in a Container: when auto-dispose entries are dropped, when
 * others stay, and how a family creates and forgets members by key. Factories append build and
 * dispose lines to the shared events() log, and the tests compare that log, exists() and
 * liveMembers() with the expected course. The providers are constant globals used by several
 * tests, while their values belong to the Container that a test creates. The log and the build
 * counter outlive a test, so the fixture resets them first. Closing the last subscription drops an
 * entry at once, but an entry that was only read waits for the Qt event loop.
 */
#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "core/di/container.h"
#include "core/di/family.h"
#include "core/di/notifier_provider.h"
#include "core/di/provider.h"
#include "core/di/state_provider.h"
#include "recorder.h"
#include "support/async.h"

using namespace vorelune::di;
using vorelune::di::test::events;
using vorelune::di::test::Recorder;
using Events = std::vector<std::string>;

namespace {

// Matches the whole string, so "build album a1" does not also count "build album a10".
int count(const std::string& event) {
    return static_cast<int>(std::count(events().begin(), events().end(), event));
}

// Counts factory runs, not live entries, so a value of 2 proves a fresh build rather than a cached
// one.
int cacheBuilds = 0;
const Provider<int> cacheProvider{[](Ref& ref) {
                                      events().push_back("build cache");
                                      // Registered anew by each build, so every dropped build logs
                                      // its own line.
                                      ref.onDispose([] { events().push_back("dispose cache"); });
                                      return ++cacheBuilds;
                                  },
                                  {.name = "cacheProvider", .autoDispose = true}};
// Logs its disposal but not its build, which is why expected logs show only the cache being built.
// The watch is what keeps cacheProvider alive when nothing listens to it directly.
const Provider<int> viewProvider{[](Ref& ref) {
                                     ref.onDispose([] { events().push_back("dispose view"); });
                                     return ref.watch(cacheProvider) * 10;
                                 },
                                 {.name = "viewProvider", .autoDispose = true}};

// Holds user-set state that is lost on disposal: a value of 7 comes back as the factory's 0 once
// the entry has been dropped.
const StateProvider<int> draftProvider{[](Ref&) { return 0; },
                                       {.name = "draftProvider", .autoDispose = true}};
const StateProvider<bool> useDraftProvider{[](Ref&) { return true; }, {.name = "useDraftProvider"}};
const StateProvider<int> unrelatedProvider{[](Ref&) { return 0; }, {.name = "unrelatedProvider"}};
// Rebuilt when unrelatedProvider changes; watches the draft only while useDraft holds.
const Provider<int> formProvider{[](Ref& ref) {
                                     // The result is ignored on purpose; the call is there only to
                                     // record the dependency.
                                     ref.watch(unrelatedProvider);
                                     // The draft becomes a dependency only when this branch runs,
                                     // so a build with the flag off stops keeping it alive.
                                     return ref.watch(useDraftProvider) ? ref.watch(draftProvider)
                                                                        : -1;
                                 },
                                 {.name = "formProvider"}};

// Calling the family with a key gives the provider for that key. The key is part of the log line,
// so tests can tell which member was built.
const Family<Provider<QString>, QString> albumTitleProvider{
    [](Ref&, QString id) {
        events().push_back("build album " + id.toStdString());
        return QStringLiteral("Album ") + id;
    },
    {.name = "albumTitleProvider", .autoDispose = true}};
// Leaves autoDispose unset, as the counterpart to albumTitleProvider.
const Family<Provider<QString>, QString> keptTitleProvider{
    [](Ref&, QString id) { return QStringLiteral("Kept ") + id; }, {.name = "keptTitleProvider"}};

// A key type with == but no hash: looked up by equality.
struct Query {
    QString text;
    int page = 0;
    // Compares both fields, so {"x", 1} and {"x", 2} are separate keys.
    bool operator==(const Query&) const = default;
};
const Family<Provider<QString>, Query> searchProvider{
    [](Ref&, Query q) {
        // Logs the text without the page, so two pages of one search leave two identical lines.
        events().push_back("search " + q.text.toStdString());
        return q.text + "#" + QString::number(q.page);
    },
    {.name = "searchProvider", .autoDispose = true}};

// A controller per key, built with its key.
class Tally : public Notifier<int> {
public:
    explicit Tally(QString key) : key_(std::move(key)) {}
    // The starting state is the key's length, which shows that the right key arrived: "ab" gives 2
    // and "xyz" gives 3.
    int build() override { return key_.size(); }
    void add(int n) { setState(state() + n); }

private:
    QString key_;
};
const Family<NotifierProvider<Tally>, QString> tallyProvider{
    [](QString key) { return std::make_shared<Tally>(std::move(key)); },
    {.name = "tallyProvider", .autoDispose = true}};

}  // namespace

class LifetimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Needed because both globals survive from test to test; expected values such as 1 for the
        // first build depend on it.
        events().clear();
        cacheBuilds = 0;
    }
};

TEST_F(LifetimeTest, AutoDisposeDropsWhenTheLastListenerGoesAndRebuildsFresh) {
    Container c;
    Subscription first = c.listen(cacheProvider, [](auto&, int) {});
    Subscription second = c.listen(cacheProvider, [](auto&, int) {});
    first.close();
    // One listener is left, so the entry must survive the first close.
    EXPECT_TRUE(c.exists(cacheProvider));
    second.close();
    // Checked with no event loop turn in between: closing the last listener drops the entry
    // synchronously.
    EXPECT_FALSE(c.exists(cacheProvider));
    EXPECT_EQ(events(), (Events{"build cache", "dispose cache"}));

    Subscription again = c.listen(cacheProvider, [](auto&, int) {});
    // The factory ran a second time; a cached value would still be 1.
    EXPECT_EQ(c.read(cacheProvider), 2);
}

TEST_F(LifetimeTest, WatchedAutoDisposeStaysUntilItsWatcherGoesThenBothDrop) {
    Container c;
    {
        // The subscription closes when this block ends, and both entries must be gone right after
        // it.
        Subscription sub = c.listen(viewProvider, [](auto&, int) {});
        EXPECT_EQ(c.read(viewProvider), 10);
        EXPECT_TRUE(c.exists(cacheProvider));
    }
    EXPECT_FALSE(c.exists(viewProvider));
    EXPECT_FALSE(c.exists(cacheProvider));
    // The view goes first, because the cache loses its last user only when the view is dropped.
    EXPECT_EQ(events(), (Events{"build cache", "dispose view", "dispose cache"}));
}

TEST_F(LifetimeTest, PlainReadKeepsAutoDisposeOnlyUntilTheEventLoopTurns) {
    Container c;
    EXPECT_EQ(c.read(cacheProvider), 1);
    // Nothing listens, yet the second read still finds the first build, since the drop is
    // deferred.
    EXPECT_EQ(c.read(cacheProvider), 1);
    EXPECT_TRUE(c.exists(cacheProvider));
    // Runs the event loop until the entry is gone. This is an ASSERT because the read below would
    // otherwise find the old value.
    ASSERT_TRUE(vorelune::test::processUntil([&] { return !c.exists(cacheProvider); }));
    EXPECT_EQ(c.read(cacheProvider), 2);
}

TEST_F(LifetimeTest, PlainReadDoesNotDropWhatSomeoneListensTo) {
    Container c;
    Subscription sub = c.listen(cacheProvider, [](auto&, int) {});
    c.read(cacheProvider);
    // Gives a drop queued by the read a chance to run; the listener must still hold the entry.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(c.exists(cacheProvider));
    EXPECT_EQ(count("build cache"), 1);
}

TEST_F(LifetimeTest, RebuildOfAWatcherKeepsAutoDisposeStateItStillWatches) {
    Container c;
    Subscription sub = c.listen(formProvider, [](auto&, int) {});
    // Puts a value in the draft that the factory would not produce, so a lost and rebuilt draft
    // would show up as 0 instead of 7.
    c.read(draftProvider.notifier()).setState(7);
    c.read(unrelatedProvider.notifier()).setState(1);  // form rebuilds, still watches the draft
    EXPECT_EQ(c.read(formProvider), 7);

    c.read(useDraftProvider.notifier()).setState(false);  // no longer watched: dropped
    EXPECT_EQ(c.read(formProvider), -1);
    EXPECT_FALSE(c.exists(draftProvider));
    c.read(useDraftProvider.notifier()).setState(true);
    // The answer is 0 and not 7, because the draft's state went away with its last watcher.
    EXPECT_EQ(c.read(formProvider), 0);
}

TEST_F(LifetimeTest, FamilyMembersAreKeyedByEquality) {
    Container c;
    // Equal keys give equal providers, so a caller may call the family again instead of storing
    // the provider.
    EXPECT_TRUE(albumTitleProvider(QStringLiteral("a1")) ==
                albumTitleProvider(QStringLiteral("a1")));
    Subscription a = c.listen(albumTitleProvider(QStringLiteral("a1")), [](auto&, auto&) {});
    // Joined from two pieces, so the key is a different string object with equal content.
    Subscription b = c.listen(albumTitleProvider(QString("a") + "1"), [](auto&, auto&) {});
    Subscription other = c.listen(albumTitleProvider(QStringLiteral("a2")), [](auto&, auto&) {});
    EXPECT_EQ(c.read(albumTitleProvider(QStringLiteral("a1"))), "Album a1");
    EXPECT_EQ(c.read(albumTitleProvider(QStringLiteral("a2"))), "Album a2");
    EXPECT_EQ(events(), (Events{"build album a1", "build album a2"}));
    // Three subscriptions but two distinct keys. The count is asked of the global family, not of a
    // container, so members left by another test would add to it.
    EXPECT_EQ(albumTitleProvider.liveMembers(), 2u);

    c.invalidate(albumTitleProvider(QStringLiteral("a2")));
    EXPECT_EQ(count("build album a1"), 1);
    // This member has a listener, so invalidating it rebuilds it at once, and its neighbour stays
    // untouched.
    EXPECT_EQ(count("build album a2"), 2);

    Subscription q1 = c.listen(searchProvider(Query{"x", 1}), [](auto&, auto&) {});
    EXPECT_EQ(c.read(searchProvider(Query{"x", 1})), "x#1");
    EXPECT_EQ(c.read(searchProvider(Query{"x", 2})), "x#2");
    // Page 1 is built once and reused by the read; page 2 needs its own build.
    EXPECT_EQ(count("search x"), 2);
}

TEST_F(LifetimeTest, AutoDisposeFamilyForgetsKeysThatAreNoLongerUsed) {
    Container c;
    for (int i = 0; i < 50; ++i) {
        // Closes at the end of each pass, so every member loses its only listener before the next
        // key is used.
        Subscription sub =
            c.listen(albumTitleProvider(QString::number(i)), [](auto&, const QString&) {});
    }
    EXPECT_EQ(albumTitleProvider.liveMembers(), 0u);
    for (int i = 0; i < 50; ++i) {
        // Only read, never listened to, so these members remain until the event loop turns.
        c.read(searchProvider(Query{QString::number(i), 0}));
    }
    ASSERT_TRUE(vorelune::test::processUntil([] { return searchProvider.liveMembers() == 0; }));
}

TEST_F(LifetimeTest, KeepAliveFamilyKeepsItsMembersForTheContainersLife) {
    {
        Container c;
        c.read(keptTitleProvider(QStringLiteral("k1")));
        c.read(keptTitleProvider(QStringLiteral("k2")));
        // Gives a deferred drop the chance to happen before checking that both members stayed.
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.exists(keptTitleProvider(QStringLiteral("k1"))));
        EXPECT_EQ(keptTitleProvider.liveMembers(), 2u);
    }
    // The container's end releases its members, and the family's count falls with them.
    EXPECT_EQ(keptTitleProvider.liveMembers(), 0u);
}

TEST_F(LifetimeTest, FamilyMemberCanBeOverridden) {
    // Each override applies to one key; the other members of the family keep their own factory.
    Container c(
        {overrideWithValue(albumTitleProvider(QStringLiteral("a1")), QStringLiteral("Fake")),
         overrideWith(keptTitleProvider(QStringLiteral("k")),
                      [](Ref&) { return QStringLiteral("Replaced"); })});
    EXPECT_EQ(c.read(albumTitleProvider(QStringLiteral("a1"))), "Fake");
    EXPECT_EQ(c.read(albumTitleProvider(QStringLiteral("a2"))), "Album a2");
    EXPECT_EQ(c.read(keptTitleProvider(QStringLiteral("k"))), "Replaced");
    // The member a1 never ran its factory, so only a2 appears.
    EXPECT_EQ(events(), (Events{"build album a2"}));
}

TEST_F(LifetimeTest, ControllerFamilyHasOneControllerPerKey) {
    Container c;
    Subscription a = c.listen(tallyProvider(QStringLiteral("ab")), [](auto&, int) {});
    Subscription b = c.listen(tallyProvider(QStringLiteral("xyz")), [](auto&, int) {});
    c.read(tallyProvider(QStringLiteral("ab")).notifier()).add(10);
    // The state began at 2, the length of "ab", and add(10) made it 12; the controller for "xyz"
    // keeps its 3.
    EXPECT_EQ(c.read(tallyProvider(QStringLiteral("ab"))), 12);
    EXPECT_EQ(c.read(tallyProvider(QStringLiteral("xyz"))), 3);
    a.close();
    EXPECT_FALSE(c.exists(tallyProvider(QStringLiteral("ab"))));
    EXPECT_EQ(tallyProvider.liveMembers(), 1u);
}
