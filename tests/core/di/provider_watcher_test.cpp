/*
 * Runs ProviderWatcher against a real Container: an int state provider feeds an auto-dispose label
 * provider that throws for negative volumes. The tests push volumes in through the state notifier
 * and check what comes out in the callbacks, the changed signal, the revision and the process-wide
 * event trace.
 */
#include "core/di/provider_watcher.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>
#include <stdexcept>

#include "core/di/container.h"
#include "core/di/errors.h"
#include "core/di/provider.h"
#include "core/di/state_provider.h"
#include "recorder.h"

using namespace vorelune::di;
using vorelune::di::test::events;

namespace {

const StateProvider<int> volumeProvider{[](Ref&) { return 50; }, {.name = "volumeProvider"}};
const Provider<QString> volumeLabelProvider{
    [](Ref& ref) {
        ref.onDispose([] { events().push_back("dispose volumeLabel"); });
        const int volume = ref.watch(volumeProvider);
        if (volume < 0) {
            throw std::out_of_range("volume");
        }
        return QStringLiteral("%1 %").arg(volume);
    },
    {.name = "volumeLabelProvider", .autoDispose = true}};

}  // namespace

class ProviderWatcherTest : public ::testing::Test {
protected:
    // The trace is a static shared by the whole process, so entries left by an earlier test would
    // show up in this one.
    void SetUp() override { events().clear(); }
    void setVolume(int v) { container.read(volumeProvider.notifier()).setState(v); }
    Container container;
};

TEST_F(ProviderWatcherTest, DeliversTheCurrentValueThenEveryChangeAndSignals) {
    ProviderWatcher watcher(container);
    QSignalSpy spy(&watcher, &ProviderWatcher::changed);
    QStringList labels;
    int errors = 0;
    watcher.watch(
        volumeLabelProvider, [&](const QString& label) { labels << label; },
        [&](std::exception_ptr) { ++errors; });
    EXPECT_EQ(labels, QStringList{"50 %"});

    setVolume(80);
    setVolume(-1);
    setVolume(10);
    EXPECT_EQ(labels, (QStringList{"50 %", "80 %", "10 %"}));
    EXPECT_EQ(errors, 1);
    // The spy was attached before watch, so the first delivery counts too: 50, 80, the error for
    // -1 and 10 make four.
    EXPECT_EQ(spy.count(), 4);
    EXPECT_EQ(watcher.revision(), 4);
    EXPECT_EQ(watcher.read(volumeLabelProvider), "10 %");
}

TEST_F(ProviderWatcherTest, KeepsAutoDisposeProvidersAliveUntilDestroyed) {
    auto watcher = std::make_unique<ProviderWatcher>(container);
    watcher->watch(volumeLabelProvider);
    // Gives any disposal left to the event loop its chance to run; the watcher's subscription has
    // to hold it off.
    QCoreApplication::processEvents();
    EXPECT_TRUE(container.exists(volumeLabelProvider));
    watcher.reset();
    EXPECT_FALSE(container.exists(volumeLabelProvider));
    EXPECT_EQ(events(), std::vector<std::string>{"dispose volumeLabel"});
}

TEST_F(ProviderWatcherTest, OutlivingTheContainerIsSafe) {
    auto owned = std::make_unique<Container>();
    ProviderWatcher watcher(*owned);
    watcher.watch(volumeLabelProvider);
    owned.reset();
    // With the container gone a new watch throws, while clear and the watcher's own destructor
    // still run after it.
    EXPECT_THROW(watcher.watch(volumeProvider), ContainerDisposedError);
    watcher.clear();
}
