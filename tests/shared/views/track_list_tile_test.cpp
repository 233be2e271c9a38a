/*
 * Checks the track list from both sides: the model that turns tracks into row texts and row
 * changes, and the QML tile that turns clicks into signals. The model tests load one list, listen
 * to the model's signals, load a second list and compare what was announced with what had to
 * change. The tile test needs a shown window, because it sends real mouse events through it.
 */
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QSignalSpy>
#include <QTest>

#include "core/models/track.h"
#include "qml_view_helpers.h"
#include "shared/views/track_list_model.h"

namespace vorelune {
namespace {

// The defaults, an empty title and a duration of 0, are what the text tests use for missing
// details.
Track track(const QString& id, const QString& title = {}, qint64 durationMs = 0) {
    return Track(Track::Fields{.id = id, .title = title, .durationMs = durationMs});
}

// Title and duration follow from the id alone, so the same id in two lists gives equal tracks and
// counts as an unchanged row.
QList<Track> tracks(const QStringList& ids) {
    QList<Track> list;
    for (const QString& id : ids) {
        list.append(track(id, QStringLiteral("Titre ") + id, 1000));
    }
    return list;
}

// A missing title falls back to the id and a duration of 0 shows dashes. 65000 ms is 65 s, written
// 1:05 with the seconds padded to two digits.
TEST(TrackListModelTest, RowTexts) {
    EXPECT_EQ(TrackListModel::titleText(track(QStringLiteral("t1"))), QStringLiteral("t1"));
    EXPECT_EQ(TrackListModel::titleText(track(QStringLiteral("t1"), QStringLiteral("Aube"))),
              QStringLiteral("Aube"));
    EXPECT_EQ(TrackListModel::artistText(track(QStringLiteral("t1"))),
              QStringLiteral("Unknown artist"));
    EXPECT_EQ(TrackListModel::durationText(track(QStringLiteral("t1"))), QStringLiteral("--:--"));
    EXPECT_EQ(TrackListModel::durationText(track(QStringLiteral("t1"), {}, 65000)),
              QStringLiteral("1:05"));
}

// A new list moves the rows it can keep: only a list with nothing in common
// at either end resets the view.
TEST(TrackListModelTest, ANewListUpdatesRowsInsteadOfResetting) {
    struct Case {
        QStringList before;
        QStringList after;
        int inserted;
        int removed;
        int resets;
    };
    // An empty list on either side shares nothing with the other, yet it counts as plain
    // insertions or removals, not as a reset.
    const Case cases[] = {
        {{"a", "b"}, {"a", "b", "c"}, 1, 0, 0},  // appended
        {{"a", "b", "c"}, {"a", "c"}, 0, 1, 0},  // one removed in the middle
        {{"a", "c"}, {"a", "b", "c"}, 1, 0, 0},  // one inserted in the middle
        {{"a", "b"}, {"a", "b"}, 0, 0, 0},       // the same list again
        {{}, {"a", "b"}, 2, 0, 0},               // first load
        {{"a", "b"}, {}, 0, 2, 0},               // emptied
        {{"a", "b"}, {"c", "d"}, 0, 0, 1},       // nothing in common
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.join(',').toStdString() + " -> " + c.after.join(',').toStdString());
        TrackListModel model;
        model.setTracks(tracks(c.before));
        int inserted = 0;
        int removed = 0;
        int resets = 0;
        // Connected after the first load, so the counters see the second one alone. Row ranges
        // include both ends: first 0 and last 1 mean two rows.
        QObject::connect(
            &model, &QAbstractItemModel::rowsInserted,
            [&](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
        QObject::connect(
            &model, &QAbstractItemModel::rowsRemoved,
            [&](const QModelIndex&, int first, int last) { removed += last - first + 1; });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
        model.setTracks(tracks(c.after));
        EXPECT_EQ(inserted, c.inserted);
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(resets, c.resets);
        // Right signals are not enough: the model must also end with exactly the new list, in
        // order.
        EXPECT_EQ(model.tracks(), tracks(c.after));
    }
}

TEST(TrackListModelTest, AKeptRowWithNewDetailsIsUpdatedInPlace) {
    TrackListModel model;
    model.setTracks(tracks({QStringLiteral("a"), QStringLiteral("b")}));
    QList<int> changed;
    // Records the first row of a change. A signal covering rows 0 to 1 would record 0 and fail, so
    // the untouched row has to stay out of it.
    QObject::connect(
        &model, &QAbstractItemModel::dataChanged,
        [&](const QModelIndex& from, const QModelIndex&) { changed.append(from.row()); });
    QList<Track> renamed = tracks({QStringLiteral("a"), QStringLiteral("b")});
    renamed[1] = track(QStringLiteral("b"), QStringLiteral("Nouveau titre"), 1000);
    model.setTracks(renamed);
    EXPECT_EQ(changed, QList<int>{1});
    EXPECT_EQ(model.data(model.index(1), TrackListModel::TitleRole).toString(),
              QStringLiteral("Nouveau titre"));
}

// The row in a window: a click plays, a right click asks for the menu and
// does not play.
TEST(TrackListTileTest, AClickPlaysAndARightClickOnlyOpensTheMenu) {
    QQmlEngine engine;
    test::prepareEngine(engine);
    QQuickWindow window;
    window.resize(600, 200);
    QQmlComponent component(&engine);
    component.setData(
        "import Vorelune\nTrackListTile { width: 560; title: \"Aube\"; artist: "
        "\"Lune\"; durationText: \"1:05\" }",
        QUrl(QStringLiteral("qrc:/test/Row.qml")));
    std::unique_ptr<QQuickItem> row(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{QStringLiteral("parent"), QVariant::fromValue(window.contentItem())}})));
    ASSERT_TRUE(row) << component.errorString().toStdString();
    window.show();
    // Mouse events need an exposed window, so the clicks wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The string form is used because a signal declared in QML has no C++ member to point to.
    QSignalSpy tapped(row.get(), SIGNAL(tapped()));
    QSignalSpy menu(row.get(), SIGNAL(menuRequested(QPointF)));
    // The tile sits at the window's origin, so this point is the same in both coordinate systems
    // and can be compared with the menu position.
    const QPoint inside(300, 30);

    QTest::mouseClick(&window, Qt::RightButton, {}, inside);
    // The signal may already have come during the click. Calling wait() alone would then sit out
    // its two seconds for a second one and fail.
    ASSERT_TRUE(menu.count() == 1 || menu.wait(2000));
    EXPECT_EQ(tapped.count(), 0);
    EXPECT_EQ(menu.at(0).at(0).toPointF().toPoint(), inside);

    QTest::mouseClick(&window, Qt::LeftButton, {}, inside);
    EXPECT_TRUE(tapped.count() == 1 || tapped.wait(2000));
    // Still the one menu request from the right click: the left click added none.
    EXPECT_EQ(menu.count(), 1);
    test::releaseView(row, window);
}

}  // namespace
}  // namespace vorelune
