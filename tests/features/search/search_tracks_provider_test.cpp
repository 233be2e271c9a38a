/*
 * Checks the provider behind catalogue searches against a loopback server: when it sends a
 * request, what text it sends and how it reports a failure. A test scripts the search route, shows
 * the provider for a query, waits for its value to settle and counts the requests recorded. The
 * query text is the provider's key, so two texts that differ only in outer blanks are two separate
 * searches.
 */
#include "features/search/providers/search_tracks_provider.h"

#include <gtest/gtest.h>

#include "core/http/http_failure.h"
#include "features/catalog/catalog_test_fixture.h"

namespace vorelune::test {
namespace {

class SearchTracksTest : public CatalogTest {
protected:
    const QString searchPath = apiPath(QStringLiteral("/catalog/search"));
};

TEST_F(SearchTracksTest, BlankQueriesGiveNothingWithoutARequest) {
    // The route would answer with a track, so a request sent by mistake would show in the value as
    // well as in the count.
    server.on("GET", searchPath, envelope({{{"id", "t1"}}}));
    for (const QString& query : {QString(), QStringLiteral("   "), QStringLiteral(" \t\n ")}) {
        SCOPED_TRACE(query.toStdString());
        const auto showing = show(searchTracksProvider(query));
        const auto value = settled(searchTracksProvider(query));
        ASSERT_TRUE(value.isData());
        EXPECT_TRUE(value.requireValue().isEmpty());
    }
    // Counts requests of whatever method and path, not just searches.
    EXPECT_EQ(server.requestCount(), 0);
}

// The text goes out as typed, blanks included; each text has its own value,
// and showing the same text twice shares one request.
TEST_F(SearchTracksTest, SendsTheQueryAsTyped) {
    server.on("GET", searchPath,
              envelope({{{"id", "t1"}, {"title", "Été"}}, {{"id", "t2"}, {"title", "Hiver"}}}));
    const QString query = QStringLiteral(" été indien ");
    const auto showing = show(searchTracksProvider(query));
    // Both showings are held at once, and the single request counted below proves that they share
    // one value.
    const auto showingAgain = show(searchTracksProvider(query));
    const QList<Track> found = settled(searchTracksProvider(query)).requireValue();
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].title(), QStringLiteral("Été"));

    const auto requests = server.requests("GET", searchPath);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].queryValue("q"), query);

    // Without its outer blanks the text is another key, so it brings a second request instead of
    // reusing the first answer.
    const auto showingTrimmed = show(searchTracksProvider(query.trimmed()));
    ASSERT_TRUE(settled(searchTracksProvider(query.trimmed())).isData());
    EXPECT_EQ(server.requestCount("GET", searchPath), 2);
    EXPECT_EQ(server.lastRequest()->queryValue("q"), query.trimmed());
}

// No retry of its own: only the shared client resends a failed read.
TEST_F(SearchTracksTest, FailuresAreNotRetriedBySearch) {
    // `requests` is how many times the client sends the read in total: a 503 is tried three times,
    // a 500 once. If search retried as well, these numbers would grow.
    const struct {
        const char* name;
        int status;
        int requests;
    } cases[] = {{"gateway", 503, 3}, {"server error", 500, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the query, so the second case cannot be given the value settled
        // by the first.
        const QString query = QString::fromLatin1(c.name);
        server.on("GET", searchPath, Reply::empty(c.status));
        server.clearRequests();
        const auto showing = show(searchTracksProvider(query));
        const auto value = settled(searchTracksProvider(query));
        ASSERT_TRUE(value.isError());
        EXPECT_EQ(server.requestCount("GET", searchPath), c.requests);
    }
}

}  // namespace
}  // namespace vorelune::test
