/*
 * Checks the functions that turn a session document into a role, a code and a repeat mode, the one
 * that builds the state this device publishes, and the copying of CastState. No fixture, server or
 * clock is needed: each case passes in a literal and compares the result. Most cases are about
 * precedence and about values of the wrong type, since the documents come from other devices.
 */
#include <gtest/gtest.h>

#include <optional>

#include "core/audio/media_item.h"
#include "core/audio/playback_state.h"
#include "features/rift/providers/rift_controller.h"
#include "features/rift/providers/rift_session_document.h"

namespace vorelune::test {
namespace {

using Json = nlohmann::json;
using std::nullopt;

// The parsed document lives only for this call; the returned QString has its own text and may
// outlive it.
std::optional<QString> role(const char* document) {
    const Json json = Json::parse(document);
    return _readMyRole(&json);
}
std::optional<QString> code(const char* document) {
    const Json json = Json::parse(document);
    return _readSessionCode(&json);
}

// The role is looked for in the own entry's mode, then its role, then the document's role. A null
// or missing mode passes on to the entry's role, while an empty one skips it: mode "" with role
// "host" gives the document's "guest". Values that are not strings, such as 3 or 42, never become
// a role, and participants that are not a list are passed over.
TEST(RiftDocuments, RoleComesFromTheOwnEntryThenTheDocument) {
    const struct {
        const char* document;
        std::optional<QString> expected;
    } cases[] = {
        // The entry's mode wins over its role, whatever they say.
        {R"({"participants":[{"is_self":true,"mode":"listener","role":"host"}]})", "listener"},
        {R"({"participants":[{"is_self":true,"mode":null,"role":"host"}],"role":"x"})", "host"},
        {R"({"participants":[{"is_self":true,"role":"host"}]})", "host"},
        // An empty mode is no role: the document's, not the entry's role.
        {R"({"participants":[{"is_self":true,"mode":"","role":"host"}],"role":"guest"})", "guest"},
        // Only the boolean true marks the own entry, the first one counts.
        {R"({"participants":[{"is_self":"true","mode":"host"}],"role":"listener"})", "listener"},
        {R"({"participants":[{"is_self":false,"mode":"host"},{"is_self":true,"mode":"a"},
                             {"is_self":true,"mode":"b"}]})",
         "a"},
        {R"({"participants":[7,"x",{"is_self":true,"mode":3}],"role":"listener"})", "listener"},
        {R"({"participants":[],"role":"host"})", "host"},
        {R"({"participants":{"is_self":true},"role":42})", nullopt},
        {R"({"role":""})", nullopt},
        {R"({})", nullopt},
    };
    for (const auto& c : cases) {
        // Names the document in a failure, as the expectation is the same line for every case.
        SCOPED_TRACE(c.document);
        EXPECT_EQ(role(c.document), c.expected);
    }
    // No document at all is allowed and gives no role.
    EXPECT_EQ(_readMyRole(nullptr), nullopt);
}

// Only a missing or null code leads on to the session's. An empty one ends the search, so ""
// beside a session code of "RIFT-2" still gives no code.
TEST(RiftDocuments, CodeComesFromTheDocumentThenItsSession) {
    const struct {
        const char* document;
        std::optional<QString> expected;
    } cases[] = {
        {R"({"code":"RIFT-1","session":{"code":"RIFT-2"}})", "RIFT-1"},
        {R"({"code":null,"session":{"code":"RIFT-2"}})", "RIFT-2"},
        {R"({"session":{"code":"RIFT-2"}})", "RIFT-2"},
        {R"({"code":""})", nullopt},
        {R"({"code":"","session":{"code":"RIFT-2"}})", nullopt},
        {R"({"code":12})", nullopt},
        {R"({"session":null})", nullopt},
        {R"({})", nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(code(c.document), c.expected);
    }
    // A "session" that has to be read and is not an object fails the reading.
    EXPECT_THROW(code(R"({"session":"RIFT-2"})"), nlohmann::json::type_error);
    // Here the code is found first, so the session is never read and its wrong type does no harm.
    EXPECT_EQ(code(R"({"code":"RIFT-1","session":[]})"), "RIFT-1");
}

// The dumped text is compared whole, so the order of the keys counts as well as their values.
TEST(RiftDocuments, StateDocumentFollowsThePublishedPlayback) {
    // Nothing loaded.
    EXPECT_EQ(_buildRiftState(nullopt, PlaybackState{}, {}, nullopt).dump(),
              R"({"session":{"host":false},"playback":{"track_id":null,"position_seconds":0,)"
              R"("is_playing":false,"repeat":"none","shuffle":false},"queue":[],)"
              R"("last_command":"playback_state"})");

    PlaybackState playing;
    playing.playing = true;
    // Positions are written in whole seconds, cut and not rounded: 59999 ms gives 59.
    playing.updatePosition = std::chrono::milliseconds(59999);
    // Written as "group", which the reading side takes as repeat all.
    playing.repeatMode = RepeatMode::group;
    playing.shuffleMode = ShuffleMode::group;
    // The role alone decides the host flag: "host" gives true, while "listener" and no role give
    // false.
    const OrderedJson state = _buildRiftState(
        MediaItem{.id = "t2"}, playing, {MediaItem{.id = "t1"}, MediaItem{.id = "t2"}}, "host");
    EXPECT_EQ(state.dump(),
              R"({"session":{"host":true},"playback":{"track_id":"t2","position_seconds":59,)"
              R"("is_playing":true,"repeat":"group","shuffle":true},"queue":["t1","t2"],)"
              R"("last_command":"playback_state"})");

    // Shuffle is published as a boolean, so all becomes true just as group does above, and only
    // none becomes false here.
    const struct {
        RepeatMode repeat;
        ShuffleMode shuffle;
        const char* repeatName;
        bool shuffled;
    } modes[] = {{RepeatMode::one, ShuffleMode::all, "one", true},
                 {RepeatMode::all, ShuffleMode::none, "all", false}};
    for (const auto& m : modes) {
        PlaybackState s;
        s.repeatMode = m.repeat;
        s.shuffleMode = m.shuffle;
        const OrderedJson written = _buildRiftState(nullopt, s, {}, "listener");
        EXPECT_EQ(written["playback"]["repeat"], m.repeatName);
        EXPECT_EQ(written["playback"]["shuffle"], m.shuffled);
        EXPECT_EQ(written["session"]["host"], false);
    }
}

// What another device wrote as "repeat", read back: what this device writes
// reads as itself, "group" (another client's word) as repeat all, anything
// else as no repeat.
TEST(RiftDocuments, RepeatTextsReadAsModes) {
    // The match is exact, case included: "ONE" is an unknown word and reads as no repeat.
    const struct {
        const char* text;
        RepeatMode mode;
    } cases[] = {{"one", RepeatMode::one},   {"all", RepeatMode::all},  {"group", RepeatMode::all},
                 {"none", RepeatMode::none}, {"ONE", RepeatMode::none}, {"", RepeatMode::none},
                 {"off", RepeatMode::none}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(_repeatFromString(c.text), c.mode);
    }
}

TEST(RiftDocuments, CopyWithKeepsWhatIsNotGiven) {
    const CastState initial;
    EXPECT_FALSE(initial.isActive());
    EXPECT_EQ(initial.stateVersion, 0);
    // An empty session id counts as no session.
    EXPECT_FALSE(CastState{}.copyWith({.sessionId = ""}).isActive());

    const CastState state = initial.copyWith(
        {.sessionId = "s1", .role = "host", .error = "Synchronisation RIFT échouée"});
    EXPECT_TRUE(state.isActive());
    // Gives only the code and the version; the session, role and error checked below must come
    // from `state`.
    const CastState next = state.copyWith({.sessionCode = "RIFT-1", .stateVersion = 3});
    EXPECT_EQ(next.sessionId, "s1");
    EXPECT_EQ(next.role, "host");
    // An error that is not given stays, so dropping one takes clearError.
    EXPECT_EQ(next.error, "Synchronisation RIFT échouée");
    EXPECT_EQ(next.stateVersion, 3);
    // clearError wins over a new error.
    EXPECT_EQ(next.copyWith({.error = "x", .clearError = true}).error, nullopt);
    // Copying leaves `next` as it was, and without clearError the new error replaces the old one.
    EXPECT_EQ(next.copyWith({.error = "x"}).error, "x");
}

}  // namespace
}  // namespace vorelune::test
