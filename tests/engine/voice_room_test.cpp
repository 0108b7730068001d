/*
 * Tests how the engine turns voice frames into voice rooms and events, and how it sends them. A
 * frame travels as JSON in the +flintline/rtc tag of a TAGMSG. Each valid frame gives one voice
 * event naming the target as written and the sender's nick, and some frame types update the room
 * kept under the target's folded name. A room's mode comes from its name, with "$" giving a stream
 * room, and the mode sets the default role of new members: streamer in voice rooms, viewer in
 * stream rooms. Sending a signal formats one TAGMSG and leaves the rooms untouched.
 */
#include "engine/voice_room.hpp"

#include <gtest/gtest.h>

#include "harness.hpp"

namespace tamber::engine {
namespace {

using testing::Lines;
using testing::Transcript;

// A TAGMSG line from `source` to `target` carrying `frame` in the voice tag (escaped).
std::string voice_line(std::string_view source, std::string_view target, std::string_view frame) {
    // fmt escapes the tag value, so frames with spaces or semicolons, like the sdp "v=0 x;y", come
    // back unchanged after the server path parses the line.
    protocol::IrcMessage message = protocol::IrcMessage::new_1("TAGMSG", std::string(target));
    message.tags.push_back(protocol::Tag::new_("+flintline/rtc", std::string(frame)));
    // An empty source leaves the message without one, which gives frames with no sender.
    if (!source.empty()) message.source = protocol::Source::parse(source);
    std::string line;
    message.fmt(line);
    return line;
}

const Participant& participant(Transcript& t, std::string_view room, std::string_view nick) {
    return t.engine.voice_rooms.at(std::string(room)).participants.at(std::string(nick));
}

// The room key is the folded name, so "#ROOM" reaches the room made by "#Room", and the room keeps
// the first spelling. Without a source the event's sender is nullopt. Offer and mic frames only
// make the room: no participant is added, no channel enters the model and nothing is sent.
TEST(VoiceLine, ValidFrameMakesARoomAndAVoiceEventWithItsSender) {
    Transcript t;
    t.server(voice_line("Ann!u@h", "#Room", R"({"type":"offer","sdp":"v=0 x;y"})"));
    t.server(voice_line("", "#ROOM", R"({"type":"mic","state":"on"})"));
    const auto events = t.raw_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(std::get<event::voice>(events[0]),
              (event::voice{"#Room", signal::Offer{"v=0 x;y", std::nullopt, std::nullopt}, "Ann"}));
    EXPECT_EQ(std::get<event::voice>(events[1]),
              (event::voice{"#ROOM", signal::Mic{Toggle::on}, std::nullopt}));
    ASSERT_EQ(t.engine.voice_rooms.size(), 1u);
    const VoiceRoom& room = t.engine.voice_rooms.at("#room");
    EXPECT_EQ(room.name, "#Room");
    EXPECT_EQ(room.mode, VoiceMode::voice);
    EXPECT_TRUE(room.participants.empty());
    EXPECT_TRUE(t.engine.model.channels.empty());
    EXPECT_EQ(t.sent(), Lines{});
}

// Frame types are matched exactly, so "Join" is unknown. Both frames are dropped with no event and
// no room.
TEST(VoiceLine, InvalidFrameIsDroppedSilently) {
    Transcript t;
    t.server(voice_line("a", "#r", R"({"type":"Join","channel":"#r"})"));
    t.server(voice_line("a", "#r", "not json"));
    EXPECT_EQ(t.events(), Lines{});
    EXPECT_TRUE(t.engine.voice_rooms.empty());
}

// An rtc tag with no value is not a voice line. Whatever the line produces instead must not be a
// voice event.
TEST(VoiceLine, TypingTakesPrecedenceAndAValuelessFrameIsNoVoiceLine) {
    Transcript t;
    t.server(R"(@+typing=active;+flintline/rtc={"type":"speaking"} :a TAGMSG #r)");
    t.server("@+flintline/rtc :a TAGMSG #r");
    EXPECT_TRUE(t.engine.voice_rooms.empty());
    for (const std::string& e : t.events()) EXPECT_FALSE(e.starts_with("voice")) << e;
}

// Mode is fixed when the room is made: "$stage" is stream, while "#talk" and the empty name are
// voice. A later joined frame to "$STAGE" saying mode voice leaves it stream.
TEST(VoiceLine, ModeComesFromTheFirstNameAndNeverChanges) {
    Transcript t;
    t.server(voice_line("a", "$stage", R"({"type":"speaking"})"));
    t.server(voice_line("a", "#talk", R"({"type":"speaking"})"));
    t.server(voice_line("a", "", R"({"type":"speaking"})"));
    t.server(voice_line("a", "$STAGE", R"({"type":"joined","members":[],"mode":"voice"})"));
    EXPECT_EQ(t.engine.voice_rooms.at("$stage").mode, VoiceMode::stream);
    EXPECT_EQ(t.engine.voice_rooms.at("#talk").mode, VoiceMode::voice);
    EXPECT_EQ(t.engine.voice_rooms.at("").mode, VoiceMode::voice);
}

// Our own member takes the frame's role and keeps the spelling as listed, "Me". Streamers match
// case-insensitively, so "A" marks "a". Others take the room's default: b is a viewer in the
// stream room and a streamer in the voice room.
TEST(VoiceRoomRoles, JoinedGivesRolesByRoomModeStreamersAndOurOwnRole) {
    const std::string frame =
        R"({"type":"joined","members":["Me","a","b"],"role":"viewer","streamers":["A"]})";
    Transcript t;
    t.engine.current_nick = "me";
    t.server(voice_line("s", "$s", frame));
    t.server(voice_line("s", "#v", frame));
    EXPECT_EQ(participant(t, "$s", "me").role, VoiceRole::viewer);
    EXPECT_EQ(participant(t, "$s", "me").nick, "Me");
    EXPECT_EQ(participant(t, "$s", "a").role, VoiceRole::streamer);
    EXPECT_EQ(participant(t, "$s", "b").role, VoiceRole::viewer);
    EXPECT_EQ(participant(t, "#v", "me").role, VoiceRole::viewer);
    EXPECT_EQ(participant(t, "#v", "a").role, VoiceRole::streamer);
    EXPECT_EQ(participant(t, "#v", "b").role, VoiceRole::streamer);

    // Without a role we are a member like any other; without streamers all view.
    t.server(voice_line("s", "$s", R"({"type":"joined","members":["me","b"]})"));
    t.server(voice_line("s", "#v", R"({"type":"joined","members":["me"]})"));
    EXPECT_EQ(participant(t, "$s", "me").role, VoiceRole::viewer);
    EXPECT_EQ(participant(t, "$s", "b").role, VoiceRole::viewer);
    EXPECT_EQ(participant(t, "$s", "a").role, VoiceRole::streamer);  // not listed: kept
    EXPECT_EQ(participant(t, "#v", "me").role, VoiceRole::streamer);
}

TEST(VoiceRoomRoles, JoinedMatchesStreamersAndOurNickUnderTheCaseMapping) {
    // rfc1459 takes "[" for "{" and "~" for "^", rfc1459-strict only the first, ascii neither.
    // Our nick is "Me[1]": the member "ME{1}" is us where "[" is "{", and someone else (a
    // streamer, through "Me{1}") under ascii.
    const std::string frame =
        R"({"type":"joined","members":["{Ann}","b~","ME{1}","c","C"],"role":"viewer",)"
        R"("streamers":["[ANN]","B^","Me{1}","d","[ann]"]})";
    struct Case {
        std::string_view casemapping;
        std::string_view b_key;
        VoiceRole ann, b, me;
    };
    constexpr VoiceRole streamer = VoiceRole::streamer, viewer = VoiceRole::viewer;
    // Under rfc1459 and rfc1459-strict, "[ANN]" folds to "{ann}" and makes Ann a streamer, while
    // ascii keeps the brackets apart. "B^" matches "b~" only under rfc1459, whose key for it is
    // "b^". Our "Me[1]" folds to "me{1}" except under ascii, where "ME{1}" is someone else and
    // "Me{1}" makes them a streamer.
    for (const Case& c : {Case{"rfc1459", "b^", streamer, streamer, viewer},
                          Case{"rfc1459-strict", "b~", streamer, viewer, viewer},
                          Case{"ascii", "b~", viewer, viewer, streamer}}) {
        SCOPED_TRACE(c.casemapping);
        Transcript t;
        // The 005 line sets the case mapping before the frame is read, because every match above
        // depends on it.
        t.server(":srv 005 me CASEMAPPING=" + std::string(c.casemapping) + " :are supported");
        t.engine.current_nick = "Me[1]";
        t.server(voice_line("s", "$s", frame));
        EXPECT_EQ(participant(t, "$s", "{ann}"), (Participant{"{Ann}", c.ann}));
        EXPECT_EQ(participant(t, "$s", c.b_key), (Participant{"b~", c.b}));
        EXPECT_EQ(participant(t, "$s", "me{1}"), (Participant{"ME{1}", c.me}));
        EXPECT_EQ(participant(t, "$s", "c"), (Participant{"c", viewer}));  // named twice
        // There are four participants. "c" and "C" fold to one, which keeps the first spelling,
        // and "d" is a streamer but not a member, so it is not added.
        EXPECT_EQ(t.engine.voice_rooms.at("$s").participants.size(), 4u);
    }
}

TEST(VoiceRoomRoles, JoinedSetsAndClearsTheTurn) {
    Transcript t;
    t.server(voice_line(
        "s", "#v",
        R"({"type":"joined","members":[],"turn":{"urls":"u","username":"n","password":"p"}})"));
    // A single urls string becomes a one-element list. A later joined frame without turn clears
    // it.
    EXPECT_EQ(t.engine.voice_rooms.at("#v").turn, (TurnCredentials{{"u"}, "n", "p"}));
    t.server(voice_line("s", "#v", R"({"type":"joined","members":[]})"));
    EXPECT_EQ(t.engine.voice_rooms.at("#v").turn, std::nullopt);
}

// Presence for a member not in the room does nothing unless the state is joined; the room itself
// exists from the first frame. On and off need a kind naming the toggle, while speaking/silent and
// deaf-on/deaf-off set their own toggles. Member names are folded, so "BOB" reaches Bob.
TEST(VoiceRoomPresence, UpdatesOnlyExistingParticipantsExceptOnJoin) {
    Transcript t;
    auto presence = [&](std::string_view fields) {
        t.server(voice_line("s", "#v",
                            std::string(R"({"type":"presence",)") + std::string(fields) + "}"));
    };
    presence(R"("member":"ghost","state":"speaking")");
    presence(R"("member":"ghost","state":"deaf-on")");
    presence(R"("member":"ghost","state":"left")");
    presence(R"("member":"ghost","state":"on","kind":"mic")");
    EXPECT_TRUE(t.engine.voice_rooms.at("#v").participants.empty());

    presence(R"("member":"Bob","state":"joined")");
    EXPECT_EQ(participant(t, "#v", "bob").role, VoiceRole::streamer);
    presence(R"("member":"bob","state":"on")");  // no kind: nothing
    EXPECT_EQ(participant(t, "#v", "bob"), (Participant{"Bob", VoiceRole::streamer}));
    presence(R"("member":"BOB","state":"on","kind":"video")");
    presence(R"("member":"bob","state":"on","kind":"hand")");
    presence(R"("member":"bob","state":"speaking")");
    presence(R"("member":"bob","state":"deaf-on")");
    Participant expected{"Bob", VoiceRole::streamer};
    expected.video = expected.hand = expected.speaking = expected.deaf = Toggle::on;
    EXPECT_EQ(participant(t, "#v", "bob"), expected);
    presence(R"("member":"bob","state":"off","kind":"hand")");
    presence(R"("member":"bob","state":"silent")");
    presence(R"("member":"bob","state":"deaf-off")");
    presence(R"("member":"bob","state":"joined","role":"viewer")");  // keeps toggles
    expected.hand = expected.speaking = expected.deaf = Toggle::off;
    expected.role = VoiceRole::viewer;
    EXPECT_EQ(participant(t, "#v", "bob"), expected);

    // Device frames of their own leave the room alone.
    t.server(voice_line("bob", "#v", R"({"type":"mic","state":"on"})"));
    EXPECT_EQ(participant(t, "#v", "bob").mic, Toggle::off);

    // Left removes the participant, whatever toggles it holds.
    presence(R"("member":"bob","state":"left")");
    EXPECT_TRUE(t.engine.voice_rooms.at("#v").participants.empty());
    EXPECT_EQ(t.events().size(), 16u);  // one voice event per valid frame
}

TEST(VoiceRoomPresence, JoinInAStreamRoomDefaultsToViewer) {
    Transcript t;
    t.server(voice_line("s", "$s", R"({"type":"presence","member":"x","state":"joined"})"));
    EXPECT_EQ(participant(t, "$s", "x").role, VoiceRole::viewer);
}

// A role frame for an unknown member adds it with the given spelling and role.
TEST(VoiceRoomRoles, RoleFrameCreatesTheParticipant) {
    Transcript t;
    t.server(voice_line("s", "#v", R"({"type":"role","member":"Zed","role":"streamer"})"));
    EXPECT_EQ(participant(t, "#v", "zed"), (Participant{"Zed", VoiceRole::streamer}));
}

// Rooms outlive the connection. move_voice_room finds the source under its folded name, and its
// entry replaces the one already at the target key, keeping the name field "#old" and its one
// participant. Moving an absent room changes nothing and leaves the existing "#new" in place.
TEST(VoiceRooms, SurviveDisconnectionAndFollowARename) {
    Transcript t;
    t.server(voice_line("s", "#old", R"({"type":"role","member":"z","role":"viewer"})"));
    t.server(voice_line("s", "#new", R"({"type":"speaking"})"));
    t.engine.handle_disconnected();
    ASSERT_EQ(t.engine.voice_rooms.size(), 2u);
    t.engine.move_voice_room("#OLD", "#New");
    ASSERT_EQ(t.engine.voice_rooms.size(), 1u);
    EXPECT_EQ(t.engine.voice_rooms.at("#new").name, "#old");
    EXPECT_EQ(t.engine.voice_rooms.at("#new").participants.size(), 1u);
    t.engine.move_voice_room("#absent", "#new");
    EXPECT_EQ(t.engine.voice_rooms.size(), 1u);
}

TEST(SendVoiceSignal, SendsOneTagmsgAndLeavesTheRoomsAlone) {
    Transcript t;
    t.connect();
    t.execute(command::SendVoiceSignal{"#v", signal::Ice{"a b;c\\d", "0", 1}});
    EXPECT_EQ(
        t.sent(),
        Lines{
            R"(@+flintline/rtc={"type":"ice","cand":"a\sb\:c\\\\d","mid":"0","mlineidx":1} TAGMSG #v)"});
    EXPECT_EQ(t.events(), Lines{});
    EXPECT_TRUE(t.engine.voice_rooms.empty());
}

}  // namespace
}  // namespace tamber::engine
