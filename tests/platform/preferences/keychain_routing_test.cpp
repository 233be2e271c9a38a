/*
 * Checks which preferences go to a credential store and which stay in the JSON file, and what
 * happens when the credential store is missing, silent or refusing. An in-memory fake stands in
 * for it and is shared by the test and each store it opens. Tests flip the fake's flags before or
 * after opening, act through the store, then compare the fake's entries with the file. The timing
 * of the flags matters: opening settles whether the credential store is used at all, while later
 * flags affect single operations. The last test runs the same routing through the settings
 * repository and captures the log.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "core/settings/settings_repository.h"
#include "core/utils/url_origin.h"
#include "platform/json_file_preferences_store.h"
#include "platform/preferences/await_value.h"
#include "platform/preferences/fake_keychain.h"
#include "support/async.h"

using namespace std::chrono_literals;
using vorelune::JsonFilePreferencesStore;
using vorelune::PreferencesWriteError;
using vorelune::VirtualClock;
using vorelune::test::await;
using vorelune::test::FakeKeychain;
using vorelune::test::processUntil;
using Json = nlohmann::ordered_json;

namespace {

// The two keys expected in the credential store; others used here, such as server_url and
// theme_mode, belong in the file.
const QString kAuth = QStringLiteral("auth_token");
const QString kRefresh = QStringLiteral("refresh_token");

class KeychainRoutingTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    QString path_ = dir_.filePath(QStringLiteral("vorelune/preferences.json"));
    VirtualClock clock_;
    // Held by the fixture so that its entries outlive a single store, as a real credential store
    // outlives the program.
    std::shared_ptr<FakeKeychain> keychain_ = std::make_shared<FakeKeychain>();

    std::unique_ptr<JsonFilePreferencesStore> open() {
        JsonFilePreferencesStore::Options options;
        options.path = path_;
        options.keychain = keychain_;
        return vorelune::test::openStore(&clock_, std::move(options));
    }
    // A missing file reads as an empty object, so tests can ask for a key before anything has been
    // saved.
    Json file() const {
        QFile f(path_);
        if (!f.open(QIODevice::ReadOnly)) {
            return Json::object();
        }
        const QByteArray bytes = f.readAll();
        return Json::parse(bytes.cbegin(), bytes.cend());
    }
};

TEST_F(KeychainRoutingTest, TokensGoToTheCredentialStoreWhenItAnswers) {
    {
        auto store = open();
        ASSERT_TRUE(store->usesKeychain());
        await(store->setString(kAuth, QStringLiteral("access-1")));
        await(store->setString(kRefresh, QStringLiteral("refresh-1")));
        await(store->setString(QStringLiteral("server_url"), QStringLiteral("https://s")));
        EXPECT_EQ(store->getString(kAuth), QStringLiteral("access-1"));
        EXPECT_TRUE(store->contains(kRefresh));
    }
    // Compares the whole map, so an ordinary preference such as server_url ending up here would
    // fail too.
    EXPECT_EQ(keychain_->entries,
              (std::map<QString, QString>{{kAuth, QStringLiteral("access-1")},
                                          {kRefresh, QStringLiteral("refresh-1")}}));
    EXPECT_EQ(file(), Json::parse(R"({"server_url": "https://s"})"));

    auto store = open();
    EXPECT_EQ(store->getString(kAuth), QStringLiteral("access-1"));
    EXPECT_EQ(store->getString(kRefresh), QStringLiteral("refresh-1"));
    await(store->remove(kAuth));
    EXPECT_FALSE(store->contains(kAuth));
    EXPECT_FALSE(keychain_->entries.contains(kAuth));
}

TEST_F(KeychainRoutingTest, TokensStayInTheFileWithoutACredentialStore) {
    keychain_->available = false;
    {
        auto store = open();
        EXPECT_FALSE(store->usesKeychain());
        await(store->setString(kAuth, QStringLiteral("access-1")));
        await(store->setString(kRefresh, QStringLiteral("refresh-1")));
    }
    EXPECT_TRUE(keychain_->entries.empty());
    EXPECT_EQ(file(), Json::parse(R"({"auth_token": "access-1", "refresh_token": "refresh-1"})"));
    auto store = open();
    EXPECT_EQ(store->getString(kAuth), QStringLiteral("access-1"));
}

TEST_F(KeychainRoutingTest, TokensInTheFileMoveToTheCredentialStoreOnceItAnswers) {
    // The first store runs without a credential store, which is how a token gets into the file.
    keychain_->available = false;
    {
        auto store = open();
        await(store->setString(kAuth, QStringLiteral("from-file")));
        await(store->setString(QStringLiteral("theme_mode"), QStringLiteral("light")));
    }
    keychain_->available = true;
    // One key exists in both places with different values and the other only here, so the checks
    // below show which side wins and that a lone entry is left as it was.
    keychain_->entries = {{kAuth, QStringLiteral("stale")}, {kRefresh, QStringLiteral("kept")}};

    auto store = open();
    ASSERT_TRUE(store->usesKeychain());
    // The file's token is the newer one: it was written while the credential
    // store did not answer.
    EXPECT_EQ(store->getString(kAuth), QStringLiteral("from-file"));
    EXPECT_EQ(store->getString(kRefresh), QStringLiteral("kept"));
    // The move may still be under way when opening returns, so the test runs the event loop until
    // the file's copy is gone, for five seconds at most.
    ASSERT_TRUE(processUntil([&] { return !file().contains("auth_token"); }, 5s));
    // Looked at once the file has lost its copy, so the token must already be stored here;
    // otherwise it would be in neither place.
    EXPECT_EQ(keychain_->entries[kAuth], QStringLiteral("from-file"));
    EXPECT_EQ(file(), Json::parse(R"({"theme_mode": "light"})"));
}

TEST_F(KeychainRoutingTest, ASilentCredentialStoreDelaysOpeningOnlyUntilTheBound) {
    keychain_->silent = true;
    std::unique_ptr<JsonFilePreferencesStore> store;
    bool opened = false;
    // Opening runs as a task of its own because awaiting it here would block: the timeout depends
    // on the virtual clock, which only this test advances. Arguments are passed as parameters, not
    // captured, since a coroutine keeps its parameters in its frame but not a lambda's captures.
    auto opening = [](std::unique_ptr<JsonFilePreferencesStore>* out, bool* done,
                      VirtualClock* clock,
                      JsonFilePreferencesStore::Options options) -> QCoro::Task<> {
        *out = co_await JsonFilePreferencesStore::open(clock, std::move(options));
        *done = true;
    };
    JsonFilePreferencesStore::Options options;
    options.path = path_;
    options.keychain = keychain_;
    options.keychainTimeout = 3s;
    auto task = opening(&store, &opened, &clock_, std::move(options));

    ASSERT_EQ(keychain_->waiting(), 1);
    // 2999 ms is one short of the 3 s bound, so the store must still be waiting; one more
    // millisecond completes it.
    clock_.advance(2999ms);
    EXPECT_FALSE(opened);
    clock_.advance(1ms);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(store->usesKeychain());
    await(store->setString(kAuth, QStringLiteral("access-1")));
    EXPECT_EQ(file()["auth_token"], "access-1");

    // A late answer changes nothing.
    keychain_->answer();
    // The choice made at opening holds for the life of the store, so the token already in the file
    // isn't moved over either.
    EXPECT_FALSE(store->usesKeychain());
    EXPECT_TRUE(keychain_->entries.empty());
}

TEST_F(KeychainRoutingTest, RefusedWriteFallsBackToTheFileAndRefusedRemovalFails) {
    auto store = open();
    ASSERT_TRUE(store->usesKeychain());
    // Set after opening, so the store has already settled on the credential store and meets the
    // refusal only on the write.
    keychain_->refuseWrites = true;
    await(store->setString(kAuth, QStringLiteral("access-1")));
    EXPECT_EQ(file()["auth_token"], "access-1");
    EXPECT_EQ(store->getString(kAuth), QStringLiteral("access-1"));

    // Accepted again: the copy in the file goes.
    keychain_->refuseWrites = false;
    await(store->setString(kAuth, QStringLiteral("access-2")));
    EXPECT_FALSE(file().contains("auth_token"));
    EXPECT_EQ(keychain_->entries[kAuth], QStringLiteral("access-2"));

    // A token that cannot be removed would come back at the next start: the
    // caller must hear of it.
    keychain_->refuseRemovals = true;
    EXPECT_THROW(await(store->remove(kAuth)), PreferencesWriteError);
    // Memory forgets the token even though the removal failed, so this run no longer uses it.
    EXPECT_FALSE(store->contains(kAuth));
}

TEST_F(KeychainRoutingTest, OperationsOnOneKeyReachTheCredentialStoreInCallOrder) {
    auto store = open();
    // Silent only from here on, so that opening could still get its answer.
    keychain_->silent = true;
    auto first = store->setString(kAuth, QStringLiteral("a"));
    auto second = store->remove(kAuth);
    auto third = store->setString(kAuth, QStringLiteral("c"));
    EXPECT_EQ(store->getString(kAuth), QStringLiteral("c"));
    // Operations on one key are queued: the first is held up in the fake and the other two haven't
    // reached it. If the removal overtook the last write, the entry would be missing at the end
    // instead of "c".
    EXPECT_EQ(keychain_->waiting(), 1);  // the others wait their turn
    keychain_->answer();
    await(std::move(first));
    await(std::move(second));
    await(std::move(third));
    EXPECT_EQ(keychain_->entries[kAuth], QStringLiteral("c"));
}

// The repository's session keys are the ones routed to the credential store,
// and no token reaches the log, even when things go wrong.
TEST_F(KeychainRoutingTest, RepositorySessionGoesToTheCredentialStoreAndNeverToTheLog) {
    // A Qt message handler is a plain function pointer, so the lambda can't capture and needs a
    // static list. Clearing it matters when the test is repeated in one process.
    static QStringList messages;
    messages.clear();
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });

    auto store = open();
    vorelune::SettingsRepository settings(*store, clock_);
    await(settings.setAuthSession(settings.serverOrigin(), QStringLiteral("SECRET-ACCESS"), 3600,
                                  QStringLiteral("SECRET-REFRESH")));
    // In the file: the expiry and the issuing server, no token.
    const Json written = file();
    EXPECT_EQ(written.size(), 2u) << written.dump();
    // The expiry is in milliseconds: 3600 s after 1700000000000 gives 1700003600000. A missing key
    // yields null here, which fails the comparison instead of throwing.
    EXPECT_EQ(written.value("token_expires_at", Json()), Json(1700003600000));
    EXPECT_EQ(written.value("token_origin", Json()),
              Json(vorelune::originText(settings.serverOrigin()).toStdString()));
    EXPECT_EQ(keychain_->entries[kAuth], QStringLiteral("SECRET-ACCESS"));

    // Both refusals are switched on to drive the store through its failure paths, where a message
    // is most likely to quote a value.
    keychain_->refuseWrites = true;
    keychain_->refuseRemovals = true;
    await(settings.setAuthSession(settings.serverOrigin(), QStringLiteral("SECRET-ACCESS-2"), 3600,
                                  QStringLiteral("SECRET-REFRESH-2")));
    EXPECT_THROW(await(settings.clearAuthSession()), PreferencesWriteError);
    qInstallMessageHandler(previous);

    // Without this the loop below could pass on an empty list; it shows that the handler was in
    // place and the failures were logged.
    EXPECT_FALSE(messages.isEmpty());
    for (const QString& message : std::as_const(messages)) {
        // "SECRET" begins all four token values, so one search covers them.
        EXPECT_FALSE(message.contains(QStringLiteral("SECRET"))) << message.toStdString();
    }
}

}  // namespace
