/*
 * Opens the preferences store with the system's real credential store, checks that opening ends in
 * time, and then checks the token by the path that matches what the store found.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "platform/json_file_preferences_store.h"
#include "platform/keychain_system.h"
#include "platform/preferences/await_value.h"
#include "support/async.h"

using namespace std::chrono_literals;
using vorelune::JsonFilePreferencesStore;
using vorelune::SystemClock;
using vorelune::SystemKeychain;
using vorelune::test::await;

// Runs against whatever this machine offers: on a headless machine the
// credential store is missing and opening must still finish within its bound;
// where one answers, a throw-away entry makes the round trip.
TEST(SystemKeychainTest, OpeningNeverHangsAndTokensLandSomewhereSafe) {
    QTemporaryDir dir;
    SystemClock clock;
    // The time in the name gives each run its own service, so entries from earlier runs or the
    // real program don't get in the way.
    const QString service =
        QStringLiteral("vorelune-test-%1").arg(QDateTime::currentMSecsSinceEpoch());
    QElapsedTimer elapsed;
    elapsed.start();
    auto store =
        vorelune::test::openStore(&clock, {.path = dir.filePath(QStringLiteral("preferences.json")),
                                           .keychain = std::make_shared<SystemKeychain>(service),
                                           .keychainTimeout = 2s});
    // Twice the 2 s timeout, which leaves room for a slow machine.
    EXPECT_LT(elapsed.elapsed(), 4000);

    await(store->setString(QStringLiteral("auth_token"), QStringLiteral("probe")));
    EXPECT_EQ(store->getString(QStringLiteral("auth_token")), QStringLiteral("probe"));
    if (store->usesKeychain()) {
        // A second object with the same service name reads past the store, so a value held only in
        // memory wouldn't pass.
        SystemKeychain keychain(service);
        EXPECT_EQ(vorelune::test::awaitValue(keychain.read(QStringLiteral("auth_token"))),
                  QStringLiteral("probe"));
        await(store->remove(QStringLiteral("auth_token")));
        EXPECT_EQ(vorelune::test::awaitValue(keychain.read(QStringLiteral("auth_token"))),
                  std::nullopt);
    } else {
        // A missing credential store must throw, not answer nullopt, which would mean that the
        // entry doesn't exist.
        EXPECT_THROW(
            vorelune::test::awaitValue(SystemKeychain(service).read(QStringLiteral("auth_token"))),
            vorelune::KeychainError);
    }
}
