/*
 * Checks the JSON text form of the Signal variant in both directions. to_wire_json writes a frame,
 * and from_wire_json (wrapped by read) parses one back, giving nullopt for any text that is not a
 * frame. wire_cases pairs frames of every variant with their exact texts, so one loop proves that
 * writing and reading agree and that no variant lacks a case. The remaining tests pin the reading
 * rules: whitespace only around the object, first occurrence of a key wins, a missing or mistyped
 * required field voids the frame, while an unreadable optional field is just dropped.
 */
#include "engine/signal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamber::engine {
namespace {

using namespace signal;

// Shortens the many parse checks below.
std::optional<Signal> read(std::string_view text) {
    return from_wire_json(text);
}

// Frames of every variant, with their optional fields both absent and present (empty
// lists and texts included), paired with the exact wire text.
struct WireCase {
    Signal frame;
    // Every text is a string literal with static storage, so the view stays valid after wire_cases
    // returns.
    std::string_view text;
};

// Added one statement a case: GCC 12 takes gigabytes of memory and minutes to compile a
// vector initialised from one braced list of this many Signal values.
std::vector<WireCase> wire_cases() {
    std::vector<WireCase> cases;
    const auto add = [&cases](Signal frame, std::string_view text) {
        // One call per case. The comment above gives the reason for building the vector statement
        // by statement.
        cases.push_back({std::move(frame), text});
    };
    add(Join{"#room"}, R"({"type":"join","channel":"#room"})");
    // An empty channel is still written, not omitted.
    add(Leave{""}, R"({"type":"leave","channel":""})");
    // With every optional field absent, only the required members list appears, as an empty array.
    add(Joined{}, R"({"type":"joined","members":[]})");
    // Keys come out in a fixed order: members, mode, role, streamers, turn, tracks. Matching texts
    // must follow it.
    add(Joined{{"a", "b"},
               VoiceMode::voice,
               VoiceRole::streamer,
               std::vector<std::string>{"a"},
               TurnCredentials{{"turn:x", "turns:y"}, "u", "p"},
               std::vector<TrackHint>{{"0", "a"}, {"1", "b"}}},
        R"({"type":"joined","members":["a","b"],"mode":"voice","role":"streamer","streamers":["a"],)"
        R"("turn":{"urls":["turn:x","turns:y"],"username":"u","password":"p"},)"
        R"("tracks":[{"mid":"0","member":"a"},{"mid":"1","member":"b"}]})");
    // Optional fields that are present but empty are written as empty arrays and strings, distinct
    // from the absent fields of Joined{}.
    add(Joined{{},
               VoiceMode::stream,
               VoiceRole::viewer,
               std::vector<std::string>{},
               TurnCredentials{{}, "", ""},
               std::vector<TrackHint>{}},
        R"({"type":"joined","members":[],"mode":"stream","role":"viewer","streamers":[],)"
        R"("turn":{"urls":[],"username":"","password":""},"tracks":[]})");
    // The frame holds real CR and LF bytes, which the raw literal shows written as the JSON
    // escapes.
    add(Offer{"v=0\r\n", std::nullopt, std::nullopt}, R"({"type":"offer","sdp":"v=0\r\n"})");
    // 4294967295 is the largest 32-bit unsigned value. The chunk fields sit at the top level of
    // the object, not nested.
    add(Offer{"s", std::nullopt, ChunkMeta{"c1", 0, 4294967295u}},
        R"({"type":"offer","sdp":"s","id":"c1","seq":0,"total":4294967295})");
    // Tracks are written before the chunk fields.
    add(Offer{"s", std::vector<TrackHint>{{"m", "n"}}, ChunkMeta{"c", 2, 3}},
        R"({"type":"offer","sdp":"s","tracks":[{"mid":"m","member":"n"}],"id":"c","seq":2,"total":3})");
    add(Answer{"a", std::nullopt}, R"({"type":"answer","sdp":"a"})");
    // An empty id is still a present chunk.
    add(Answer{"a", ChunkMeta{"", 1, 1}},
        R"({"type":"answer","sdp":"a","id":"","seq":1,"total":1})");
    // Both mid and mlineidx are optional and are omitted when absent.
    add(Ice{"candidate:1", std::nullopt, std::nullopt}, R"({"type":"ice","cand":"candidate:1"})");
    add(Ice{"c", "0", 7}, R"({"type":"ice","cand":"c","mid":"0","mlineidx":7})");
    add(Presence{"bob", PresenceState::joined, std::nullopt, std::nullopt},
        R"({"type":"presence","member":"bob","state":"joined"})");
    // Enumerators with an underscore are written with a hyphen, as in "deaf-on".
    add(Presence{"bob", PresenceState::deaf_on, PresenceKind::hand, VoiceRole::viewer},
        R"({"type":"presence","member":"bob","state":"deaf-on","kind":"hand","role":"viewer"})");
    add(Presence{"b", PresenceState::deaf_off, PresenceKind::screen, VoiceRole::streamer},
        R"({"type":"presence","member":"b","state":"deaf-off","kind":"screen","role":"streamer"})");
    add(Presence{"b", PresenceState::left, PresenceKind::mic, std::nullopt},
        R"({"type":"presence","member":"b","state":"left","kind":"mic"})");
    add(Presence{"b", PresenceState::on, PresenceKind::video, std::nullopt},
        R"({"type":"presence","member":"b","state":"on","kind":"video"})");
    add(Presence{"b", PresenceState::off, std::nullopt, std::nullopt},
        R"({"type":"presence","member":"b","state":"off"})");
    add(Presence{"b", PresenceState::speaking, std::nullopt, std::nullopt},
        R"({"type":"presence","member":"b","state":"speaking"})");
    add(Presence{"b", PresenceState::silent, std::nullopt, std::nullopt},
        R"({"type":"presence","member":"b","state":"silent"})");
    add(Mic{Toggle::off}, R"({"type":"mic","state":"off"})");
    add(Video{Toggle::on}, R"({"type":"video","state":"on"})");
    add(Screen{Toggle::on}, R"({"type":"screen","state":"on"})");
    add(Hand{Toggle::off}, R"({"type":"hand","state":"off"})");
    add(Deaf{Toggle::on}, R"({"type":"deaf","state":"on"})");
    // Speaking carries no data, yet its state is always written as "speaking".
    add(Speaking{}, R"({"type":"speaking","state":"speaking"})");
    add(Silent{}, R"({"type":"silent","state":"silent"})");
    add(React{std::nullopt, "👍"}, R"({"type":"react","emoji":"👍"})");
    add(React{"ann", "x"}, R"({"type":"react","member":"ann","emoji":"x"})");
    add(Promote{"ann"}, R"({"type":"promote","target":"ann"})");
    add(Demote{"ann"}, R"({"type":"demote","target":"ann"})");
    add(Role{"ann", VoiceRole::streamer}, R"({"type":"role","member":"ann","role":"streamer"})");
    add(Role{"ann", VoiceRole::viewer}, R"({"type":"role","member":"ann","role":"viewer"})");
    add(Error{std::nullopt}, R"({"type":"error"})");
    add(Error{"no room"}, R"({"type":"error","error":"no room"})");
    return cases;
}

TEST(SignalWire, EveryVariantIsWrittenAndReadBack) {
    // One flag per alternative. Adding a variant without a case makes the check below fail and
    // name the type.
    std::vector<bool> seen(std::variant_size_v<Signal>);
    for (const WireCase& c : wire_cases()) {
        seen[c.frame.index()] = true;
        EXPECT_EQ(to_wire_json(c.frame), c.text);
        // Reading the exact text must give back an equal frame, so writing and reading agree case
        // by case.
        EXPECT_EQ(read(c.text), c.frame) << c.text;
    }
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << type_names[i];
}

TEST(SignalWire, WhiteSpaceAroundTheObjectOnlyIsAllowed) {
    // Space, tab, CR and LF may surround the object.
    EXPECT_EQ(read(" \t\r\n{\"type\":\"leave\",\"channel\":\"#a\"} \t\r\n"), Signal{Leave{"#a"}});
    // Whitespace inside the object and any key order are accepted.
    EXPECT_EQ(read(R"({ "channel" : "#a" , "type" : "leave" })"), Signal{Leave{"#a"}});
    // Vertical tab and form feed are not JSON whitespace, and any trailing text voids the frame.
    for (const std::string_view trailing : {"x", ",", "{}", "\v", "\f"}) {
        EXPECT_EQ(read(std::string(R"({"type":"leave","channel":"#a"})") + std::string(trailing)),
                  std::nullopt)
            << trailing;
    }
}

TEST(SignalWire, TextsThatAreNoFrameAreVoid) {
    // Required fields must exist with the right type. The type name is case-sensitive and matched
    // exactly. A duplicate key counts only at its first occurrence, and an unterminated object is
    // void.
    for (const std::string_view text : {
             "",
             "   ",
             "{}",
             "[]",
             "5",
             R"("join")",
             R"({"channel":"#a"})",
             R"({"type":5,"channel":"#a"})",
             R"({"type":null,"channel":"#a"})",
             R"({"type":"Join","channel":"#a"})",
             R"({"type":"join ","channel":"#a"})",
             R"({"type":"nope"})",
             R"({"type":5,"type":"join","channel":"#a"})",
             R"({"type":"join","channel":5,"channel":"#a"})",
             R"({"type":"join"})",
             R"({"type":"promote","target":null})",
             R"({"type":"role","member":"a","role":"publisher"})",
             R"({"type":"role","member":"a"})",
             R"({"type":"role","role":"viewer"})",
             R"({"type":"react","member":"a"})",
             R"({"type":"offer"})",
             R"({"type":"answer","sdp":1})",
             R"({"type":"ice","mid":"0"})",
             R"({"type":"presence","member":"a"})",
             R"({"type":"presence","member":"a","state":"deaf_on"})",
             R"({"type":"presence","state":"joined"})",
             R"({"type":"joined"})",
             R"({"type":"joined","members":["a",1]})",
             R"({"type":"joined","members":"a"})",
             R"({"type":"join","channel":"#a")",
         }) {
        EXPECT_EQ(read(text), std::nullopt) << text;
    }
}

TEST(SignalWire, ToggleStatesMustBeExactlyOnOrOff) {
    // The first "state" wins, so the later "off" is ignored.
    EXPECT_EQ(read(R"({"type":"mic","state":"on","state":"off"})"), Signal{Mic{Toggle::on}});
    // Only the strings "on" and "off" qualify. Different case, an empty string, booleans, numbers
    // and null all void the frame, for each of the five toggle types.
    for (const std::string_view state :
         {R"("ON")", R"("")", R"("speaking")", "true", "1", "null"}) {
        for (const std::string_view type : {"mic", "video", "screen", "hand", "deaf"}) {
            const std::string text = std::string(R"({"type":")") + std::string(type) +
                                     R"(","state":)" + std::string(state) + "}";
            EXPECT_EQ(read(text), std::nullopt) << text;
        }
    }
    // The state is required for toggles.
    EXPECT_EQ(read(R"({"type":"hand"})"), std::nullopt);
}

TEST(SignalWire, SpeakingAndSilentIgnoreTheirState) {
    const auto frame = read(R"({"type":"speaking","state":"silent"})");
    // The state value is never consulted. Writing the frame restores "speaking".
    EXPECT_EQ(frame, Signal{Speaking{}});
    EXPECT_EQ(to_wire_json(*frame), R"({"type":"speaking","state":"speaking"})");
    // Even a non-string state, or no state at all, is accepted.
    EXPECT_EQ(read(R"({"type":"silent","state":[1]})"), Signal{Silent{}});
    EXPECT_EQ(read(R"({"type":"silent"})"), Signal{Silent{}});
}

TEST(SignalWire, UnreadableOptionalFieldsAreAbsent) {
    struct Case {
        std::string_view text;
        Signal frame;
    };
    // Each optional field that is unknown, mistyped or incomplete reads as absent, and the frame
    // survives. Chunk metadata is dropped whole if id, seq or total is missing or out of range:
    // 4294967296 and -1 both fail. A seq larger than total is kept as read, since no relation
    // between them is checked. One bad entry drops the whole streamers or tracks list.
    const Case cases[] = {
        {R"({"type":"presence","member":"a","state":"on","kind":"Mic","role":"publisher"})",
         Presence{"a", PresenceState::on, std::nullopt, std::nullopt}},
        {R"({"type":"presence","member":"a","state":"on","kind":1,"role":null})",
         Presence{"a", PresenceState::on, std::nullopt, std::nullopt}},
        {R"({"type":"joined","members":[],"mode":"publish","role":"publisher"})", Joined{}},
        {R"({"type":"joined","members":[],"streamers":["a",1]})", Joined{}},
        {R"({"type":"joined","members":[],"streamers":"a"})", Joined{}},
        {R"({"type":"joined","members":[],"turn":{}})", Joined{}},
        {R"({"type":"joined","members":[],"turn":{"urls":["u",1],"username":"a","password":"b"}})",
         Joined{}},
        {R"({"type":"joined","members":[],"turn":{"urls":"u","username":"a"}})", Joined{}},
        {R"({"type":"joined","members":[],"turn":{"urls":"u","username":"a","password":5}})",
         Joined{}},
        {R"({"type":"joined","members":[],"turn":["u","a","b"]})", Joined{}},
        {R"({"type":"joined","members":[],"tracks":[{"mid":"0","member":"a"},{"mid":"1"}]})",
         Joined{}},
        {R"({"type":"joined","members":[],"tracks":[{}]})", Joined{}},
        {R"({"type":"joined","members":[],"tracks":{"mid":"0","member":"a"}})", Joined{}},
        {R"({"type":"offer","sdp":"s","id":"c","seq":4294967296,"total":1})",
         Offer{"s", std::nullopt, std::nullopt}},
        {R"({"type":"offer","sdp":"s","id":"c","seq":-1,"total":1})",
         Offer{"s", std::nullopt, std::nullopt}},
        {R"({"type":"offer","sdp":"s","id":"c","seq":1})", Offer{"s", std::nullopt, std::nullopt}},
        {R"({"type":"answer","sdp":"s","id":5,"seq":1,"total":1})", Answer{"s", std::nullopt}},
        {R"({"type":"offer","sdp":"s","id":"c","seq":4294967295,"total":0})",
         Offer{"s", std::nullopt, ChunkMeta{"c", 4294967295u, 0}}},
        {R"({"type":"ice","cand":"c","mid":0,"mlineidx":"0"})",
         Ice{"c", std::nullopt, std::nullopt}},
        {R"({"type":"ice","cand":"c","mlineidx":-1})", Ice{"c", std::nullopt, std::nullopt}},
        {R"({"type":"react","member":5,"emoji":"e"})", React{std::nullopt, "e"}},
        {R"({"type":"error","error":null})", Error{std::nullopt}},
        {R"({"type":"error","error":{"text":"x"}})", Error{std::nullopt}},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.text), c.frame) << c.text;
}

TEST(SignalWire, ASingleTurnUrlBecomesAListOfOne) {
    const auto frame = read(
        R"({"type":"joined","members":["a"],"turn":{"urls":"turn:h","username":"u","password":"p"}})");
    ASSERT_TRUE(frame);
    // A single URL string is read as a list of one.
    EXPECT_EQ(std::get<Joined>(*frame).turn, (TurnCredentials{{"turn:h"}, "u", "p"}));
    // It is written back as an array, so the text does not round-trip unchanged while the frame
    // does.
    EXPECT_EQ(
        to_wire_json(*frame),
        R"({"type":"joined","members":["a"],"turn":{"urls":["turn:h"],"username":"u","password":"p"}})");
}

TEST(SignalWire, TextsAreEscapedAndUnknownKeysIgnored) {
    const Signal frame = Offer{"a\"b\\c\n\x01", std::nullopt, std::nullopt};
    const std::string text = to_wire_json(frame);
    EXPECT_EQ(text, R"({"type":"offer","sdp":"a\"b\\c\n\u0001"})");
    EXPECT_EQ(read(text), frame);
    // Unknown keys are skipped along with their nested arrays and objects, wherever they appear
    // among the known keys.
    EXPECT_EQ(read(R"({"extra":[1,{"x":null}],"type":"demote","target":"t","v":2})"),
              Signal{Demote{"t"}});
}

}  // namespace
}  // namespace tamber::engine
