/*
 * Checks what screens see of the catalogue when the server fails, is replaced by a good answer or
 * is no longer watched. Each test sets the loopback server's answer, holds a provider open with
 * show(), and reads the outcome with settled(); invalidating the provider then makes it ask again.
 * Tracks fall back on the repository's last good list, while albums pass the failure on. The
 * handles from show() matter, since the remembered list lasts only as long as the repository is in
 * use.
 */
#include "features/catalog/providers/catalog_providers.h"

#include <gtest/gtest.h>

#include "catalog_test_fixture.h"
#include "core/api/api_exception.h"
#include "features/catalog/data/catalog_repository.h"

namespace vorelune::test {
namespace {

class CatalogProvidersTest : public CatalogTest {
protected:
    // Just an id and a title, enough for the tests to tell tracks apart.
    static Json trackJson(const QString& id, const QString& title) {
        return {{"id", id.toStdString()}, {"title", title.toStdString()}};
    }
    static QStringList titles(const QList<Track>& tracks) {
        QStringList out;
        for (const Track& track : tracks) {
            out << track.title();
        }
        return out;
    }

    const QString tracksPath = apiPath(QStringLiteral("/catalog/tracks"));
};

// While the track list is shown, its last good value stands in for failures:
// the screens see data, not an error, both for the list and for a detail.
TEST_F(CatalogProvidersTest, ShownTrackListOutlivesFailures) {
    Json ten = Json::array();
    QStringList tenTitles;
    for (int i = 1; i <= 10; ++i) {
        ten.push_back(trackJson(QStringLiteral("t%1").arg(i), QStringLiteral("Titre %1").arg(i)));
        tenTitles << QStringLiteral("Titre %1").arg(i);
    }
    server.on("GET", tracksPath, envelope(ten));
    // Held to the end of the test: it keeps the provider, and with it the repository that
    // remembers the list, through each invalidation below.
    const auto showList = show(tracksProvider);
    ASSERT_EQ(titles(settled(tracksProvider).requireValue()), tenTitles);

    server.on("GET", tracksPath, Reply::empty(503));
    container->invalidate(tracksProvider);
    const auto list = settled(tracksProvider);
    ASSERT_TRUE(list.isData());
    EXPECT_FALSE(list.hasError());
    EXPECT_EQ(titles(list.requireValue()), tenTitles);

    // Every track detail now fails. "t3" is among the ten remembered tracks and is answered from
    // them, while "t42" is not and stays an error.
    server.on("GET", apiPath("/catalog/tracks/*"), Reply::empty(500));
    const auto showT3 = show(trackDetailProvider("t3"));
    const auto t3 = settled(trackDetailProvider("t3"));
    ASSERT_TRUE(t3.isData());
    EXPECT_EQ(t3.requireValue().title(), QStringLiteral("Titre 3"));

    const auto showOther = show(trackDetailProvider("t42"));
    const auto other = settled(trackDetailProvider("t42"));
    EXPECT_TRUE(other.isError());

    // The last good list was empty: nothing stands in for the failure.
    server.on("GET", tracksPath, envelope(Json::array()));
    container->invalidate(tracksProvider);
    // Must settle before the 404 is set up, because this successful empty answer is what replaces
    // the ten tracks.
    ASSERT_TRUE(settled(tracksProvider).requireValue().isEmpty());
    server.on("GET", tracksPath, Reply::empty(404));
    container->invalidate(tracksProvider);
    const auto failed = settled(tracksProvider);
    ASSERT_TRUE(failed.isError());
    EXPECT_EQ(userMessage(failed.error()), QStringLiteral("Ressource introuvable."));
}

// The last good list goes with the repository, once no screen shows the
// catalogue any more.
TEST_F(CatalogProvidersTest, LastGoodListGoesWithTheLastWatcher) {
    server.on("GET", tracksPath, envelope(Json::array({trackJson("t1", "Un")})));
    {
        // The handle dies with this block and leaves the list without a watcher.
        const auto showList = show(tracksProvider);
        ASSERT_TRUE(settled(tracksProvider).isData());
    }
    // The repository is not removed at once. Asking again before it is gone could still find the
    // old list and hide the failure expected below.
    ASSERT_TRUE(processUntil([&] { return !container->exists(catalogRepositoryProvider); }));

    server.on("GET", tracksPath, Reply::empty(500));
    const auto showAgain = show(tracksProvider);
    EXPECT_TRUE(settled(tracksProvider).isError());
}

// Albums have no fallback: a failure after the retry is the provider's error.
// Each album id has its own value; showing one twice shares one request.
TEST_F(CatalogProvidersTest, AlbumsHaveNoFallback) {
    const QString albumsPath = apiPath("/catalog/albums");
    server.on("GET", albumsPath,
              envelope({{{"id", "a1"}, {"title", "Premier"}}, {{"id", 2}, {"title", "Second"}}}));
    server.on(
        "GET", albumsPath + "/a1",
        envelope({{"id", "a1"}, {"tracks", {trackJson("t1", "Un"), trackJson("t2", "Deux")}}}));
    server.on("GET", albumsPath + "/2", envelope({{"id", 2}, {"title", "Second"}}));
    const auto showAlbums = show(albumsProvider);
    // Both handles name the same album, so they share one provider and the server sees one
    // request, as counted below.
    const auto showA1 = show(albumDetailProvider("a1"));
    const auto showA1Again = show(albumDetailProvider("a1"));
    const auto show2 = show(albumDetailProvider("2"));

    const QList<Album> albums = settled(albumsProvider).requireValue();
    ASSERT_EQ(albums.size(), 2);
    EXPECT_EQ(albums[1].id(), QStringLiteral("2"));
    EXPECT_EQ(titles(settled(albumDetailProvider("a1")).requireValue().tracks()),
              QStringList({QStringLiteral("Un"), QStringLiteral("Deux")}));
    EXPECT_EQ(settled(albumDetailProvider("2")).requireValue().title(), QStringLiteral("Second"));
    EXPECT_EQ(server.requestCount("GET", albumsPath + "/a1"), 1);

    // The star covers the list and each album under it, and takes over from the answers set
    // earlier.
    server.on("GET", albumsPath + "*", Reply::empty(503));
    container->invalidate(albumsProvider);
    container->invalidate(albumDetailProvider("a1"));
    EXPECT_TRUE(settled(albumsProvider).isError());
    EXPECT_TRUE(settled(albumDetailProvider("a1")).isError());
    // One request from the first load, then nine for the failure: three attempts by the
    // repository, each sent three times by the client.
    EXPECT_EQ(server.requestCount("GET", albumsPath + "/a1"), 1 + 9);
    // The server would refuse this album too by now, but its provider was not invalidated and
    // keeps the value it has.
    EXPECT_TRUE(settled(albumDetailProvider("2")).isData()) << "not invalidated";
}

}  // namespace
}  // namespace vorelune::test
