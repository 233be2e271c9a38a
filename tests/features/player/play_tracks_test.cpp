/*
 * Checks where a pressed track plays: on the local audio handler, or on a cast receiver that is
 * already playing. The handler shows the queue, the current item and the playing state, while the
 * cast object takes route states through publish() and records commands in calls. Both react some
 * time after the press, so expected effects are waited for with processUntil().
 */
#include "features/player/providers/play_tracks.h"

#include <gtest/gtest.h>

#include "features/player/presentation/player_screen_fixture.h"
#include "support/async.h"

namespace vorelune::test {
namespace {

class PlayTracksTest : public PlayerScreenFixture {
protected:
    // Ids are numbered like positions, so a start index can be read straight off currentId():
    // album(4) started at 3 gives t3.
    static QList<Track> album(int count) {
        QList<Track> list;
        for (int i = 0; i < count; ++i) {
            list.append(Track(Track::Fields{.id = QStringLiteral("t%1").arg(i),
                                            .title = QStringLiteral("Titre %1").arg(i)}));
        }
        return list;
    }

    QStringList queueIds() const {
        QStringList ids;
        for (const MediaItem& item : handler->queue()) {
            ids.append(item.id);
        }
        return ids;
    }

    // Gives an empty string when there is no current item, which matches none of the ids made by
    // album().
    QString currentId() const {
        const std::optional<MediaItem> item = handler->mediaItem();
        return item ? item->id : QString();
    }
};

// A row press plays the list from that row here; while a receiver plays the
// queue, the list becomes the queue here without a sound and the receiver is
// told to play it.
TEST_F(PlayTracksTest, ARowPlaysHereOrOnTheReceiverThatIsPlaying) {
    playTracks(*container, album(3), 1);
    ASSERT_TRUE(processUntil([&] { return handler->playbackState().playing; }));
    EXPECT_EQ(queueIds(), (QStringList{"t0", "t1", "t2"}));
    EXPECT_EQ(currentId(), QStringLiteral("t1"));
    EXPECT_TRUE(cast->calls.isEmpty());

    // Paused first, so that the check for silence below is about the cast press and not about
    // playback left over from the first part.
    await(handler->pause());
    cast->publish(CastRouteState{.casting = true, .connected = true, .deviceName = "Salon"});
    playTracks(*container, album(4), 3);
    ASSERT_TRUE(processUntil([&] { return !cast->calls.isEmpty(); }));
    EXPECT_EQ(cast->calls, QStringList{"cast queue"});
    EXPECT_EQ(queueIds(), (QStringList{"t0", "t1", "t2", "t3"}));
    EXPECT_EQ(currentId(), QStringLiteral("t3"));
    EXPECT_FALSE(handler->playbackState().playing);

    // One track on its own goes the same way.
    cast->calls.clear();
    playTrack(*container, album(3)[2]);
    ASSERT_TRUE(processUntil([&] { return !cast->calls.isEmpty(); }));
    EXPECT_EQ(currentId(), QStringLiteral("t2"));
    EXPECT_FALSE(handler->playbackState().playing);

    // A connected receiver that plays nothing leaves playback here.
    cast->calls.clear();
    cast->publish(CastRouteState{.casting = false, .connected = true, .deviceName = "Salon"});
    playTrack(*container, album(2)[0]);
    ASSERT_TRUE(processUntil([&] { return handler->playbackState().playing; }));
    EXPECT_EQ(currentId(), QStringLiteral("t0"));
    EXPECT_TRUE(cast->calls.isEmpty());
}

TEST_F(PlayTracksTest, ARowOutsideTheListPlaysNothing) {
    for (const bool casting : {false, true}) {
        SCOPED_TRACE(casting ? "casting" : "here");
        cast->publish(CastRouteState{.casting = casting});
        // The rows of a list of two are 0 and 1, so 2 and -1 lie just outside at either end, and
        // in an empty list even 0 does.
        playTracks(*container, album(2), 2);
        playTracks(*container, album(2), -1);
        playTracks(*container, {}, 0);
        // No event marks the absence of playback, so the loop runs for 50 ms to give a wrongly
        // started one time to show.
        processFor(std::chrono::milliseconds(50));
        EXPECT_TRUE(handler->queue().isEmpty());
        EXPECT_FALSE(handler->mediaItem().has_value());
        EXPECT_TRUE(cast->calls.isEmpty());
    }
}

}  // namespace
}  // namespace vorelune::test
