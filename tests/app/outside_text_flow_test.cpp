#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQuickItem>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "app/app_flow_fixture.h"
#include "features/library/presentation/library_screen_model.h"
#include "features/library/presentation/playlist_detail_model.h"
#include "shared/views/qml_view_helpers.h"
#include "support/async.h"

namespace vorelune {
namespace {

using namespace std::chrono_literals;
using OutsideTextFlowTest = test::AppFlowTest;

// The visible text items of the window that show `text` (within a longer
// text or alone).
QList<QQuickItem*> textsShowing(QQuickWindow& window, const QString& text) {
    QList<QQuickItem*> found;
    test::collectItems(
        window.contentItem(),
        [&](QQuickItem* item) {
            return item->inherits("QQuickText") && item->isVisible() &&
                   item->property("text").toString().contains(text);
        },
        found);
    return found;
}

// What the server sends is shown as written. A playlist name with markup (an
// image from another address, bold) made through the server's API, as any
// client of the account could, reads literally in the library and on the
// playlist's page, and nothing asks that address for the image.
TEST_F(OutsideTextFlowTest, MarkupFromTheServerIsShownAsWrittenAndFetchesNothing) {
    // Where a rich text would fetch its image.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    int fetches = 0;
    QObject::connect(&probe, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = probe.nextPendingConnection()) {
            ++fetches;
            socket->abort();
            socket->deleteLater();
        }
    });
    const QString name =
        QStringLiteral("<img src=\"http://127.0.0.1:%1/x.png\"> <b>x</b>").arg(probe.serverPort());

    const test::HttpReply created =
        demo.sendJson("POST", QStringLiteral("/api/vorelune/apps/v2/playlists"), bearer,
                      {{"name", name.toStdString()}});
    ASSERT_EQ(created.status, 201);
    const QString playlistId =
        QString::fromStdString(created.json()["data"].value("id", std::string()));
    ASSERT_EQ(
        demo.sendJson("POST",
                      QStringLiteral("/api/vorelune/apps/v2/playlists/%1/tracks").arg(playlistId),
                      bearer, {{"track_ids", std::vector<std::string>{"tr-005"}}})
            .status,
        200);

    startApp();
    test::AppViewWindow root(*app, {1000, 700});
    ASSERT_TRUE(root.view);
    ASSERT_TRUE(test::processUntil([&] { return shell() != nullptr; }, 20s));

    auto expectPlain = [&](const char* where) {
        SCOPED_TRACE(where);
        QList<QQuickItem*> shown;
        ASSERT_TRUE(test::processUntil(
            [&] { return !(shown = textsShowing(root.window, name)).isEmpty(); }, 20s));
        for (QQuickItem* item : shown) {
            EXPECT_EQ(item->property("textFormat").toInt(), 0) << "not Text.PlainText";
        }
        // Drawn, as a person sees it.
        root.window.grabWindow();
    };

    router().go(QStringLiteral("/library"));
    LibraryScreenModel* library = nullptr;
    ASSERT_TRUE(test::processUntil(
        [&] { return (library = qobject_cast<LibraryScreenModel*>(test::topModelOf(*app))); }));
    library->setCurrentTab(1);
    expectPlain("the library's playlists");

    library->openPlaylist(playlistId);
    ASSERT_TRUE(test::processUntil([&] {
        auto* detail = qobject_cast<PlaylistDetailModel*>(test::topModelOf(*app));
        return detail && detail->tracks()->count() == 1;
    }));
    expectPlain("the playlist's page");

    // A fetch would have started while the pages were drawn.
    test::processFor(500ms);
    EXPECT_EQ(fetches, 0);

    // The same name in a text that reads markup does ask: the check above
    // can see a fetch.
    QQmlComponent component(&root.engine);
    component.setData("import QtQuick\nText {}", QUrl(QStringLiteral("qrc:/test/RichName.qml")));
    std::unique_ptr<QQuickItem> rich(
        qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("text"), name},
             {QStringLiteral("parent"), QVariant::fromValue(root.window.contentItem())}})));
    ASSERT_TRUE(rich) << component.errorString().toStdString();
    root.window.grabWindow();
    EXPECT_TRUE(test::processUntil([&] { return fetches > 0; }, 10s));
    test::releaseView(rich, root.window);
}

}  // namespace
}  // namespace vorelune
