/*
 * Checks the lyrics view model against answers from the loopback server: how raw text becomes
 * plain, synchronised or unavailable lyrics, how the active line is derived from the player's
 * position, and when fetching and following the position start and stop. Track changes, retries
 * and hiding are followed through the model's state, lines, active index and followsPosition(),
 * which have to agree with one another. Request counts on the server and the position provider's
 * presence in the container show effects that the model does not report itself. The last test
 * covers the scroll computation, which needs no fixture.
 */
#include "features/player/presentation/lyrics_view_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/audio/now_playing_providers.h"
#include "features/player/providers/track_lyrics_provider.h"
#include "lyrics_test_fixture.h"

namespace vorelune::test {
namespace {

using namespace std::chrono_literals;
using Content = LyricsViewModel::Content;

class LyricsViewModelTest : public LyricsFixture {
protected:
    bool rowActive(int row) const {
        const LyricsLineModel& lines = *model->lines();
        return lines.data(lines.index(row), LyricsLineModel::ActiveRole).toBool();
    }
    QString rowText(int row) const {
        const LyricsLineModel& lines = *model->lines();
        return lines.data(lines.index(row), LyricsLineModel::TextRole).toString();
    }
    // Whether anything still keeps the player's position alive.
    bool positionFollowed() {
        // The provider may go a little after its last listener, hence the wait. The wait's result
        // is ignored because running out is the expected outcome for synchronised lyrics, which
        // costs them the full 300 ms.
        processUntil([&] { return !container->exists(playbackPositionProvider); }, 300ms);
        return container->exists(playbackPositionProvider);
    }
};

// Text is trimmed and blank lines are dropped, so "a\n\n  b  " gives a and b. Synchronised lines
// are ordered by time, which turns b at 20 s and a at 10 s into a, b. The flag has to be the JSON
// value true: the string "true" leaves the lyrics plain, with "[00:10]" kept as text. Synced text
// in which no time stamp is followed by words counts as unavailable, even if it holds an untimed
// line such as "Bonjour".
TEST_F(LyricsViewModelTest, WhatTheLyricsShow) {
    const struct {
        const char* label;
        Json lyrics;
        Content content;
        QStringList lines;
    } cases[] = {
        {"no text", {{"lyrics", nullptr}, {"synced", true}}, Content::Unavailable, {}},
        {"white space only",
         {{"lyrics", " \n\t \r\n "}, {"synced", false}},
         Content::Unavailable,
         {}},
        {"synced text without time stamps",
         {{"lyrics", "[ar:Quelqu'un]\nBonjour\n[00:01]"}, {"synced", true}},
         Content::Unavailable,
         {}},
        {"plain", {{"lyrics", "a\n\n  b  "}, {"synced", false}}, Content::Plain, {"a", "b"}},
        {"synced, out of order",
         {{"lyrics", "[00:20.00]b\r\n[00:10.00]a\r\n"}, {"synced", true}},
         Content::Synced,
         {"a", "b"}},
        {"time stamps read as text when not synced",
         {{"lyrics", "[00:10]a"}, {"synced", "true"}},
         Content::Plain,
         {"[00:10]a"}},
    };
    int track = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new id for each case gives it a route and a fetch of its own, so an earlier answer
        // cannot be reused.
        const QString id = QString::number(++track);
        serve(id, c.lyrics);
        open(id);
        ASSERT_TRUE(model->state()->hasData());
        EXPECT_EQ(model->content(), c.content);
        QStringList shown;
        for (int row = 0; row < model->lines()->rowCount(); ++row) {
            shown << rowText(row);
            EXPECT_FALSE(rowActive(row));
        }
        EXPECT_EQ(shown, c.lines);
        EXPECT_EQ(model->activeIndex(), -1);
        // Only a synchronised list follows the player.
        EXPECT_EQ(model->followsPosition(), c.content == Content::Synced);
        // followsPosition() is the model's own word; this asks the container whether the provider
        // is really in use.
        EXPECT_EQ(positionFollowed(), c.content == Content::Synced);
        model.reset();
    }
    EXPECT_EQ(LyricsViewModel::unavailableText(),
              QStringLiteral("Paroles indisponibles pour ce titre."));
}

TEST_F(LyricsViewModelTest, TheActiveLineFollowsThePositionAndIsAnnouncedOnlyWhenItChanges) {
    // Rows 0 and 1 share the time 10 s and row 2 is at 20 s. The active row is the last one whose
    // time is not after the position, so 10'000 ms gives row 1, and row 0 is never active.
    serveSynced(QStringLiteral("t"), QStringLiteral("[00:10.00]un\n[00:10.00]deux\n[00:20]trois"));
    open(QStringLiteral("t"));
    QSignalSpy changes(model.get(), &LyricsViewModel::activeIndexChanged);
    QSignalSpy rows(model->lines(), &QAbstractItemModel::dataChanged);

    const struct {
        Ms position;
        int active;
    } steps[] = {
        {0ms, -1},      // before the first line: nothing
        {9'999ms, -1},  //
        {10'000ms, 1},  // exactly at a line's time; the later of two equal times
        {15'000ms, 1},  //
        {15'016ms, 1},  // a steady line costs the view nothing
        {15'032ms, 1},  //
        {20'000ms, 2},  //
        {5min, 2},      // past the last line
        {12'000ms, 1},  // a seek backwards
        {3'000ms, -1},  //
    };
    // The table makes 4 changes in 10 steps: -1 to 1, 1 to 2, 2 to 1 and 1 to -1. That allows 8
    // row updates at the end; it is an upper bound because a change from or to -1 touches a single
    // row.
    int expectedChanges = 0;
    int previous = -1;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.position.count());
        playAt(step.position);
        EXPECT_EQ(model->activeIndex(), step.active);
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(rowActive(row), row == step.active) << row;
        }
        if (step.active != previous) {
            ++expectedChanges;
            previous = step.active;
        }
        EXPECT_EQ(changes.count(), expectedChanges);
    }
    // Each change restyles the row it leaves and the row it reaches, no more.
    EXPECT_LE(rows.count(), 2 * expectedChanges);
}

TEST_F(LyricsViewModelTest, AnotherTrackStartsFromLoadingWithNoLineActive) {
    serveSynced(QStringLiteral("a"), QStringLiteral("[00:01]a1\n[00:02]a2"));
    open(QStringLiteral("a"));
    playAt(3s);
    ASSERT_EQ(model->activeIndex(), 1);
    QSignalSpy trackChanges(model.get(), &LyricsViewModel::trackIdChanged);

    // The headers are held back for 200 ms so that the loading state is still there to be checked
    // after setTrackId().
    server.on("GET", lyricsPath("b"),
              envelope({{"lyrics", "[00:05]b1\n[00:08]b2"}, {"synced", true}}).delayHeaders(200ms));
    model->setTrackId(QStringLiteral("b"));
    EXPECT_EQ(model->trackId(), QStringLiteral("b"));
    EXPECT_EQ(trackChanges.count(), 1);
    // These hold on return from setTrackId(), before any event is processed: the lines and the
    // active row of a are gone before b has an answer.
    EXPECT_TRUE(model->state()->loading());
    EXPECT_EQ(model->activeIndex(), -1);
    EXPECT_EQ(model->lines()->rowCount(), 0);
    EXPECT_FALSE(model->followsPosition());

    settle();
    EXPECT_EQ(model->content(), Content::Synced);
    EXPECT_EQ(rowText(0), QStringLiteral("b1"));
    EXPECT_EQ(model->activeIndex(), -1);  // 3 s is before b's first line
    playAt(6s);
    EXPECT_EQ(model->activeIndex(), 0);
    // The provider member of a is let go once nothing uses it, which leaves the one of b.
    EXPECT_TRUE(processUntil([] { return trackLyricsProvider.liveMembers() == 1; }));

    // Setting the same id again changes nothing: no signal is sent and the active line is not
    // reset to -1.
    model->setTrackId(QStringLiteral("b"));
    EXPECT_EQ(trackChanges.count(), 1);
    EXPECT_EQ(model->activeIndex(), 0);
}

TEST_F(LyricsViewModelTest, AFailedFetchShowsItsErrorUntilTheRetryBringsTheLyrics) {
    server.on("GET", lyricsPath("t"), Reply::empty(404));
    open(QStringLiteral("t"));
    ASSERT_TRUE(model->state()->hasError());
    EXPECT_EQ(model->state()->errorMessage(), QStringLiteral("Ressource introuvable."));
    EXPECT_FALSE(model->followsPosition());

    // Failing again: the error stays on screen throughout, never loading.
    server.on("GET", lyricsPath("t"), Reply::empty(404).delayHeaders(200ms));
    QList<AsyncState::Status> seen;
    QObject::connect(model->state(), &AsyncState::changed, model.get(),
                     [&] { seen << model->state()->status(); });
    model->retry();
    // Once the second request has reached the server, the delayed answer is still on its way, so
    // settle() waits for the end of the refetch and does not pass on the error from before it.
    ASSERT_TRUE(processUntil([&] { return server.requestCount("GET", lyricsPath("t")) == 2; }));
    settle();
    EXPECT_FALSE(seen.contains(AsyncState::Loading));
    EXPECT_TRUE(model->state()->hasError());
    EXPECT_EQ(server.requestCount("GET", lyricsPath("t")), 2);

    serveSynced(QStringLiteral("t"), QStringLiteral("[00:01]enfin"));
    model->retry();
    // Waits for the data itself, as the earlier error is still the state right after retry().
    ASSERT_TRUE(processUntil([&] { return model->state()->hasData(); }));
    ASSERT_TRUE(model->state()->hasData());
    EXPECT_EQ(model->content(), Content::Synced);
    EXPECT_EQ(rowText(0), QStringLiteral("enfin"));
    EXPECT_EQ(server.requestCount("GET", lyricsPath("t")), 3);
    EXPECT_TRUE(model->followsPosition());
}

TEST_F(LyricsViewModelTest, HiddenLyricsAreFetchedWhenFirstShownAndFollowThePositionOnlyThen) {
    serveSynced(QStringLiteral("t"), QStringLiteral("[00:01]un\n[00:02]deux"));
    serveSynced(QStringLiteral("u"), QStringLiteral("[00:01]autre"));
    model = std::make_unique<LyricsViewModel>(*container, QStringLiteral("t"),
                                              LyricsViewModel::Visibility::hidden);
    // The track changes while the model is hidden, and the state reads loading although nothing
    // has been asked for. Processing events gives a wrongly queued fetch the chance to start.
    model->setTrackId(QStringLiteral("u"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->state()->loading());

    // The position is set while the model does not follow it. When shown, the model takes up 1500
    // ms at once, which makes the line at 1 s, row 0, active.
    playAt(1500ms);
    model->setShown(true);
    settle();
    // Had "t" been fetched while hidden, its request would have come first.
    EXPECT_EQ(server.requestCount("GET", lyricsPath("t")), 0);
    EXPECT_EQ(server.requestCount("GET", lyricsPath("u")), 1);
    EXPECT_TRUE(model->followsPosition());
    EXPECT_EQ(model->activeIndex(), 0);

    // Hidden again and shown again: the lyrics at hand are kept, the position
    // is dropped meanwhile and taken up again.
    model->setShown(false);
    EXPECT_FALSE(model->followsPosition());
    model->setShown(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->state()->hasData());
    EXPECT_EQ(server.requestCount("GET", lyricsPath("u")), 1);
    EXPECT_TRUE(model->followsPosition());
    EXPECT_EQ(model->activeIndex(), 0);
}

// The offset is index × 60 − 80, kept between 0 and maxOffset. Index 2 gives 40, index 1 gives −20
// and so 0, and index 10 gives 520, or 300 where that is the maximum. Index 3 within −20 gives 0,
// so the lower bound wins over a negative maximum. The −1 for no active line is a marker and not a
// position.
TEST(LyricsScrollTest, TheActiveLineIsPlacedBelowTheTopWithinTheList) {
    const struct {
        int index;
        double maxOffset;
        double offset;
    } cases[] = {
        {-1, 1000, -1},  // nothing active: no scrolling
        {0, 1000, 0},    {1, 1000, 0},   {2, 1000, 40},
        {10, 1000, 520}, {10, 300, 300},  // clamped to the end of the list
        {3, -20, 0},                      // a list shorter than its view does not scroll
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(LyricsViewModel::scrollOffsetFor(c.index, c.maxOffset), c.offset)
            << c.index << " within " << c.maxOffset;
    }
}

}  // namespace
}  // namespace vorelune::test
