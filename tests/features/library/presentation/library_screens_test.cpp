/*
 * Tests the models behind the library page and the playlist page without drawing any view. Each
 * test opens a page by starting the container with overridden providers, moving the router,
 * building the model and spying on the posted messages. It then presses through the model's
 * request methods and answers the dialog model that appears. The results are read from the log of
 * the fake edits, the router's location and the messages. Tests about overlapping presses run over
 * a changeable playlist and a virtual clock, so that a change and the fetch after it can be
 * stopped halfway.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "features/library/library_screen_fixture.h"
#include "features/library/presentation/add_tracks_picker_model.h"
#include "features/library/presentation/library_screen_model.h"
#include "features/library/presentation/playlist_detail_model.h"
#include "shared/views/snack_host.h"

namespace vorelune::test {
namespace {

using namespace std::chrono_literals;

using Snack = QPair<QString, int>;

// Turns the recorded emissions into pairs of text and number, in order, so one comparison checks
// the messages, their number and the second argument together.
QList<Snack> snacksOf(const QSignalSpy& spy) {
    QList<Snack> out;
    for (const QList<QVariant>& args : spy) {
        out.append({args.at(0).toString(), args.at(1).toInt()});
    }
    return out;
}

// Zero takes the singular in French, which is why 0 is listed beside 1.
TEST(TrackCountText, OneTrackIsSingularAndTwoOrMorePlural) {
    const QList<QPair<qint64, QString>> cases{{0, QStringLiteral("0 piste")},
                                              {1, QStringLiteral("1 piste")},
                                              {2, QStringLiteral("2 pistes")},
                                              {12, QStringLiteral("12 pistes")}};
    for (const auto& [count, text] : cases) {
        EXPECT_EQ(trackCountText(count), text) << count;
    }
}

class LibraryScreenTest : public LibraryFixture {
public:
    // Starts the page with both lists ready. The spy is in place before the test acts, so no
    // message of the test is missed, and the wait ends once the favorites, the list of the first
    // tab, have data.
    void open(QList<Playlist> playlists = {}) {
        start({di::overrideWithValue(
                   favoritesProvider,
                   std::make_shared<LoadedFavorites>(QList<Track>{track("f1"), track("f2")})),
               di::overrideWithValue(playlistsProvider,
                                     di::AsyncValue<QList<Playlist>>::data(playlists))});
        router->go(QStringLiteral("/library"));
        model = std::make_unique<LibraryScreenModel>(
            PageContext{*container, router, {}, QStringLiteral("/library")});
        spy = std::make_unique<QSignalSpy>(container->read(snackHostProvider).get(),
                                           &SnackHost::posted);
        processUntil([&] { return model->favorites()->hasData(); }, 2s);
    }
    // The spy and the model go before the fixture takes down what they were built on. Looping
    // tests call this after each case and GoogleTest calls it once more at the end, so it must
    // bear being run twice in a row.
    void TearDown() override {
        spy.reset();
        model.reset();
        LibraryFixture::TearDown();
    }

    std::unique_ptr<LibraryScreenModel> model;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(LibraryScreenTest, OnlyTheTabOnScreenKeepsItsListLoaded) {
    open({playlist(QStringLiteral("p0"), QStringLiteral("Vide"), 0),
          playlist(QStringLiteral("p1"), QStringLiteral("Une"), 1),
          playlist(QStringLiteral("p12"), QStringLiteral("Douze"), 12)});
    EXPECT_EQ(model->favoriteTracks()->count(), 2);
    // The provider exists only while something uses it, so its existence shows which list the
    // model is holding.
    EXPECT_TRUE(container->exists(favoritesProvider));
    EXPECT_FALSE(container->exists(playlistsProvider));

    model->setCurrentTab(1);
    // The list left behind may be dropped in a later turn of the event loop, so its end is waited
    // for before it is checked.
    processUntil([&] { return !container->exists(favoritesProvider); }, 2s);
    EXPECT_FALSE(container->exists(favoritesProvider));
    ASSERT_TRUE(model->playlists()->hasData());
    // The playlists are given counts but no tracks, so the subtitles come from the announced
    // count.
    QStringList subtitles;
    for (const QVariant& row : model->playlistRows()) {
        subtitles.append(row.toMap().value(QStringLiteral("subtitle")).toString());
    }
    EXPECT_EQ(subtitles, (QStringList{QStringLiteral("0 piste"), QStringLiteral("1 piste"),
                                      QStringLiteral("12 pistes")}));
}

TEST_F(LibraryScreenTest, CreatingTrimsTheNameAndOpensTheNewPlaylist) {
    struct Case {
        const char* what;
        QString typed;
        bool withEnter;
        QStringList calls;
    };
    // Here Enter and the button both trim: "  Rock  " gives "create Rock" either way, and blanks
    // trim to nothing, so no call is made.
    const QList<Case> cases{
        {"Créer", QStringLiteral("  Rock  "), false, {QStringLiteral("create Rock")}},
        {"Enter", QStringLiteral("  Rock  "), true, {QStringLiteral("create Rock")}},
        {"blanks", QStringLiteral("   "), true, {}},
        {"empty", QString(), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        // The log of edits outlives the page, so it is emptied for each case.
        edits.calls.clear();
        model->requestCreatePlaylist();
        NamePromptModel* prompt = dialog<NamePromptModel>();
        ASSERT_TRUE(prompt);
        EXPECT_EQ(prompt->title(), QStringLiteral("Nouvelle playlist"));
        EXPECT_EQ(prompt->fieldLabel(), QStringLiteral("Nom de la playlist"));
        EXPECT_EQ(prompt->confirmLabel(), QStringLiteral("Créer"));
        // submit() stands for the Enter key and confirm() for the button; the prompt treats them
        // as two separate ways in.
        if (c.withEnter) {
            prompt->submit(c.typed);
        } else {
            prompt->confirm(c.typed);
        }
        settle();
        EXPECT_EQ(edits.calls, c.calls);
        // "new-id" is the id the fake gives to a created playlist. Without a call the page must
        // stay where it was.
        EXPECT_EQ(router->location(), c.calls.isEmpty()
                                          ? QStringLiteral("/library")
                                          : QStringLiteral("/library/playlist/new-id"));
        TearDown();
    }
}

TEST_F(LibraryScreenTest, ACancelledOrRefusedCreationStaysWithAMessage) {
    open();
    model->requestCreatePlaylist();
    ASSERT_TRUE(dialog<NamePromptModel>());
    dialog<NamePromptModel>()->dismiss();
    settle();
    EXPECT_TRUE(edits.calls.isEmpty());

    // A failing operation is still logged as a call, so the test can tell a refused creation from
    // one that was not sent.
    edits.failing.insert(QStringLiteral("create"));
    model->requestCreatePlaylist();
    ASSERT_TRUE(dialog<NamePromptModel>());
    dialog<NamePromptModel>()->confirm(QStringLiteral("Jazz"));
    settle();
    EXPECT_EQ(edits.calls, QStringList{QStringLiteral("create Jazz")});
    EXPECT_EQ(router->location(), QStringLiteral("/library"));
    // One message for the two tries: the cancelled one posted nothing.
    EXPECT_EQ(snacksOf(*spy),
              (QList<Snack>{{QStringLiteral("Impossible de créer la playlist."), 4000}}));
}

// The detail of playlist "p1" (announcing 12 tracks, holding a and b) pushed
// over the library.
class PlaylistDetailTest : public LibraryFixture {
public:
    // With the default arguments the catalogue has a to e and the playlist has a and b, so c, d
    // and e are left to add. The announced count stays 12 whatever tracks are passed.
    void open(QList<Track> tracks = {track("a"), track("b")},
              di::AsyncValue<QList<Track>> catalogue = di::AsyncValue<QList<Track>>::data(
                  {track("a"), track("b"), track("c"), track("d"), track("e")})) {
        start({di::overrideWithValue(playlistDetailProvider(QStringLiteral("p1")),
                                     di::AsyncValue<Playlist>::data(playlist(
                                         QStringLiteral("p1"), QStringLiteral("Mix"), 12, tracks))),
               di::overrideWithValue(tracksProvider, catalogue)});
        // The library is placed first and the detail pushed over it, so that leaving the detail
        // has a page to return to.
        router->go(QStringLiteral("/library"));
        router->pushNamed(QStringLiteral("playlist-detail"),
                          {{QStringLiteral("id"), QStringLiteral("p1")}});
        model = std::make_unique<PlaylistDetailModel>(
            PageContext{*container,
                        router,
                        {{QStringLiteral("id"), QStringLiteral("p1")}},
                        router->location()});
        spy = std::make_unique<QSignalSpy>(container->read(snackHostProvider).get(),
                                           &SnackHost::posted);
        processUntil([&] { return model->state()->hasData(); }, 2s);
    }
    // The same page over a playlist the server holds in `served`: each fetch
    // takes 100 ms of virtual time, and each change that went through after
    // `edits.delay` fetches it again, as the app does.
    void openServed() {
        // The provider runs the fetch again after each invalidation, unlike the fixed value in
        // open(), so a test can change `served` and see the page follow.
        start({di::overrideWith(playlistDetailProvider(QStringLiteral("p1")),
                                [this](di::Ref&) { return fetchServed(this); }),
               di::overrideWithValue(tracksProvider,
                                     di::AsyncValue<QList<Track>>::data(
                                         {track("a"), track("b"), track("c"), track("d")}))});
        edits.afterChange = [this] {
            container->invalidate(playlistDetailProvider(QStringLiteral("p1")));
        };
        model = std::make_unique<PlaylistDetailModel>(
            PageContext{*container, router, {{QStringLiteral("id"), QStringLiteral("p1")}}, {}});
        spy = std::make_unique<QSignalSpy>(container->read(snackHostProvider).get(),
                                           &SnackHost::posted);
        // The first fetch sleeps on the virtual clock, so the clock must move by its 100 ms before
        // the wait for data can succeed.
        clock->advance(100ms);
        processUntil([&] { return model->state()->hasData(); }, 2s);
    }
    // The pointer is a parameter, so it is copied into the coroutine frame and stays valid after
    // the lambda that started the fetch has returned.
    static QCoro::Task<Playlist> fetchServed(PlaylistDetailTest* self) {
        co_await self->clock->sleep(100ms);
        // `served` is read after the sleep: a change made while the fetch is under way still shows
        // in its result.
        co_return playlist(QStringLiteral("p1"), QStringLiteral("Mix"), self->served.size(),
                           self->served);
    }
    // The ids of the rows shown.
    QStringList shownIds() const {
        // Read from the model and not from `served`, since the tests compare the two while they
        // differ.
        QStringList ids;
        for (const Track& shown : model->tracks()->tracks()) {
            ids.append(shown.id());
        }
        return ids;
    }
    // Lets a change that waits `edits.delay`, then the fetch after it, end.
    void answer(std::chrono::milliseconds wait) {
        // Moving the clock only wakes the sleepers. The rounds of events let the resumed steps,
        // and those they start in turn, run. A fixed number is used because some callers check
        // that nothing has changed.
        clock->advance(wait);
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

    void TearDown() override {
        spy.reset();
        model.reset();
        LibraryFixture::TearDown();
    }

    std::unique_ptr<PlaylistDetailModel> model;
    std::unique_ptr<QSignalSpy> spy;
    QList<Track> served{track("a"), track("b")};
};

TEST_F(PlaylistDetailTest, CountsTheTracksReceivedAndPlaysOnlyWhenThereAreSome) {
    open();
    // The playlist announces 12 tracks but holds 2, and the text follows the 2.
    EXPECT_EQ(model->name(), QStringLiteral("Mix"));
    EXPECT_EQ(model->countText(), QStringLiteral("2 pistes"));
    EXPECT_TRUE(model->canPlay());
    TearDown();

    // Still announced as 12, yet the empty list gives "0 piste" and nothing to play.
    open({});
    EXPECT_EQ(model->countText(), QStringLiteral("0 piste"));
    EXPECT_FALSE(model->canPlay());
    EXPECT_EQ(model->emptyText(), QStringLiteral("Cette playlist est vide."));
}

TEST_F(PlaylistDetailTest, RenameSendsEnterAsTypedAndTheButtonTrimmed) {
    struct Case {
        const char* what;
        QString typed;
        bool withEnter;
        QStringList calls;
    };
    // The brackets in the log make spaces visible. Enter sends "  Soir " and even two blanks
    // untouched and stops only at an empty text; the button trims first, so blanks become empty
    // and are not sent.
    const QList<Case> cases{
        {"Enter", QStringLiteral("  Soir "), true, {QStringLiteral("rename p1 [  Soir ]")}},
        {"Enregistrer", QStringLiteral("  Soir "), false, {QStringLiteral("rename p1 [Soir]")}},
        {"Enter with blanks", QStringLiteral("  "), true, {QStringLiteral("rename p1 [  ]")}},
        {"Enregistrer with blanks", QStringLiteral("  "), false, {}},
        {"emptied", QString(), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        model->requestRename();
        NamePromptModel* prompt = dialog<NamePromptModel>();
        ASSERT_TRUE(prompt);
        EXPECT_EQ(prompt->title(), QStringLiteral("Renommer la playlist"));
        EXPECT_EQ(prompt->fieldLabel(), QStringLiteral("Nom"));
        EXPECT_EQ(prompt->initialText(), QStringLiteral("Mix"));
        EXPECT_EQ(prompt->confirmLabel(), QStringLiteral("Enregistrer"));
        if (c.withEnter) {
            prompt->submit(c.typed);
        } else {
            prompt->confirm(c.typed);
        }
        settle();
        EXPECT_EQ(edits.calls, c.calls);
        edits.calls.clear();
        TearDown();
    }
}

TEST_F(PlaylistDetailTest, DeleteLeavesOnlyOnceTheServerAgreed) {
    open();
    // The server's answer is held back on the virtual clock, which leaves a moment where the
    // deletion has been sent but not yet agreed.
    edits.delay = 1s;
    const QString detail = router->location();

    model->requestDeletePlaylist();
    ConfirmDialogModel* question = dialog<ConfirmDialogModel>();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title(), QStringLiteral("Supprimer cette playlist ?"));
    EXPECT_EQ(question->message(), QStringLiteral("Cette action est définitive."));
    // A refusal sends nothing, and the next request opens a new question.
    question->answer(false);
    settle();
    EXPECT_TRUE(edits.calls.isEmpty());

    model->requestDeletePlaylist();
    dialog<ConfirmDialogModel>()->answer(true);
    // settle() lets the call go out without moving the clock, so the page must still be on the
    // detail. Only the second added below brings the answer and the way back.
    settle();
    EXPECT_EQ(edits.calls, QStringList{QStringLiteral("delete p1")});
    EXPECT_EQ(router->location(), detail);
    clock->advance(1s);
    EXPECT_TRUE(processUntil([&] { return router->location() == QStringLiteral("/library"); }));
}

TEST_F(PlaylistDetailTest, ARefusedChangeStaysWithItsMessage) {
    // `operation` doubles as the name given to `edits.failing`, so it must match the name the fake
    // uses for that change.
    struct Case {
        const char* operation;
        // The fixture comes in as a parameter, so the table needs no captures.
        std::function<void(PlaylistDetailTest&)> act;
        QString message;
    };
    const QList<Case> cases{
        {"delete",
         [](PlaylistDetailTest& t) {
             t.model->requestDeletePlaylist();
             t.dialog<ConfirmDialogModel>()->answer(true);
         },
         QStringLiteral("Impossible de supprimer la playlist.")},
        {"rename",
         [](PlaylistDetailTest& t) {
             t.model->requestRename();
             t.dialog<NamePromptModel>()->confirm(QStringLiteral("Autre"));
         },
         QStringLiteral("Impossible de renommer la playlist.")},
        {"remove", [](PlaylistDetailTest& t) { t.model->requestRemoveTrack(1); },
         QStringLiteral("Impossible de retirer la piste.")},
        {"add",
         [](PlaylistDetailTest& t) {
             t.model->requestAddTracks();
             auto* picker = t.dialog<AddTracksPickerModel>();
             picker->setTicked(QStringLiteral("c"), true);
             picker->add();
         },
         QStringLiteral("Impossible d'ajouter les titres.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        open();
        edits.failing = {QString::fromLatin1(c.operation)};
        const QString detail = router->location();
        c.act(*this);
        settle();
        // A refused change is tried once; the page does not send it again by itself.
        EXPECT_EQ(edits.calls.size(), 1);
        EXPECT_EQ(router->location(), detail);
        EXPECT_EQ(snacksOf(*spy), (QList<Snack>{{c.message, 4000}}));
        edits.calls.clear();
        TearDown();
    }
}

TEST_F(PlaylistDetailTest, RemoveSendsTheRowsTrack) {
    open();
    // Rows count from 0, so row 1 of a and b is b.
    model->requestRemoveTrack(1);
    settle();
    EXPECT_EQ(edits.calls, QStringList{QStringLiteral("remove p1 b")});
    EXPECT_EQ(spy->count(), 0);
}

// Quick hands: a second press on a row's remove button sends nothing until
// the first removal is settled, the playlist fetched again included; another
// row goes on its own, and a refused removal may be asked again.
TEST_F(PlaylistDetailTest, ARowIsRemovedOnceHoweverOftenItsButtonIsPressed) {
    openServed();
    edits.delay = 1s;
    // Two presses on b and one on a give two calls: the guard belongs to the track, not to the
    // page as a whole.
    model->requestRemoveTrack(1);
    model->requestRemoveTrack(1);
    model->requestRemoveTrack(0);
    EXPECT_EQ(edits.calls,
              (QStringList{QStringLiteral("remove p1 b"), QStringLiteral("remove p1 a")}));

    // The server took both; the row stays until the new playlist comes.
    served.clear();
    // One second ends both removals and starts the fetch, which needs 100 ms more. The rows are
    // therefore still the old a and b.
    answer(1s);
    ASSERT_EQ(edits.finished, 2);
    ASSERT_EQ(shownIds(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The removal of b has been answered, but its row is still there, so this press must be
    // ignored as well. The call count stays at 2.
    model->requestRemoveTrack(1);
    answer(100ms);
    EXPECT_TRUE(shownIds().isEmpty());
    EXPECT_EQ(edits.calls.size(), 2);

    // A different track is served, which gives a fresh row to test refusal on.
    served = {track("c")};
    container->invalidate(playlistDetailProvider(QStringLiteral("p1")));
    answer(100ms);
    ASSERT_EQ(shownIds(), QStringList{QStringLiteral("c")});
    edits.calls.clear();
    edits.failing = {QStringLiteral("remove")};
    // The second press falls while the first is still waiting, so only one call goes out before
    // the refusal.
    model->requestRemoveTrack(0);
    model->requestRemoveTrack(0);
    answer(1s);
    edits.failing.clear();
    // After the refusal the row can be pressed again. This makes the second "remove p1 c", while
    // the single message comes from the refused one.
    model->requestRemoveTrack(0);
    EXPECT_EQ(edits.calls,
              (QStringList{QStringLiteral("remove p1 c"), QStringLiteral("remove p1 c")}));
    EXPECT_EQ(snacksOf(*spy),
              (QList<Snack>{{QStringLiteral("Impossible de retirer la piste."), 4000}}));
    // The retry and the fetch after it end before the page goes.
    answer(1s);
    answer(100ms);
}

// "Ajouter des titres" is busy from the press until the playlist fetched
// again shows what was added: a press meanwhile opens no second picker, and
// the next picker no longer offers the added tracks.
TEST_F(PlaylistDetailTest, ASecondPressOnAddTracksWhileTheFirstRunsDoesNothing) {
    openServed();
    // Counts the changes of the busy state: one when the button is pressed and one when the new
    // playlist has come, so 2 for a whole addition.
    QSignalSpy busy(model.get(), &PlaylistDetailModel::addingTracksChanged);
    EXPECT_FALSE(model->addingTracks());
    model->requestAddTracks();
    AddTracksPickerModel* picker = dialog<AddTracksPickerModel>();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(model->addingTracks());
    model->requestAddTracks();
    // Gives a second picker time to appear, so that the count of 1 below means something.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(host->count(), 1);

    edits.delay = 1s;
    picker->setTicked(QStringLiteral("c"), true);
    picker->add();
    settle();
    // The picker has closed but the addition is still waiting for its answer. No dialog may open
    // now.
    model->requestAddTracks();
    settle();
    EXPECT_EQ(host->count(), 0);
    EXPECT_TRUE(model->addingTracks());

    // Answered, and the playlist is being fetched again.
    served.append(track("c"));
    // Ends the addition but not the fetch, which still needs its 100 ms, so the button stays busy.
    answer(1s);
    ASSERT_EQ(edits.finished, 1);
    EXPECT_TRUE(model->addingTracks());
    model->requestAddTracks();
    settle();
    EXPECT_EQ(host->count(), 0);

    answer(100ms);
    EXPECT_FALSE(model->addingTracks());
    EXPECT_EQ(busy.count(), 2);
    EXPECT_EQ(edits.calls, QStringList{QStringLiteral("add p1 [c]")});
    model->requestAddTracks();
    picker = dialog<AddTracksPickerModel>();
    ASSERT_TRUE(picker);
    // The catalogue is a to d and the playlist now has a, b and c, so only d is left.
    QStringList offered;
    for (const Track& candidate : picker->candidates()->tracks()) {
        offered.append(candidate.id());
    }
    EXPECT_EQ(offered, QStringList{QStringLiteral("d")});

    // A dismissed picker or a refused addition frees the button at once.
    picker->dismiss();
    settle();
    EXPECT_FALSE(model->addingTracks());
    edits.failing = {QStringLiteral("add")};
    model->requestAddTracks();
    dialog<AddTracksPickerModel>()->setTicked(QStringLiteral("d"), true);
    dialog<AddTracksPickerModel>()->add();
    settle();
    // The delay of one second still applies to the refusal. No fetch follows it, so the button is
    // free without waiting 100 ms more.
    answer(1s);
    EXPECT_FALSE(model->addingTracks());
    EXPECT_EQ(edits.calls.size(), 2);
}

TEST_F(PlaylistDetailTest, ThePickerOffersTheMissingTracksAndSendsThemInTickOrder) {
    open();
    model->requestAddTracks();
    AddTracksPickerModel* picker = dialog<AddTracksPickerModel>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->title(), QStringLiteral("Ajouter des titres"));
    QStringList offered;
    for (const Track& candidate : picker->candidates()->tracks()) {
        offered.append(candidate.id());
    }
    EXPECT_EQ(offered,
              (QStringList{QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")}));

    // Ticks c, d, e, then takes c out and puts it back, which moves it to the end: d, e, c.
    for (const char* id : {"c", "d", "e"}) {
        picker->setTicked(QString::fromLatin1(id), true);
    }
    picker->setTicked(QStringLiteral("c"), false);
    picker->setTicked(QStringLiteral("c"), true);
    // Row 0 is c, the track ticked last: a new tick changes the sending order, not the place in
    // the list.
    EXPECT_EQ(
        picker->candidates()->data(picker->candidates()->index(0), PickerTrackList::TickedRole),
        QVariant(true));
    picker->add();
    settle();
    EXPECT_EQ(edits.calls, QStringList{QStringLiteral("add p1 [d, e, c]")});

    // Ticked, then cancelled: nothing is added.
    edits.calls.clear();
    model->requestAddTracks();
    picker = dialog<AddTracksPickerModel>();
    picker->setTicked(QStringLiteral("d"), true);
    // The tick on d is lost with the dismissed picker. The log is checked once, after the empty
    // addition below too.
    picker->dismiss();
    settle();
    // Nothing ticked: nothing to send either.
    model->requestAddTracks();
    dialog<AddTracksPickerModel>()->add();
    settle();
    EXPECT_TRUE(edits.calls.isEmpty());
}

TEST_F(PlaylistDetailTest, ThePickerSaysWhenEverythingIsInAndStaysShutWithoutCatalogue) {
    // The catalogue holds the same two tracks in reverse order, so what counts is whether a track
    // is in the playlist, not where.
    open({track("a"), track("b")}, di::AsyncValue<QList<Track>>::data({track("b"), track("a")}));
    model->requestAddTracks();
    AddTracksPickerModel* picker = dialog<AddTracksPickerModel>();
    ASSERT_TRUE(picker);
    EXPECT_FALSE(picker->hasCandidates());
    EXPECT_EQ(picker->emptyText(), QStringLiteral("Tous les titres sont déjà dans la playlist."));
    picker->dismiss();
    settle();
    TearDown();

    // The catalogue fails to load. The picker does not open, and the failure posts no message
    // either.
    open({track("a")}, di::AsyncValue<QList<Track>>::error(
                           std::make_exception_ptr(NetworkException(QStringLiteral("down")))));
    model->requestAddTracks();
    settle();
    EXPECT_EQ(host->count(), 0);
    EXPECT_EQ(spy->count(), 0);
}

}  // namespace
}  // namespace vorelune::test
