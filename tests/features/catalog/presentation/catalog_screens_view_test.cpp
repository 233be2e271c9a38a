/*
 * Shows the catalogue and album pages in a real window and works them with mouse and keyboard. A
 * test builds the model as the model tests do, then show() loads the page with that model and the
 * router. Items are found by accessible name or object name, and the outcome is read from the
 * fetch counters, the router or the audio handler's queue. The view uses the model and the model
 * uses the container, so they are taken down in that order. The keyboard test adds a dialog layer
 * beside the page, as the track menu opens there.
 */
#include <QAccessible>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "catalog_screens_fixture.h"
#include "features/catalog/presentation/album_detail_model.h"
#include "features/catalog/presentation/catalog_screen_model.h"
#include "shared/views/dialog_host.h"
#include "shared/views/qml_view_helpers.h"
#include "shared/views/view_url.h"

namespace vorelune {
namespace {

using test::processUntil;

// The catalogue's pages in a window of their own, found by the accessible
// names a listener would use.
class CatalogScreensViewTest : public test::CatalogScreensFixture {
protected:
    // Accessibility is switched on before any page is made, because the tests look items up by
    // their accessible names.
    void SetUp() override {
        CatalogScreensFixture::SetUp();
        QAccessible::setActive(true);
        test::prepareEngine(engine);
    }

    // The view goes first, since its bindings read the model and the router; then the model, then
    // the container in the base class. The check covers a test that ended before it had a view.
    void TearDown() override {
        if (view) {
            test::releaseView(view, window);
        }
        model.reset();
        CatalogScreensFixture::TearDown();
    }

    // The model and the router are passed as initial properties, so the page's bindings have them
    // from the first evaluation. The model must therefore be set before this call. A failed
    // assertion leaves just this function, not the test that called it.
    void show(const QString& type, int width, int height = 800) {
        window.resize(width, height);
        QQmlComponent component(&engine, viewUrl(type));
        view.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("model"), QVariant::fromValue(model.get())},
             {QStringLiteral("router"), QVariant::fromValue(router.get())},
             {QStringLiteral("parent"), QVariant::fromValue(window.contentItem())}})));
        ASSERT_TRUE(view) << component.errorString().toStdString();
        view->setSize(QSizeF(width, height));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Rendering a frame brings layout and delegates up to date, so positions and rows can be
        // read right after show().
        window.grabWindow();
    }

    // Searches below the page's view, so items of the dialog layer are not found here. Gives null
    // when nothing matches.
    QQuickItem* named(const QString& name) const {
        const QList<QQuickItem*> found = test::itemsNamed(view.get(), name);
        return found.isEmpty() ? nullptr : found.first();
    }
    // The first shown item with that object name.
    QQuickItem* item(const QString& objectName) const {
        // Hidden items are passed over, so null can mean that the item exists but is not shown.
        QList<QQuickItem*> found;
        test::collectItems(
            view.get(),
            [&](QQuickItem* i) { return i->objectName() == objectName && i->isVisible(); }, found);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Clicks through the window at the item's centre, so the event takes the normal path and lands
    // on whatever lies on top there. The item has to be inside the window.
    void click(QQuickItem* target) {
        const QPointF centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    }

    // Hides the audio engine of the same name in the base fixture. Members are destroyed in
    // reverse order, so the QML engine and the window outlast the view.
    QQmlEngine engine;
    QQuickWindow window;
    // Kept as a plain QObject so that the same fixture can hold the model of either page.
    std::unique_ptr<QObject> model;
    std::unique_ptr<QQuickItem> view;
};

// Gives null for an index that has no delegate at the moment, such as a tile far out of sight.
QQuickItem* gridItem(QQuickItem* grid, int index) {
    QQuickItem* found = nullptr;
    QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, found),
                              Q_ARG(int, index));
    return found;
}

TEST_F(CatalogScreensViewTest, TheAlbumGridTakesItsColumnsFromItsWidth) {
    // Fourteen albums fill more than two rows even at six columns, so the first tile of the second
    // row exists at every width tried.
    for (int i = 0; i < 14; ++i) {
        albums->items.append(
            album(QStringLiteral("a%1").arg(i), QStringLiteral("Album %1").arg(i)));
    }
    start();
    // The fixture owns the model; the typed pointer is kept because the member is a plain QObject
    // and the tab has to be set.
    auto* screen = new CatalogScreenModel(context());
    model.reset(screen);
    finishFetches();
    screen->setCurrentTab(CatalogScreenModel::AlbumsTab);

    // One width just below the first step, one on it, and one on the last step. The same model
    // serves all three views.
    for (const auto& [width, columns] : {std::pair{519, 2}, {520, 3}, {1400, 6}}) {
        SCOPED_TRACE(width);
        show(QStringLiteral("CatalogScreen"), width);
        QQuickItem* grid = item(QStringLiteral("albumGrid"));
        ASSERT_TRUE(grid && grid->isVisible());
        ASSERT_EQ(grid->width(), width);
        EXPECT_EQ(grid->property("columns").toInt(), columns);

        // The last tile of the first row and the first of the second.
        QQuickItem* first = gridItem(grid, 0);
        // With 3 columns these are indexes 2 and 3: index 2 must share the first tile's row, and
        // index 3 must start the next row under it.
        QQuickItem* lastOfRow = gridItem(grid, columns - 1);
        QQuickItem* nextRow = gridItem(grid, columns);
        ASSERT_TRUE(first && lastOfRow && nextRow);
        EXPECT_EQ(lastOfRow->y(), first->y());
        EXPECT_GT(lastOfRow->x(), first->x());
        EXPECT_GT(nextRow->y(), first->y());
        EXPECT_EQ(nextRow->x(), first->x());
        // Tiles 16 apart, 0.78 as wide as tall.
        QQuickItem* tile = first->childItems().value(0);
        ASSERT_TRUE(tile);
        EXPECT_NEAR(tile->width() / tile->height(), 0.78, 0.001);
        // A cell is as wide as a tile plus the gap. With 3 columns the last cell starts two cells
        // after the first; taking off the tile's width and (3 - 2) cells leaves one cell less one
        // tile, the gap of 16.
        EXPECT_NEAR(lastOfRow->x() - (first->x() + tile->width()) - (columns - 2) * first->width(),
                    16, 0.01);
        // The view is released before the next round makes another one in the same window.
        test::releaseView(view, window);
    }
}

TEST_F(CatalogScreensViewTest, AnEmptyTrackListOffersToRefreshAndTheSearchBarIsAButton) {
    start({}, QStringLiteral("/catalog"));
    model = std::make_unique<CatalogScreenModel>(context());
    finishFetches();
    show(QStringLiteral("CatalogScreen"), 900);

    ASSERT_TRUE(named(QStringLiteral("Aucun titre public pour le moment.")));
    QQuickItem* refresh = named(QStringLiteral("Actualiser"));
    ASSERT_TRUE(refresh);
    // The button belongs to the tab on show: the track counter goes from 1 to 2 and the album
    // counter stays at 1.
    click(refresh);
    finishFetches();
    EXPECT_EQ(tracks->fetches, 2);
    EXPECT_EQ(albums->fetches, 1);

    QQuickItem* search = named(QStringLiteral("Rechercher dans le catalogue"));
    ASSERT_TRUE(search);
    click(search);
    EXPECT_EQ(router->location(), "/search");
}

TEST_F(CatalogScreensViewTest, AnAlbumWithoutTracksDisablesBothButtons) {
    // Twelve tracks are announced and none listed: the count text still says 12, but both buttons
    // are off and the page says that no track is available.
    const Album empty = album("a1", "Vide", {}, 12, 0);
    start({di::overrideWithValue(albumDetailProvider(QStringLiteral("a1")),
                                 di::AsyncValue<Album>::data(empty))});
    model = std::make_unique<AlbumDetailModel>(context(QStringLiteral("a1")));
    show(QStringLiteral("AlbumDetailScreen"), 900);

    QQuickItem* play = item(QStringLiteral("playAlbum"));
    QQuickItem* shuffle = item(QStringLiteral("shuffleAlbum"));
    ASSERT_TRUE(play && shuffle);
    EXPECT_TRUE(play->isVisible());
    EXPECT_EQ(play->property("text").toString(), "Lire");
    EXPECT_EQ(shuffle->property("text").toString(), "Shuffle");
    EXPECT_FALSE(play->isEnabled());
    EXPECT_FALSE(shuffle->isEnabled());
    EXPECT_TRUE(named(QStringLiteral("Aucune piste disponible.")));
    EXPECT_EQ(item(QStringLiteral("albumCount"))->property("text").toString(), "12 pistes • 0:00");
}

TEST_F(CatalogScreensViewTest, AnAlbumWithTracksListsThemUnderItsButtons) {
    const Album full = album("a1", "Deux", tracksNamed({"t1", "t2"}));
    start({di::overrideWithValue(albumDetailProvider(QStringLiteral("a1")),
                                 di::AsyncValue<Album>::data(full))});
    model = std::make_unique<AlbumDetailModel>(context(QStringLiteral("a1")));
    show(QStringLiteral("AlbumDetailScreen"), 900);

    // A row's accessible name joins its title and its artist, both derived from the id by the
    // fixture.
    QQuickItem* row = named(QStringLiteral("Titre t2, Artiste t2"));
    ASSERT_TRUE(row);
    QQuickItem* play = item(QStringLiteral("playAlbum"));
    ASSERT_TRUE(play);
    EXPECT_TRUE(play->isEnabled());
    EXPECT_FALSE(named(QStringLiteral("Aucune piste disponible.")));
    // Clicking the second row queues the whole album and starts at t2.
    click(row);
    EXPECT_TRUE(queued({"t1", "t2"}, "t2"));
}

// In the smallest window the album's page scrolls as one column: its header
// goes up with the rows, and the first and the last row are both reached.
TEST_F(CatalogScreensViewTest, TheAlbumPageScrollsAsOneColumnInTheSmallestWindow) {
    QStringList ids;
    for (int i = 1; i <= 30; ++i) {
        ids.append(QStringLiteral("t%1").arg(i));
    }
    start({di::overrideWithValue(
        albumDetailProvider(QStringLiteral("a1")),
        di::AsyncValue<Album>::data(album("a1", "Trente", tracksNamed(ids))))});
    model = std::make_unique<AlbumDetailModel>(context(QStringLiteral("a1")));
    // Thirty rows cannot fit in a height of 560, so the last one can be reached by scrolling
    // alone.
    show(QStringLiteral("AlbumDetailScreen"), 400, 560);

    QQuickItem* list = item(QStringLiteral("albumTracks"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(named(QStringLiteral("Titre t1, Artiste t1")));
    // The last rows may get their delegates after the jump, so the test waits for t30 to turn up.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    ASSERT_TRUE(test::processUntil(
        [&] { return named(QStringLiteral("Titre t30, Artiste t30")) != nullptr; },
        std::chrono::seconds(2)));
    // The header went up with the rows.
    QQuickItem* play = item(QStringLiteral("playAlbum"));
    // Either the header's button is no longer shown, which gives null, or its lower edge is at or
    // above the top of the window.
    EXPECT_TRUE(!play || play->mapToScene(QPointF(0, play->height())).y() <= 0);
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    ASSERT_TRUE(
        test::processUntil([&] { return named(QStringLiteral("Titre t1, Artiste t1")) != nullptr; },
                           std::chrono::seconds(2)));
}

// The root view's dialog layer over the test's window: the dialogs of the
// container's host, each loaded with its model, as the app shows them.
std::unique_ptr<QQuickItem> showDialogs(QQmlEngine& engine, QQuickWindow& window,
                                        DialogHost& host) {
    // Each entry of the host becomes a Loader that gets its view's address and model as required
    // properties. The Loader sets its source once complete, passing the model along, so a dialog
    // has its model from creation. The caller owns the layer and has to release it while the
    // engine, the window and the host are still there.
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Vorelune
        Item {
            id: layer
            required property DialogHost host
            Repeater {
                model: layer.host
                delegate: Loader {
                    required property url viewUrl
                    required property QtObject viewModel
                    Component.onCompleted: setSource(viewUrl, { model: viewModel })
                }
            }
        })",
                      QUrl(QStringLiteral("qrc:/test/Dialogs.qml")));
    std::unique_ptr<QQuickItem> layer(
        qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("host"), QVariant::fromValue(&host)},
             {QStringLiteral("parent"), QVariant::fromValue(window.contentItem())}})));
    // A fatal assertion is not possible in a function that returns a value, so the caller checks
    // the result again.
    EXPECT_TRUE(layer) << component.errorString().toStdString();
    return layer;
}

// The keyboard plays a row whatever the mouse did on it before: once Escape
// has closed the track menu of a right click (the row gets the keyboard back),
// after a right press let go off the row (no click comes to end it), and on
// the row a reused delegate shows next.
TEST_F(CatalogScreensViewTest, AfterARightClickTheKeyboardStillPlaysTheRows) {
    // Forty rows are far more than a window 700 high can show, which the scrolling at the end
    // needs.
    QStringList ids;
    for (int i = 0; i < 40; ++i) {
        ids.append(QStringLiteral("t%1").arg(i));
    }
    tracks->items = tracksNamed(ids);
    start({}, QStringLiteral("/catalog"));
    model = std::make_unique<CatalogScreenModel>(context());
    finishFetches();
    show(QStringLiteral("CatalogScreen"), 900, 700);
    std::shared_ptr<DialogHost> host = container->read(dialogHostProvider);
    std::unique_ptr<QQuickItem> dialogs = showDialogs(engine, window, *host);
    ASSERT_TRUE(dialogs);
    // Key events reach an item through the active window, so the test waits for activation before
    // it sends one.
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const auto rowOf = [&](const QString& id) {
        return named(QStringLiteral("Titre %1, Artiste %1").arg(id));
    };
    const auto centreOf = [](QQuickItem* row) {
        return row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
    };
    // Presses on the row but moves 200 down before letting go, so the row sees a right press that
    // does not end as a click on it.
    const auto rightPressLetGoElsewhere = [&](QQuickItem* row) {
        const QPoint away = centreOf(row) + QPoint(0, 200);
        QTest::mousePress(&window, Qt::RightButton, {}, centreOf(row));
        QTest::mouseMove(&window, away);
        QTest::mouseRelease(&window, Qt::RightButton, {}, away);
        QCoreApplication::processEvents();
    };

    // Each key gets a row of its own, so the queue check cannot pass on the track that the round
    // before started.
    const QList<QPair<QString, Qt::Key>> afterMenu{{QStringLiteral("t1"), Qt::Key_Space},
                                                   {QStringLiteral("t2"), Qt::Key_Return},
                                                   {QStringLiteral("t3"), Qt::Key_Enter}};
    for (const auto& [id, key] : afterMenu) {
        SCOPED_TRACE(id.toStdString());
        QQuickItem* row = rowOf(id);
        ASSERT_TRUE(row);
        // The row holds the keyboard.
        row->forceActiveFocus(Qt::TabFocusReason);
        QTest::mouseClick(&window, Qt::RightButton, {}, centreOf(row));
        // The menu is looked for from the window's content item, because the dialogs sit beside
        // the page's view and not below it.
        ASSERT_TRUE(processUntil([&] {
            return !test::itemsNamed(window.contentItem(), QStringLiteral("Lire maintenant"))
                        .isEmpty();
        }));
        QTest::keyClick(&window, Qt::Key_Escape);
        ASSERT_TRUE(processUntil([&] { return host->count() == 0; }));
        // The row must get the focus back by itself once the menu is closed; the key press that
        // follows goes to whatever holds it.
        EXPECT_TRUE(processUntil([&] { return row->hasActiveFocus(); }));
        QTest::keyClick(&window, key);
        EXPECT_TRUE(queued(ids, id));
    }

    QQuickItem* row = rowOf(QStringLiteral("t4"));
    ASSERT_TRUE(row);
    rightPressLetGoElsewhere(row);
    // No menu came up, which confirms that the press let go elsewhere did not count as a click.
    EXPECT_EQ(host->count(), 0);
    row->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_TRUE(queued(ids, QStringLiteral("t4")));

    // Row t5's delegate, scrolled away row by row until it comes back below
    // as another row.
    QPointer<QQuickItem> reused = rowOf(QStringLiteral("t5"));
    ASSERT_TRUE(reused);
    rightPressLetGoElsewhere(reused);
    QQuickItem* list = item(QStringLiteral("trackList"));
    ASSERT_TRUE(list);
    // Scrolls by 40 at a time and lets the list handle each step, stopping as soon as the delegate
    // shows another title. The limit of 2400 ends the loop if that does not happen.
    for (qreal y = 0; reused && reused->property("title").toString() == "Titre t5" && y < 2400;
         y += 40) {
        list->setProperty("contentY", y);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(reused && reused->property("title").toString() != "Titre t5")
        << "the delegate was not reused";
    // Drops the six characters of "Titre " to get the id, so "Titre t17" gives "t17". Which row
    // the delegate ends up as depends on the list, so it is read and not assumed.
    const QString shown = reused->property("title").toString().mid(6);
    reused->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_TRUE(queued(ids, shown)) << shown.toStdString();
    // The fixture's TearDown releases just the page's view, so the dialog layer is released here.
    test::releaseView(dialogs, window);
}

}  // namespace
}  // namespace vorelune
