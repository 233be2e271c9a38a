#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QList>
#include <QSignalSpy>
#include <chrono>
#include <memory>
#include <optional>

#include "app.h"
#include "app/app_flow_fixture.h"
#include "app_screens.h"
#include "core/api/providers/catalog_client_provider.h"
#include "core/audio/audio_handler_provider.h"
#include "core/audio/player.h"
#include "core/audio/vorelune_audio_handler.h"
#include "core/navigation/app_router.h"
#include "core/settings/settings_repository.h"
#include "core/settings/settings_repository_provider.h"
#include "core/utils/clock.h"
#include "core/utils/random.h"
#include "features/player/presentation/full_player_model.h"
#include "features/player/presentation/mini_player_model.h"
#include "platform/mpv_audio_engine.h"
#include "shared/views/app_shell.h"
#include "shared/views/router_view.h"
#include "shared/views/snack_host.h"
#include "shared/views/update_actions.h"
#include "support/app_root_fixture.h"
#include "support/async.h"
#include "support/demo_server_harness.h"
#include "support/fake_preferences_store.h"

namespace vorelune {
namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;
using PlaybackFlowTest = test::AppFlowTest;

TEST_F(PlaybackFlowTest, ResumeAtStartThenAQueueWithNextAndSeekFromThePlayers) {
    // The account stopped in the middle of a track: the app starts it again
    // there, with the bearer on the stream.
    ASSERT_EQ(demo.sendJson("PUT", QStringLiteral("/admin/resume"), {},
                            {{"track_id", "tr-112"}, {"position_ms", 4000}, {"was_playing", true}})
                  .status,
              200);
    startApp();
    ASSERT_TRUE(test::processUntil([&] { return currentId() == QLatin1String("tr-112"); }, 20s));
    ASSERT_TRUE(test::processUntil([&] { return position() >= 4300ms; }, 20s))
        << "at " << position().count() << " ms";
    EXPECT_TRUE(handler->playbackState().playing);
    // The server logs a request once it has answered it.
    EXPECT_TRUE(
        test::processUntil([&] { return streamsOf(QStringLiteral("tr-112")).count >= 1; }, 10s));
    EXPECT_TRUE(streamsOf(QStringLiteral("tr-112")).allWithBearer);

    // The mini player is under the home page, for the resumed track.
    ASSERT_TRUE(test::processUntil([&] { return shell() != nullptr; }));
    auto* mini = qobject_cast<MiniPlayerModel*>(shell()->miniPlayerModel());
    ASSERT_TRUE(mini);
    EXPECT_TRUE(shell()->showMiniPlayer());

    // A queue of the catalogue's first three tracks, then "Titre suivant".
    const QList<Track> tracks =
        test::await(container->read(catalogClientProvider)->getTracks()).mid(0, 3);
    ASSERT_EQ(tracks.size(), 3);
    test::await(container->read(playerProvider)->playFromQueue(tracks, 0));
    ASSERT_TRUE(test::processUntil([&] { return currentId() == tracks[0].id(); }, 10s));
    mini->skipToNext();
    ASSERT_TRUE(test::processUntil(
        [&] { return currentId() == tracks[1].id() && position() >= 200ms; }, 20s));
    EXPECT_TRUE(test::processUntil([&] { return streamsOf(tracks[1].id()).count >= 1; }, 10s));
    EXPECT_TRUE(streamsOf(tracks[1].id()).allWithBearer);

    // The full player seeks, and pauses.
    router().go(QStringLiteral("/player"));
    FullPlayerModel* full = nullptr;
    ASSERT_TRUE(test::processUntil([&] {
        return (full = qobject_cast<FullPlayerModel*>(test::topModelOf(*app))) != nullptr;
    }));
    EXPECT_FALSE(shell()->showMiniPlayer());
    full->seek(15000);
    ASSERT_TRUE(test::processUntil([&] { return position() >= 15000ms; }, 10s));
    EXPECT_LT(position(), 18000ms);
    full->togglePlayPause();
    ASSERT_TRUE(test::processUntil([&] { return !handler->playbackState().playing; }));
    EXPECT_EQ(currentId(), tracks[1].id());
}

// A stream the server does not have: one failure the listener sees, whatever
// screen started it; the player is left where "Lire" tries again; nothing
// else is opened, and no stream request goes out without the bearer.
TEST_F(PlaybackFlowTest, AFailedStreamIsShownOnceAndPlayTriesItAgain) {
    startApp();
    QSignalSpy shown(app->snackHost(), &SnackHost::posted);
    const QList<Track> tracks =
        test::await(container->read(catalogClientProvider)->getTracks()).mid(0, 2);
    ASSERT_EQ(tracks.size(), 2);
    const QString first = tracks[0].id();
    // As many failures as the player makes attempts.
    ASSERT_TRUE(demo.armFault(QStringLiteral("404x3@/api/vorelune/apps/v2/stream/") + first));
    EXPECT_THROW(test::await(container->read(playerProvider)->playFromQueue(tracks, 0)),
                 AudioLoadError);
    ASSERT_EQ(shown.count(), 1);
    EXPECT_TRUE(shown.first().first().toString().startsWith(QStringLiteral("Lecture impossible")))
        << shown.first().first().toString().toStdString();
    EXPECT_EQ(currentId(), first);
    EXPECT_FALSE(handler->playbackState().playing);

    test::processFor(1500ms);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(streamsOf(tracks[1].id()).count, 0);
    const Streams failed = streamsOf(first);
    EXPECT_EQ(failed.count, 3);
    EXPECT_TRUE(failed.allWithBearer);

    // The server has it again: "Lire" opens it anew.
    test::await(handler->play());
    ASSERT_TRUE(test::processUntil(
        [&] { return handler->playbackState().playing && position() >= 200ms; }, 20s));
    EXPECT_EQ(currentId(), first);
    EXPECT_TRUE(streamsOf(first).allWithBearer);
}

}  // namespace
}  // namespace vorelune
