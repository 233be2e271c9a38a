/*
 * Drives checkForUpdate() against a loopback server and compares what it returns or throws with a
 * table of expected results. A test registers a reply under the store path, then calls check(),
 * which waits for the coroutine and turns either ending into an Outcome. The table tests keep one
 * server for all their rows, so registering a reply again has to replace the one before it. The
 * time-out test can't wait that way: it must move a virtual clock while the check is still
 * suspended, so it starts the check in a small coroutine and turns the event loop itself.
 */
#include <gtest/gtest.h>

#include <QSysInfo>
#include <optional>

#include "core/http/http_client.h"
#include "core/update/update_checker.h"
#include "core/utils/clock.h"
#include "support/async.h"
#include "support/http_test_helpers.h"
#include "support/loopback_server.h"

using namespace vorelune;
using namespace vorelune::test;
using json = nlohmann::json;

namespace {

const QString kStorePath = QStringLiteral("/api/v1/apps/vorelune/updates");
// Expected when the store offers an update but its version, digest, URL or artifact can't be used.
const QString kIncomplete = QStringLiteral("Réponse de mise à jour incomplète reçue du Store.");
// Expected when no "data" object can be read at all. It shares the code "invalid_response" with
// the message above, so the text is what tells the two apart.
const QString kInvalid = QStringLiteral("Réponse invalide reçue du Store.");
// Fallback for store errors that bring no message of their own, and for connections that fail or
// stay silent.
const QString kUnreachable = QStringLiteral("Impossible de joindre le service de mise à jour.");
// Nothing is downloaded or hashed in these tests; the digest only has to come back unchanged in
// UpdateInfo::sha256.
const char kDigest[] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// The version goes into the query as current_version=1.4.0. The name and the build number do not
// appear in the expected request.
PackageInfo package() {
    return PackageInfo{.appName = QStringLiteral("Vorelune"),
                       .version = QStringLiteral("1.4.0"),
                       .buildNumber = QStringLiteral("27")};
}

// Complete artifact that the table rows damage one key at a time. The values here must match those
// in offered() below.
json fullArtifact() {
    return {{"url", "https://cdn.example.com/builds/Vorelune-2.0.0.dmg"},
            {"sha256", kDigest},
            {"fileName", "Vorelune-2.0.0.dmg"},
            {"size", 1024}};
}

// What a check gave: an answer or the store failure.
struct Outcome {
    // Stays empty when the check throws. The check itself returns an optional too, so an empty
    // error does not prove there is an answer, and the first test asserts both.
    std::optional<UpdateInfo> info;
    std::optional<UpdateCheckException> error;
};

// Blocks until the check ends. Only UpdateCheckException is turned into an Outcome; another
// exception type leaves this function and fails the test.
Outcome check(const QString& storeUrl, std::shared_ptr<Clock> clock = nullptr) {
    try {
        return {await(checkForUpdate(package(), storeUrl, std::move(clock))), std::nullopt};
    } catch (const UpdateCheckException& error) {
        // Copies the exception, because the caught object does not outlive the handler.
        return {std::nullopt, error};
    }
}

}  // namespace

TEST(UpdateCheckTest, AsksTheStoreWithTheQueryInOrderAndNoCredentials) {
    LoopbackServer server;
    server.on("GET", kStorePath, Reply::json({{"data", {{"available", false}}}}));

    // The configured URL's own path is replaced by the store's.
    const Outcome outcome = check(server.url(QStringLiteral("/store/v9/")));

    ASSERT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.info);
    // "No update" equals a default-built UpdateInfo, so no other field may be filled when the
    // store offers nothing.
    EXPECT_EQ(*outcome.info, UpdateInfo{});
    ASSERT_EQ(server.requestCount(), 1);
    // Copied out of the server's record, after the count has shown that there is one to
    // dereference.
    const RecordedRequest request = *server.lastRequest();
    EXPECT_EQ(request.method, "GET");
    // Compared as raw text, so a change in the order or the encoding of the parameters fails as
    // well. The architecture is read from the running machine, while the platform is written out.
    EXPECT_EQ(request.target,
              "/api/v1/apps/vorelune/updates?current_version=1.4.0&platform=linux&arch=" +
                  QSysInfo::currentCpuArchitecture().toUtf8() + "&channel=stable");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_FALSE(request.headers.contains("Authorization"));
    EXPECT_FALSE(request.headers.contains("Cookie"));
}

TEST(UpdateCheckTest, ReadsTheStoreAnswersTolerantly) {
    LoopbackServer server;
    // Valid JSON a little longer than what a store answer may be.
    const qint64 kAnswerCap = HttpClientOptions().maxBodyBytes;
    // The padding sits between the inner object and the last brace, where JSON allows blanks. The
    // body is the cap plus 30 bytes long and would parse as "no update", so its length is the one
    // reason to refuse it.
    const QByteArray oversized =
        "{\"data\": {\"available\": false}" + QByteArray(kAnswerCap, ' ') + "}";
    const QString base = server.baseUrl();
    // Builds a complete offer and lays the changes over it, so a row names just what differs.
    // Calling it with {} passes a null value, whose items() loop runs zero times and leaves the
    // offer whole.
    auto available = [](json changes) {
        json payload = {{"available", true},
                        {"version", "2.0.0"},
                        {"artifact", fullArtifact()},
                        {"releaseNotes", "Corrections"}};
        for (const auto& [key, value] : changes.items()) {
            // An artifact object is merged key by key: {"url": ""} empties the URL but keeps
            // digest, name and size. Anything else, such as the text "Vorelune.dmg", replaces the
            // artifact as a whole.
            if (key == "artifact" && value.is_object()) {
                for (const auto& [artifactKey, artifactValue] : value.items()) {
                    payload["artifact"][artifactKey] = artifactValue;
                }
            } else {
                payload[key] = value;
            }
        }
        return json{{"data", payload}};
    };
    // The UpdateInfo that matches the unchanged offer; the callback then applies the one
    // difference a row expects.
    auto offered = [](std::function<void(UpdateInfo&)> adjust) {
        UpdateInfo info{
            .available = true,
            .version = QStringLiteral("2.0.0"),
            .downloadUrl = QStringLiteral("https://cdn.example.com/builds/Vorelune-2.0.0.dmg"),
            .fileName = QStringLiteral("Vorelune-2.0.0.dmg"),
            .size = 1024,
            .sha256 = QString::fromLatin1(kDigest),
            .releaseNotes = QStringLiteral("Corrections")};
        adjust(info);
        return info;
    };
    // For rows whose odd input must still read as the full offer, such as "YeS" or " 2.0.0 ".
    auto same = [](UpdateInfo&) {};

    const struct {
        const char* label;
        Reply reply;
        std::optional<UpdateInfo> info;  // else the error below, code "invalid_response"
        QString error;
    } cases[] = {
        {"everything given", Reply::json(available({})), offered(same), {}},
        {"\"Yes\" in any case is true",
         Reply::json(available({{"available", "YeS"}})),
         offered(same),
         {}},
        {"\"on\" and \"1\" are true",
         Reply::json(available({{"available", "on"}})),
         offered(same),
         {}},
        {"a non-zero number is true",
         Reply::json(available({{"available", 2}})),
         offered(same),
         {}},
        {"\" true\" (leading blank) is false",
         Reply::json(available({{"available", " true"}})),
         UpdateInfo{},
         {}},
        {"0 is false", Reply::json(available({{"available", 0}})), UpdateInfo{}, {}},
        {"an object is false",
         Reply::json(available({{"available", json::object()}})),
         UpdateInfo{},
         {}},
        {"no \"available\"", Reply::json({{"data", {{"version", "2.0.0"}}}}), UpdateInfo{}, {}},
        {"artifact not an object", Reply::json(available({{"artifact", "Vorelune.dmg"}})),
         std::nullopt, kIncomplete},
        {"version made of blanks", Reply::json(available({{"version", "   "}})), std::nullopt,
         kIncomplete},
        {"version a number", Reply::json(available({{"version", 2}})), std::nullopt, kIncomplete},
        {"no digest", Reply::json(available({{"artifact", {{"sha256", nullptr}}}})), std::nullopt,
         kIncomplete},
        {"empty url", Reply::json(available({{"artifact", {{"url", ""}}}})), std::nullopt,
         kIncomplete},
        {"a path is on the store's host",
         Reply::json(available({{"artifact", {{"url", "/files/Vorelune.dmg"}}}})),
         offered(
             [&](UpdateInfo& i) { i.downloadUrl = base + QStringLiteral("/files/Vorelune.dmg"); }),
         {}},
        {"an absolute URL stays as given",
         Reply::json(available({{"artifact", {{"url", " https://other.example.org/a.dmg?t=1 "}}}})),
         offered([](UpdateInfo& i) {
             // The blanks around the URL are gone, while its foreign host and its query are kept.
             i.downloadUrl = QStringLiteral("https://other.example.org/a.dmg?t=1");
         }),
         {}},
        {"a fractional size is cut",
         Reply::json(available({{"artifact", {{"size", 1048576.9}}}})),
         offered([](UpdateInfo& i) { i.size = 1048576; }),
         {}},
        {"a size in a text is not read",
         Reply::json(available({{"artifact", {{"size", "123"}}}})),
         offered([](UpdateInfo& i) { i.size.reset(); }),
         {}},
        {"a size beyond any integer is none",
         Reply::json(available({{"artifact", {{"size", 1e300}}}})),
         offered([](UpdateInfo& i) { i.size.reset(); }),
         {}},
        {"blank notes and name are none",
         Reply::json(available({{"releaseNotes", " "}, {"artifact", {{"fileName", ""}}}})),
         offered([](UpdateInfo& i) {
             // A blank text must read as absent, not as an empty string, hence reset() on both
             // fields.
             i.releaseNotes.reset();
             i.fileName.reset();
         }),
         {}},
        {"texts are trimmed",
         Reply::json(available({{"version", " 2.0.0 "}, {"releaseNotes", "\nCorrections\n"}})),
         offered(same),
         {}},
        {"no data object", Reply::json({{"ok", true}}), std::nullopt, kInvalid},
        {"data is a list", Reply::json({{"data", json::array()}}), std::nullopt, kInvalid},
        {"a JSON list", Reply::json(json::array({1, 2})), std::nullopt, kInvalid},
        {"plain text", Reply::text("maintenance"), std::nullopt, kInvalid},
        {"broken JSON", Reply::text("{\"data\": ", 200, "application/json"), std::nullopt,
         kInvalid},
        {"empty body", Reply::empty(204), std::nullopt, kInvalid},
        // Past the cap of an answer, the store is not read further: one that
        // then falls silent fails at once, one that says so before sending.
        {"an answer past its cap",
         Reply::text(oversized, 200, "application/json").chunked().stallMidBody(kAnswerCap + 65536),
         std::nullopt, kInvalid},
        {"an answer announced past its cap",
         Reply::text(oversized, 200, "application/json").stallMidBody(16), std::nullopt, kInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Replaces the reply of the previous row under the same path.
        server.on("GET", kStorePath, c.reply);
        const Outcome outcome = check(base);
        // A row without an expected info is a failure row.
        if (c.info) {
            ASSERT_FALSE(outcome.error) << outcome.error->message().toStdString();
            EXPECT_EQ(*outcome.info, *c.info);
        } else {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->message(), c.error);
            // Holds for incomplete offers and unreadable answers alike, whichever message the row
            // expects.
            EXPECT_EQ(outcome.error->code(), QStringLiteral("invalid_response"));
        }
    }
}

TEST(UpdateCheckTest, GivesTheMessageOfEachStoreError) {
    LoopbackServer server;
    // Wraps an error object as {"error": ...} under the given HTTP status. Rows that need another
    // shape build their reply directly.
    auto error = [](json error, int status) { return Reply::json({{"error", error}}, status); };
    const struct {
        const char* label;
        Reply reply;
        QString message;
        // Empty when the answer carries no error object to take a code from.
        std::optional<QString> code;
    } cases[] = {
        {"rate limited: our text, not the store's",
         error({{"code", "rate_limited"}, {"message", "Slow down"}}, 429),
         QStringLiteral("Trop de vérifications ont été effectuées. Réessayez plus tard."),
         QStringLiteral("rate_limited")},
        {"invalid parameters", error({{"code", "invalid_parameters"}}, 400),
         QStringLiteral("La requête de mise à jour envoyée au Store est invalide."),
         QStringLiteral("invalid_parameters")},
        {"not found", error({{"code", " not_found "}, {"message", "No such app"}}, 404),
         QStringLiteral("Vorelune est introuvable dans le Store."), QStringLiteral("not_found")},
        {"another code: the store's message",
         error({{"code", "maintenance"}, {"message", " Store en maintenance. "}}, 503),
         QStringLiteral("Store en maintenance."), QStringLiteral("maintenance")},
        {"a code without message", error({{"code", "boom"}}, 500), kUnreachable,
         QStringLiteral("boom")},
        {"an error that is a text", Reply::json({{"error", "boom"}}, 500), kUnreachable,
         std::nullopt},
        {"no body", Reply::empty(502), kUnreachable, std::nullopt},
        {"an HTML page", Reply::text("<h1>Bad gateway</h1>", 502, "text/html"), kUnreachable,
         std::nullopt},
        {"connection dropped", Reply::dropBeforeAnswer(), kUnreachable, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        server.on("GET", kStorePath, c.reply);
        const Outcome outcome = check(server.baseUrl());
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->message(), c.message);
        // Message and code are settled separately: {"code": "boom"} without a message keeps "boom"
        // but shows the fallback text. Codes are trimmed first, so " not_found " is still
        // recognised.
        EXPECT_EQ(outcome.error->code(), c.code);
    }

    SCOPED_TRACE("connection refused");
    // No server is involved here, so the table's replies play no part.
    const Outcome refused = check(unreachableBaseUrl());
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->message(), kUnreachable);
    EXPECT_EQ(refused.error->code(), std::nullopt);
}

TEST(UpdateCheckTest, AStoreSilentForThirtySecondsIsUnreachable) {
    LoopbackServer server;
    server.on("GET", kStorePath, Reply::hang());
    // Shared with the check, which sets its time-out on this clock while the test moves it. No
    // real thirty seconds pass.
    auto clock = std::make_shared<VirtualClock>();
    struct State {
        std::optional<UpdateCheckException> error;
        bool done = false;
    };
    // Shared: a test that stops early leaves the check writing into live memory.
    auto state = std::make_shared<State>();
    // Task and state are parameters, not captures, because parameters live in the coroutine's
    // frame. The lambda object itself is gone at the end of this statement, while the coroutine is
    // still waiting.
    [](QCoro::Task<std::optional<UpdateInfo>> task, std::shared_ptr<State> state) -> QCoro::Task<> {
        try {
            // The answer is dropped. If one came, error would stay empty and the assertion on it
            // below would fail.
            co_await std::move(task);
        } catch (const UpdateCheckException& e) {
            state->error.emplace(e);
        }
        // Set last and for both endings, so whoever sees done can already read error.
        state->done = true;
    }(checkForUpdate(package(), server.baseUrl(), clock), state);
    // Once the request is out, the only timer left is the receive time-out.
    ASSERT_TRUE(processUntil([&] {
        // Advancing before the time-out is armed would make it count from the later moment. The
        // clock has not moved yet, so the full 30'000 ms must still be due.
        return server.requestCount() == 1 && clock->nextDueIn() == std::optional(30'000ms);
    }));

    clock->advance(29'999ms);
    // Gives a time-out that came too early the chance to show itself before the check below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(state->done);
    // 29'999 + 1 = 30'000 ms, exactly the limit.
    clock->advance(1ms);
    ASSERT_TRUE(processUntil([&] { return state->done; }));
    ASSERT_TRUE(state->error);
    EXPECT_EQ(state->error->message(), kUnreachable);
    // No code, since the store never sent an answer to take one from.
    EXPECT_EQ(state->error->code(), std::nullopt);
}
