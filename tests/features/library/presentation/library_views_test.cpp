/*
 * Loads the library's QML views in a real window and looks for the texts a user would meet. show()
 * builds one view over a model, and named() waits for an item with a given accessible name. The
 * view holds a plain pointer to its model, so each test releases the view before the model goes.
 * One test also counts the rows made for a long playlist, to check that the list doesn't build
 * them all.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "features/library/library_screen_fixture.h"
#include "features/library/presentation/add_tracks_picker_model.h"
#include "features/library/presentation/playlist_detail_model.h"
#include "features/library/providers/track_menu_models.h"
#include "shared/views/qml_view_helpers.h"
#include "shared/views/view_url.h"

namespace vorelune::test {
namespace {

// The library's views in an offscreen window, found by accessible names.
class LibraryViewsTest : public LibraryFixture {
public:
    // Accessibility is switched on and the engine prepared before any view is made, since the
    // tests find items by their accessible names.
    void SetUp() override {
        QAccessible::setActive(true);
        prepareEngine(engine);
        window.resize(900, 700);
    }
    // A test that stops early leaves its view in place. It is released here, before the fixture
    // takes down what the view uses.
    void TearDown() override {
        if (view) {
            releaseView(view, window);
        }
        LibraryFixture::TearDown();
    }

    // Builds the view with its properties already set, so its bindings see the model from the
    // start. The parent goes in with them, which puts the view in the window at once.
    void show(const QString& type, QVariantMap properties) {
        properties.insert(QStringLiteral("parent"), QVariant::fromValue(window.contentItem()));
        QQmlComponent component(&engine, viewUrl(type));
        ASSERT_TRUE(processUntil([&] { return !component.isLoading(); }, 5s));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        QObject* made = component.createWithInitialProperties(properties);
        ASSERT_TRUE(made) << component.errorString().toStdString();
        // A pop-up is no item: it is held by a holder item so it goes with it.
        view.reset(qobject_cast<QQuickItem*>(made));
        // The cast gives null for a pop-up. The holder then becomes its QObject parent, so
        // releasing `view` deletes the pop-up as well.
        if (!view) {
            view = std::make_unique<QQuickItem>(window.contentItem());
            made->setParent(view.get());
        }
        view->setSize(window.size());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // A visible item of the window (pop-ups included) with that name.
    QQuickItem* named(const QString& name) {
        QList<QQuickItem*> found;
        processUntil(
            [&] {
                found = itemsNamed(window.contentItem(), name);
                return !found.isEmpty();
            },
            2s);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Members are destroyed in reverse order, so the view goes before the window and the window
    // before the engine.
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
};

TEST_F(LibraryViewsTest, ThePlaylistPageShowsItsHeadAndItsRows) {
    start({di::overrideWithValue(
        playlistDetailProvider(QStringLiteral("p1")),
        di::AsyncValue<Playlist>::data(playlist(QStringLiteral("p1"), QStringLiteral("Mix"), 1,
                                                {track(QStringLiteral("a"))})))});
    router->go(QStringLiteral("/library"));
    router->push(QStringLiteral("/library/playlist/p1"));
    PlaylistDetailModel model(PageContext{
        *container, router, {{QStringLiteral("id"), QStringLiteral("p1")}}, router->location()});
    show(QStringLiteral("PlaylistDetailScreen"),
         {{QStringLiteral("model"), QVariant::fromValue(&model)},
          {QStringLiteral("router"), QVariant::fromValue(router.get())}});
    // The names cover the title, the count, the buttons and one row. A row's name joins title and
    // artist, as in "Titre a, Artiste".
    for (const char* name : {"Mix", "1 piste", "Lire", "Ajouter des titres", "Renommer",
                             "Supprimer", "Titre a, Artiste", "Retirer de la playlist"}) {
        EXPECT_TRUE(named(QString::fromUtf8(name))) << name;
    }
    // The page goes before its model.
    releaseView(view, window);
}

// A long playlist makes only the rows that show, and every row is reached by
// scrolling, even in the smallest window.
TEST_F(LibraryViewsTest, ALongPlaylistMakesOnlyTheRowsThatShow) {
    QList<Track> tracks;
    for (int i = 0; i < 5000; ++i) {
        tracks.append(track(QStringLiteral("t%1").arg(i)));
    }
    start({di::overrideWithValue(playlistDetailProvider(QStringLiteral("p1")),
                                 di::AsyncValue<Playlist>::data(playlist(
                                     QStringLiteral("p1"), QStringLiteral("Mix"), 5000, tracks)))});
    router->go(QStringLiteral("/library"));
    router->push(QStringLiteral("/library/playlist/p1"));
    PlaylistDetailModel model(PageContext{
        *container, router, {{QStringLiteral("id"), QStringLiteral("p1")}}, router->location()});
    // Resized before show(), which gives the view the window's size at that moment.
    window.resize(400, 560);
    show(QStringLiteral("PlaylistDetailScreen"),
         {{QStringLiteral("model"), QVariant::fromValue(&model)},
          {QStringLiteral("router"), QVariant::fromValue(router.get())}});
    // Waits for the first row, so the count below is not taken on a list that is still empty.
    ASSERT_TRUE(named(QStringLiteral("Titre t0, Artiste")));
    // Rows made, shown or held for reuse.
    auto rows = [&] {
        QList<QQuickItem*> made;
        collectItems(
            window.contentItem(),
            [](QQuickItem* item) {
                // Compares the start of the class name, because QML adds a suffix of its own to
                // the name of a type.
                return QString::fromLatin1(item->metaObject()->className())
                    .startsWith(QLatin1String("TrackListTile"));
            },
            made);
        return made.size();
    };
    EXPECT_LT(rows(), 50);

    QQuickItem* list = findItem(view.get(), QStringLiteral("playlistTracks"));
    ASSERT_TRUE(list);
    // Called by name through the meta-object, as the list is known here only as a QQuickItem. It
    // jumps to the end without passing the rows between.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    ASSERT_TRUE(named(QStringLiteral("Titre t4999, Artiste")));
    // Counted again after the jump: the rows left behind must be reused or dropped, not added to
    // the new ones.
    EXPECT_LT(rows(), 50);
    releaseView(view, window);
}

TEST_F(LibraryViewsTest, EachDialogLoadsWithItsTexts) {
    struct Case {
        const char* type;
        // A function and not a ready model, so each model is made only when its dialog's turn
        // comes.
        std::function<QObject*()> make;
        QStringList names;
    };
    // Owns the models until the end of the test, so each outlives the view that points to it.
    std::vector<std::unique_ptr<QObject>> models;
    auto keep = [&](QObject* model) {
        models.emplace_back(model);
        return model;
    };
    const QList<Case> cases{
        {"NamePromptDialog",
         [&] { return keep(newPlaylistPrompt().release()); },
         {QStringLiteral("Nouvelle playlist"), QStringLiteral("Nom de la playlist"),
          QStringLiteral("Annuler"), QStringLiteral("Créer")}},
        {"ConfirmDialog",
         [&] {
             return keep(new ConfirmDialogModel(QStringLiteral("Supprimer cette playlist ?"),
                                                QStringLiteral("Cette action est définitive."),
                                                QStringLiteral("Supprimer")));
         },
         {QStringLiteral("Supprimer cette playlist ?"), QStringLiteral("Supprimer")}},
        {"AddTracksPicker",
         [&] { return keep(new AddTracksPickerModel({track(QStringLiteral("b"))}, {})); },
         {QStringLiteral("Ajouter des titres"), QStringLiteral("Titre b, Artiste"),
          QStringLiteral("Ajouter")}},
        {"TrackContextMenu",
         [&] {
             // The track's album is "Nuit", which the last entry shows, and the true makes the
             // menu offer to remove the track from the favorites.
             return keep(new TrackMenuModel(track(QStringLiteral("t"), QStringLiteral("Nuit")),
                                            true, QPointF(10, 10)));
         },
         {QStringLiteral("Lire maintenant"), QStringLiteral("Retirer des favoris"),
          QStringLiteral("Voir l'album « Nuit »")}},
        {"AddToPlaylistSheet",
         [&] {
             return keep(new AddToPlaylistSheetModel(
                 {playlist(QStringLiteral("p1"), QStringLiteral("Une"), 1)}));
         },
         {QStringLiteral("Nouvelle playlist"), QStringLiteral("Une, 1 pistes")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        show(QString::fromLatin1(c.type),
             {{QStringLiteral("model"), QVariant::fromValue(c.make())}});
        for (const QString& name : c.names) {
            EXPECT_TRUE(named(name)) << name.toStdString();
        }
        // Each dialog goes before the next is loaded. Otherwise a text left on screen could pass
        // for the new one: "Nouvelle playlist" is expected in both the first and the last case.
        releaseView(view, window);
    }
}

}  // namespace
}  // namespace vorelune::test
