/*
 * Checks SettingsRepository over a fake preferences store and a virtual clock. Most tests call a
 * setter, then compare both what the getters return and what the store received, since the
 * recorded list of writes also shows their order and any that are superfluous. Seeding puts a
 * value into the store without recording a write, which stands for data left by an earlier run or
 * edited by hand. The session tests depend most on order: the issuing origin is stored before a
 * token and removed after it.
 */
#include "core/settings/settings_repository.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/build_config.h"
#include "support/async.h"
#include "support/fake_preferences_store.h"

using namespace std::chrono_literals;
using vorelune::PreferenceTypeError;
using vorelune::SettingsRepository;
using vorelune::ThemeMode;
using vorelune::VirtualClock;
using vorelune::test::await;
using vorelune::test::FakePreferencesStore;
using Write = FakePreferencesStore::Write;
using Value = FakePreferencesStore::Value;

namespace {

// The odd 123 ms would be lost by any conversion that rounds to whole seconds, so the expiry tests
// would notice it.
constexpr qint64 kNow = 1'700'000'000'123;

QString s(const char* text) {
    return QString::fromUtf8(text);
}

// The server that issued the sessions stored below, and how it is stored.
const QUrl kIssuer(QStringLiteral("https://music.example/base/"));
// The stored form drops the path and writes out the default port, so that different spellings of
// one server compare equal.
const QString kIssuerText = QStringLiteral("https://music.example:443");

class SettingsRepositoryTest : public ::testing::Test {
protected:
    VirtualClock clock_{kNow};
    FakePreferencesStore store_;
    // Initialised last, from the two members above, so their order matters.
    SettingsRepository settings_{store_, clock_};
};

TEST_F(SettingsRepositoryTest, FreshInstallationHasTheDefaults) {
    EXPECT_EQ(settings_.serverUrl(), s(vorelune::build::kDefaultServerUrl));
    EXPECT_TRUE(settings_.serverUrl().startsWith(s("https://")));
    EXPECT_EQ(settings_.authToken(), std::nullopt);
    EXPECT_EQ(settings_.refreshToken(), std::nullopt);
    EXPECT_EQ(settings_.tokenExpiresAt(), std::nullopt);
    EXPECT_EQ(settings_.themeMode(), ThemeMode::dark);
    EXPECT_EQ(settings_.themeJson(), std::nullopt);
    EXPECT_EQ(settings_.riftSessionId(), std::nullopt);
    EXPECT_EQ(settings_.castLastDevice(), std::nullopt);
    // Reading defaults must not save them; a default written back would hide a later change of the
    // built-in one.
    EXPECT_TRUE(store_.writes().empty());
}

TEST_F(SettingsRepositoryTest, ServerUrlIsStoredAndReturnedAsGiven) {
    // Neither trimming nor lower-casing is done on saving: blanks, capitals and the empty text
    // come back as typed. Clean-up belongs to the code that derives an origin from the address.
    for (const QString& url : {s(""), s("  localhost:8080 "), s("HTTPS://Music.Example/api")}) {
        await(settings_.setServerUrl(url));
        EXPECT_EQ(settings_.serverUrl(), url);
        EXPECT_EQ(store_.values().at(s("server_url")), Value(url));
    }
}

TEST_F(SettingsRepositoryTest, SetAuthSessionStoresTokensAndExpiry) {
    struct Case {
        const char* name;
        qint64 expiresIn;
        std::optional<QString> refresh;
        qint64 expectedOffsetMs;
        std::optional<QString> expectedRefresh;
    };
    const std::vector<Case> cases{
        {"an hour, new refresh token", 3600, s("refresh-2"), 3'600'000, s("refresh-2")},
        {"one second", 1, s("r"), 1000, s("r")},
        {"zero means 900 s", 0, s("r"), 900'000, s("r")},
        {"negative means 900 s", -30, s("r"), 900'000, s("r")},
        {"empty refresh token removes it", 60, s(""), 60'000, std::nullopt},
        {"no refresh token removes it", 60, std::nullopt, 60'000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own store, so the count of writes below covers a single call.
        FakePreferencesStore store;
        store.seed(s("server_url"), s("https://music.example"));
        // An older refresh token is in place in each row. When the new session brings none,
        // refresh-1 must go, or it would be paired with an access token it does not belong to.
        store.seed(s("refresh_token"), s("refresh-1"));
        SettingsRepository settings(store, clock_);

        await(settings.setAuthSession(kIssuer, s("access"), c.expiresIn, c.refresh));
        EXPECT_EQ(settings.authToken(), s("access"));
        EXPECT_EQ(store.values().at(s("token_origin")), Value(kIssuerText));
        EXPECT_EQ(settings.refreshToken(), c.expectedRefresh);
        EXPECT_EQ(store.values().at(s("token_expires_at")), Value(kNow + c.expectedOffsetMs));
        // Same instant back, to the millisecond, in local time.
        const std::optional<QDateTime> expiry = settings.tokenExpiresAt();
        ASSERT_TRUE(expiry.has_value());
        EXPECT_EQ(expiry->toMSecsSinceEpoch(), kNow + c.expectedOffsetMs);
        EXPECT_EQ(expiry->timeSpec(), Qt::LocalTime);
        // Origin, access token, refresh token and expiry make four. Removing the refresh token
        // counts as a write too, so the number is the same in the rows without one.
        EXPECT_EQ(store.writes().size(), 4u);
    }
}

TEST_F(SettingsRepositoryTest, AnAbsurdExpiryFromTheServerSaturates) {
    // The lifetime is in seconds and is stored as an instant in milliseconds. Both the
    // multiplication by 1000 and the addition of the present time would overflow here, and a
    // wrapped result could be negative, making a fresh session look expired.
    await(
        settings_.setAuthSession(kIssuer, s("access"), std::numeric_limits<qint64>::max(), s("r")));
    EXPECT_EQ(store_.values().at(s("token_expires_at")), Value(std::numeric_limits<qint64>::max()));
}

TEST_F(SettingsRepositoryTest, SetAuthSessionWritesOneStepAtATimeFromTheInstantOfTheCall) {
    // With writes held, each one waits for releaseNext(), so the state between two steps can be
    // examined. A write is recorded and visible to readers as soon as it starts, not when it is
    // released.
    store_.holdWrites();
    bool done = false;
    // The pointers are passed as parameters because the coroutine outlives the temporary lambda,
    // and captures would go with it.
    auto task = [](SettingsRepository* settings, bool* finished) -> QCoro::Task<> {
        co_await settings->setAuthSession(kIssuer, s("access"), 60, s("refresh"));
        *finished = true;
    }(&settings_, &done);

    // The origin comes first: a token is never readable without it.
    EXPECT_EQ(settings_.authToken(), std::nullopt);
    EXPECT_EQ(store_.writes(), (std::vector<Write>{{s("token_origin"), Value(kIssuerText)}}));
    store_.releaseNext();
    // The first token write has started: readers already see it, nothing else yet.
    EXPECT_EQ(settings_.authToken(), s("access"));
    EXPECT_EQ(settings_.refreshToken(), std::nullopt);

    clock_.advance(5s);  // time passing between the writes does not move the expiry
    store_.releaseNext();
    EXPECT_EQ(settings_.refreshToken(), s("refresh"));
    EXPECT_EQ(settings_.tokenExpiresAt(), std::nullopt);
    store_.releaseNext();
    // The expiry is kNow + 60,000, not kNow + 65,000: the instant is taken when the call is made,
    // before the first write.
    EXPECT_EQ(settings_.tokenExpiresAt()->toMSecsSinceEpoch(), kNow + 60'000);
    // The last value can be read already, but the call ends only when its write has been released.
    EXPECT_FALSE(done);
    store_.releaseNext();
    EXPECT_TRUE(done);
    EXPECT_EQ(store_.writes(), (std::vector<Write>{{s("token_origin"), Value(kIssuerText)},
                                                   {s("auth_token"), Value(s("access"))},
                                                   {s("refresh_token"), Value(s("refresh"))},
                                                   {s("token_expires_at"), Value(kNow + 60'000)}}));
}

TEST_F(SettingsRepositoryTest, ClearAuthSessionRemovesTheSessionAndNothingElse) {
    await(settings_.setAuthSession(kIssuer, s("access"), 60, s("refresh")));
    const QString deviceId = settings_.getOrCreateRiftDeviceId();
    await(settings_.setThemeMode(ThemeMode::light));
    // The position in the list is remembered so that only the writes made by the clearing are
    // compared.
    const auto before = store_.writes().size();

    await(settings_.clearAuthSession());
    EXPECT_EQ(settings_.authToken(), std::nullopt);
    EXPECT_EQ(settings_.refreshToken(), std::nullopt);
    EXPECT_EQ(settings_.tokenExpiresAt(), std::nullopt);
    // A nullopt value records a removal. The origin goes last: while a token is still stored, the
    // origin it belongs to is stored as well.
    EXPECT_EQ(std::vector<Write>(store_.writes().begin() + before, store_.writes().end()),
              (std::vector<Write>{{s("auth_token"), std::nullopt},
                                  {s("refresh_token"), std::nullopt},
                                  {s("token_expires_at"), std::nullopt},
                                  {s("token_origin"), std::nullopt}}));
    EXPECT_EQ(settings_.getOrCreateRiftDeviceId(), deviceId);
    EXPECT_EQ(settings_.themeMode(), ThemeMode::light);
}

TEST_F(SettingsRepositoryTest, TheSessionBelongsToTheOriginThatIssuedIt) {
    store_.seed(s("server_url"), s("https://music.example"));
    await(settings_.setAuthSession(kIssuer, s("access"), 60, s("refresh")));
    // Scheme, host and port must all match. Case and a written default port make no difference,
    // the path plays no part, and an address without a host matches nothing.
    const struct {
        const char* url;
        bool token;
    } cases[] = {
        {"https://music.example/api/x", true},
        {"https://MUSIC.example:443/covers/1", true},
        {"https://music.example:8443/api/x", false},
        {"http://music.example/api/x", false},
        {"https://music.example.evil/api/x", false},
        {"https://cdn.example/api/x", false},
        {"/api/x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settings_.authTokenFor(QUrl(s(c.url))),
                  c.token ? std::optional<QString>(s("access")) : std::nullopt)
            << c.url;
    }

    // The configured address does not take the session with it.
    await(settings_.setServerUrl(s("https://other.example")));
    // The origin stays with the server that issued the tokens, so changing the address back makes
    // the same session usable again.
    EXPECT_EQ(settings_.tokenOrigin(), QUrl(kIssuerText));
    EXPECT_FALSE(settings_.authTokenFor(QUrl(s("https://other.example/api/x"))));
    EXPECT_EQ(settings_.authTokenFor(QUrl(s("https://music.example/api/x"))), s("access"));

    // A session of another server replaces this one whole: none of the old
    // tokens is ever readable under the new origin.
    const auto before = store_.writes().size();
    // No refresh token is passed, so the one from the first session must not remain.
    await(settings_.setAuthSession(QUrl(s("https://other.example")), s("access-2"), 60));
    // Only the first six writes are compared: four removals, then the new origin and the new
    // token. Writing the new origin over the old one without the removals would briefly tie the
    // first token to the other server.
    EXPECT_EQ(
        std::vector<Write>(store_.writes().begin() + before, store_.writes().begin() + before + 6),
        (std::vector<Write>{{s("auth_token"), std::nullopt},
                            {s("refresh_token"), std::nullopt},
                            {s("token_expires_at"), std::nullopt},
                            {s("token_origin"), std::nullopt},
                            {s("token_origin"), Value(s("https://other.example:443"))},
                            {s("auth_token"), Value(s("access-2"))}}));
    EXPECT_EQ(settings_.authTokenFor(QUrl(s("https://other.example/api/x"))), s("access-2"));
    EXPECT_FALSE(settings_.authTokenFor(QUrl(s("https://music.example/api/x"))));
}

TEST_F(SettingsRepositoryTest, ASessionOfAnOlderVersionBelongsToTheServerConfiguredWhenRead) {
    // No token_origin is seeded here, so the configured address stands in for it. The blanks
    // around the address show that it is trimmed before its origin is taken.
    store_.seed(s("server_url"), s(" https://music.example/base/ "));
    store_.seed(s("auth_token"), s("old-access"));
    store_.seed(s("refresh_token"), s("old-refresh"));
    EXPECT_EQ(settings_.authTokenFor(QUrl(s("https://music.example/api/x"))), s("old-access"));
    EXPECT_FALSE(settings_.authTokenFor(QUrl(s("https://other.example/api/x"))));

    // A new address first binds the session to the one configured until now.
    await(settings_.setServerUrl(s("https://other.example")));
    // The origin has to be written before the address. The other way round, the old token would
    // belong to the new server for as long as the origin was still missing.
    EXPECT_EQ(store_.writes(), (std::vector<Write>{{s("token_origin"), Value(kIssuerText)},
                                                   {s("server_url"), s("https://other.example")}}));
    EXPECT_FALSE(settings_.authTokenFor(QUrl(s("https://other.example/api/x"))));
    EXPECT_EQ(settings_.authTokenFor(QUrl(s("https://music.example/api/x"))), s("old-access"));

    // Without a session only the address is written; without an address the
    // build's default server is the configured one.
    FakePreferencesStore signedOut;
    SettingsRepository fresh(signedOut, clock_);
    EXPECT_EQ(fresh.tokenOrigin(), fresh.serverOrigin());
    // Only the host is compared, as the origin is normalised and the built-in address need not be
    // written in that form.
    EXPECT_EQ(fresh.serverOrigin().host(), QUrl(s(vorelune::build::kDefaultServerUrl)).host());
    await(fresh.setServerUrl(s("https://other.example")));
    EXPECT_EQ(signedOut.writes(),
              (std::vector<Write>{{s("server_url"), Value(s("https://other.example"))}}));

    // An origin that cannot be read (hand-edited) matches no URL at all.
    for (const Value& stored : {Value(s("")), Value(qint64{443}), Value(s("not a url"))}) {
        FakePreferencesStore edited;
        edited.seed(s("server_url"), s("https://music.example"));
        edited.seed(s("auth_token"), s("access"));
        edited.seed(s("token_origin"), stored);
        EXPECT_FALSE(SettingsRepository(edited, clock_)
                         .authTokenFor(QUrl(s("https://music.example/api/x"))));
    }
}

TEST_F(SettingsRepositoryTest, TokenExpiryOfAnotherTypeIsATypeError) {
    FakePreferencesStore store;
    // The text holds digits only, yet it is not converted: the getter throws instead of reporting
    // that there is no expiry. An unreadable origin or volume, by contrast, raises no error.
    store.seed(s("token_expires_at"), s("1700000000000"));
    SettingsRepository settings(store, clock_);
    EXPECT_THROW(settings.tokenExpiresAt(), PreferenceTypeError);
}

TEST_F(SettingsRepositoryTest, ThemeModeReadsOnlyExactNamesAndWritesThem) {
    // Names are matched whole and with their case, so "Light" and " light" both count as unknown
    // and give the default, dark.
    const std::vector<std::pair<QString, ThemeMode>> stored{
        {s("light"), ThemeMode::light}, {s("system"), ThemeMode::system},
        {s("dark"), ThemeMode::dark},   {s("Light"), ThemeMode::dark},
        {s("SYSTEM"), ThemeMode::dark}, {s(" light"), ThemeMode::dark},
        {s(""), ThemeMode::dark},       {s("sepia"), ThemeMode::dark},
    };
    for (const auto& [text, mode] : stored) {
        SCOPED_TRACE(text.toStdString());
        FakePreferencesStore store;
        store.seed(s("theme_mode"), text);
        EXPECT_EQ(SettingsRepository(store, clock_).themeMode(), mode);
    }
    // Each mode is written and read back, so the names used for writing must be the ones the
    // reader accepts.
    for (const auto& [mode, name] :
         {std::pair{ThemeMode::light, "light"}, std::pair{ThemeMode::dark, "dark"},
          std::pair{ThemeMode::system, "system"}}) {
        await(settings_.setThemeMode(mode));
        EXPECT_EQ(store_.values().at(s("theme_mode")), Value(s(name)));
        EXPECT_EQ(settings_.themeMode(), mode);
    }
}

TEST_F(SettingsRepositoryTest, RiftDeviceIdIsMadeOnceEvenBeforeItIsSaved) {
    store_.holdWrites();
    const QString first = settings_.getOrCreateRiftDeviceId();
    // The id is made from the clock at the first call. A second one made a second later would end
    // in 1123, which is why the clock is moved before asking again.
    EXPECT_EQ(first, s("device-1700000000123"));
    clock_.advance(1s);
    EXPECT_EQ(settings_.getOrCreateRiftDeviceId(), first);  // first write still held
    // One held write shows that the second call found the first id and did not start saving
    // another.
    EXPECT_EQ(store_.heldWrites(), 1);
    store_.releaseWrites();
    EXPECT_EQ(store_.writes(), (std::vector<Write>{{s("rift_device_id"), Value(first)}}));
}

TEST_F(SettingsRepositoryTest, RiftDeviceIdKeepsAStoredOneAndReplacesAnEmptyOne) {
    FakePreferencesStore stored;
    stored.seed(s("rift_device_id"), s("device-42"));
    EXPECT_EQ(SettingsRepository(stored, clock_).getOrCreateRiftDeviceId(), s("device-42"));

    FakePreferencesStore empty;
    // An empty id counts as none: a new one is made and saved over it, so later runs get the same
    // id.
    empty.seed(s("rift_device_id"), s(""));
    EXPECT_EQ(SettingsRepository(empty, clock_).getOrCreateRiftDeviceId(),
              s("device-1700000000123"));
    EXPECT_EQ(empty.values().at(s("rift_device_id")), Value(s("device-1700000000123")));
}

TEST_F(SettingsRepositoryTest, OptionalTextsAreStoredAndCleared) {
    await(settings_.setThemeJson(s(R"({"accent":"#FF0000"})")));
    EXPECT_EQ(settings_.themeJson(), s(R"({"accent":"#FF0000"})"));

    await(settings_.setCastLastDevice(s(R"({"id":"tv"})")));
    EXPECT_EQ(settings_.castLastDevice(), s(R"({"id":"tv"})"));
    // An empty text removes the key instead of storing an empty value, so the getter needs no
    // special case to report that no device is known.
    await(settings_.setCastLastDevice(s("")));
    EXPECT_EQ(settings_.castLastDevice(), std::nullopt);
    EXPECT_FALSE(store_.contains(s("cast_last_device")));

    FakePreferencesStore store;
    store.seed(s("rift_session_id"), s("session-7"));
    SettingsRepository settings(store, clock_);
    EXPECT_EQ(settings.riftSessionId(), s("session-7"));
    // Called without an argument, the setter removes the stored id; the list of writes below
    // records that as nullopt.
    await(settings.setRiftSessionId());
    EXPECT_EQ(settings.riftSessionId(), std::nullopt);
    await(settings.setRiftSessionId(s("session-8")));
    EXPECT_EQ(settings.riftSessionId(), s("session-8"));
    EXPECT_EQ(store.writes(), (std::vector<Write>{{s("rift_session_id"), std::nullopt},
                                                  {s("rift_session_id"), s("session-8")}}));
}

TEST_F(SettingsRepositoryTest, PlayerVolumeIsKeptWithinAPercent) {
    EXPECT_EQ(settings_.playerVolume(), 100);
    // The setter clamps before it stores, so -4 is saved as 0 and 250 as 100, and the file never
    // holds the raw number.
    for (const auto& [given, kept] :
         std::vector<std::pair<int, qint64>>{{35, 35}, {0, 0}, {100, 100}, {-4, 0}, {250, 100}}) {
        await(settings_.setPlayerVolume(given));
        EXPECT_EQ(store_.values().at(s("player_volume")), Value(kept)) << given;
        EXPECT_EQ(settings_.playerVolume(), kept) << given;
    }

    // A hand-edited file: out of range is clamped, another kind is ignored.
    struct Case {
        Value stored;
        int read;
    };
    // Seeding goes around the setter, so here the getter has to do the clamping itself: -20 reads
    // as 0 and 1000 as 100. Text is not a number to clamp and gives the default of 100.
    for (const Case& c : {Case{qint64{-20}, 0}, Case{qint64{1000}, 100}, Case{s("loud"), 100}}) {
        FakePreferencesStore store;
        store.seed(s("player_volume"), c.stored);
        EXPECT_EQ(SettingsRepository(store, clock_).playerVolume(), c.read);
    }
}

}  // namespace
