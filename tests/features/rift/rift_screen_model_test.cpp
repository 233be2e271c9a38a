/*
 * Drives the session screen's model through one whole visit: a refused blank id, a join, a failed
 * poll, a change of role and a leave. The model reads its state from the container's session
 * controller, which polls the loopback server, so the test changes what the screen shows by
 * replacing the GET answer and ticking the virtual clock. Routes are scripted before the step that
 * will read them.
 */
#include "features/rift/presentation/rift_screen_model.h"

#include <gtest/gtest.h>

#include "core/navigation/app_routes.h"
#include "rift_test_fixture.h"

namespace vorelune::test {
namespace {

class RiftScreenModelTest : public RiftTest {
protected:
    // The model is built from a reference to the container, so start() has to come first.
    void open() {
        start(std::nullopt);
        router = buildAppRouter(false);
        router->go(QStringLiteral("/rift"));
        model = std::make_unique<RiftScreenModel>(
            PageContext{*container, router, {}, router->location()});
    }
    // The model goes before the base class resets the container it refers to.
    void TearDown() override {
        model.reset();
        RiftTest::TearDown();
    }

    std::shared_ptr<AppRouter> router;
    std::unique_ptr<RiftScreenModel> model;
};

TEST_F(RiftScreenModelTest, JoinShowAndLeaveASession) {
    Json document = followerDocument({"t1", "t2"}, "t2", 10);
    // The fixture's document lists this device alone; the second entry is what makes the count
    // below 2.
    document["participants"].push_back({{"device_id", "salon"}, {"mode", "host"}});
    server.on("GET", sessionPath("s1"), envelope(document));
    open();
    EXPECT_FALSE(model->active());
    EXPECT_EQ(model->heading(), "Aucune session");
    EXPECT_EQ(model->joinLabel(), "Rejoindre une session");
    EXPECT_EQ(model->fieldLabel(), "Identifiant de la session");

    // A blank identifier is refused on the spot.
    model->setFieldText(QStringLiteral("   "));
    model->join();
    EXPECT_EQ(model->fieldError(), "Saisissez l’identifiant de la session.");
    EXPECT_FALSE(model->busy());
    model->setFieldText(QStringLiteral("  s1 "));
    // Editing the field is enough to clear its error, before another join is tried.
    EXPECT_EQ(model->fieldError(), "");

    model->join();
    EXPECT_TRUE(model->busy());
    // until() does not move the clock, so the first document has to come from the join itself and
    // not from a poll.
    ASSERT_TRUE(until([&] { return !model->busy(); }));
    EXPECT_EQ(store.getString(QStringLiteral("rift_session_id")), QStringLiteral("s1"));
    EXPECT_TRUE(model->active());
    EXPECT_EQ(model->heading(), "Session en cours");
    EXPECT_EQ(model->message(), "");
    EXPECT_EQ(model->code(), "RIFT-AB12");
    EXPECT_EQ(model->role(), "Auditeur");
    EXPECT_EQ(model->participants(), "2 participants");
    EXPECT_EQ(model->error(), "");
    EXPECT_EQ(model->fieldText(), "");
    // The session document carries just the id `t2`. The title and artist come from the catalogue
    // route of that track, whose answer may arrive after the join has ended, hence the separate
    // wait.
    ASSERT_TRUE(until([&] { return model->playing() == "Titre t2 — Artiste"; }));

    // A failed read shows its text; the session goes on.
    server.on("GET", sessionPath("s1"), Reply::json({{"ok", false}}, 500));
    ASSERT_TRUE(nextPoll());
    EXPECT_EQ(model->error(), "Lecture de session RIFT échouée");
    EXPECT_TRUE(model->active());

    // Entry 0 is this device. The document's top-level `role` still says listener, so the role
    // shown has to follow the participant's own mode.
    document["participants"][0]["mode"] = "host";
    document["playback"]["track_id"] = nullptr;
    server.on("GET", sessionPath("s1"), envelope(document));
    ASSERT_TRUE(nextPoll());
    EXPECT_EQ(model->role(), "Hôte");
    EXPECT_EQ(model->playing(), "Rien en lecture");
    // One good read is enough to remove the error left by the failed one.
    EXPECT_EQ(model->error(), "");

    model->leave();
    ASSERT_TRUE(until([&] { return !model->busy(); }));
    EXPECT_FALSE(model->active());
    // Leaving also forgets the stored id, which start() shows is where a container finds its
    // session.
    EXPECT_FALSE(store.contains(QStringLiteral("rift_session_id")));
    EXPECT_EQ(model->code(), "—");
}

}  // namespace
}  // namespace vorelune::test
