/*
 * Checks the Signal JSON reader and writer on two paths. from_text reads straight from text with
 * deserialize_signal_json, and its syntax and envelope errors carry a line and column. from_tree
 * first parses the text into a tree with Reader and hands that to deserialize_signal, whose errors
 * carry none. Table-driven cases pair each input with an expected value or with the exact
 * display() text of its error. The round-trip test writes each value with serialize_signal and
 * reads the output back on both paths. The other tests cover the tag, field rules, optional
 * members, nesting depth and a Signal inside a command.
 */
#include "host_json/signal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_json/command.hpp"

namespace tamber::host_json {
namespace {

namespace s = engine::signal;
using engine::ChunkMeta;
using engine::PresenceKind;
using engine::PresenceState;
using engine::Signal;
using engine::Toggle;
using engine::TrackHint;
using engine::TurnCredentials;
using engine::VoiceMode;
using engine::VoiceRole;
using Texts = std::vector<std::string>;

// The text path: the whole text read by the reader of send_voice_signal.
Result<Signal> from_text(std::string_view text) {
    // Returns the reader's Result untouched, so syntax and envelope errors keep their line and
    // column in display(), as the text-path tests below expect.
    return deserialize_signal_json(text);
}

// The buffered path: the text parsed into a tree first, as a command's "signal" member is.
Result<Signal> from_tree(std::string_view text) {
    Reader reader(text);
    auto tree = reader.read_value();
    // Every text given to from_tree is meant to be valid JSON. A parse failure is flagged as its
    // own test failure so that it is not mistaken for a Signal error.
    if (!tree) ADD_FAILURE() << "not JSON: " << text;
    // The tree is moved into deserialize_signal, whose errors carry no position, unlike from_text.
    return deserialize_signal(std::move(*tree));
}

// Maps success to "ok", so a case that wrongly succeeds shows up as a mismatch against the
// expected message, and error() is only touched on failure.
std::string error_of(const Result<Signal>& read) {
    return read ? "ok" : read.error().display();
}

// serialize_signal appends to its target, so starting from an empty string yields exactly the
// written form compared below.
std::string written(const Signal& signal) {
    std::string out;
    serialize_signal(signal, out);
    return out;
}

// One round-trip case. text is any accepted input form, value is the Signal it must read as, and
// written is the exact text serialize_signal must give for value. That text is always object form
// with the tag first and every field present, absent optionals as null.
struct Case {
    std::string_view text;
    Signal value;
    std::string_view written;
};

// Every variant: read on both paths, written back, and the written form read again.
TEST(SignalJson, EveryVariantReadsWritesAndReadsBack) {
    // The inputs show what the writer normalises. Array form lists fields after the tag in the
    // written order. Enum values may come as a string or as a single-key map with a null or {}
    // payload, and are written as the string. Unknown members such as Demote's "member" or
    // Speaking's "level" are dropped. Duplicates inside members are kept. Some wire names differ
    // from the enumerators: "publish" is VoiceMode::voice and "publisher" is VoiceRole::streamer.
    const Case cases[] = {
        {R"({"type":"join","channel":"#v"})", s::Join{"#v"}, R"({"type":"join","channel":"#v"})"},
        {R"(["leave",""])", s::Leave{""}, R"({"type":"leave","channel":""})"},
        {R"({"type":"joined","members":[]})", s::Joined{},
         R"({"type":"joined","members":[],"mode":null,"role":null,"streamers":null,"turn":null,"tracks":null})"},
        {R"({"type":"joined","members":["a","b","a"],"mode":"stream","role":{"publisher":null},
             "streamers":[],"turn":{"urls":["turn:x"],"username":"u","password":"p"},
             "tracks":[{"mid":"0","member":"a"},["1","b"]]})",
         s::Joined{Texts{"a", "b", "a"}, VoiceMode::stream, VoiceRole::streamer, Texts{},
                   TurnCredentials{Texts{"turn:x"}, "u", "p"},
                   std::vector<TrackHint>{{"0", "a"}, {"1", "b"}}},
         R"({"type":"joined","members":["a","b","a"],"mode":"stream","role":"publisher","streamers":[],"turn":{"urls":["turn:x"],"username":"u","password":"p"},"tracks":[{"mid":"0","member":"a"},{"mid":"1","member":"b"}]})"},
        {R"(["joined",["a"],"publish","viewer",["a"],null,[]])",
         s::Joined{Texts{"a"}, VoiceMode::voice, VoiceRole::viewer, Texts{"a"}, std::nullopt,
                   std::vector<TrackHint>{}},
         R"({"type":"joined","members":["a"],"mode":"publish","role":"viewer","streamers":["a"],"turn":null,"tracks":[]})"},
        {R"({"type":"offer","sdp":"v=0\r\n"})", s::Offer{"v=0\r\n", std::nullopt, std::nullopt},
         R"({"type":"offer","sdp":"v=0\r\n","tracks":null,"chunk":null})"},
        {R"(["offer","x",[],["c",1,2]])",
         s::Offer{"x", std::vector<TrackHint>{}, ChunkMeta{"c", 1, 2}},
         R"({"type":"offer","sdp":"x","tracks":[],"chunk":{"id":"c","seq":1,"total":2}})"},
        {R"({"chunk":{"id":"x","seq":4294967295,"total":0},"sdp":"","type":"answer"})",
         s::Answer{"", ChunkMeta{"x", 4294967295u, 0}},
         R"({"type":"answer","sdp":"","chunk":{"id":"x","seq":4294967295,"total":0}})"},
        {R"(["answer","a",null])", s::Answer{"a", std::nullopt},
         R"({"type":"answer","sdp":"a","chunk":null})"},
        {R"({"type":"ice","cand":"candidate:1","mid":"0","mlineidx":4294967295})",
         s::Ice{"candidate:1", "0", 4294967295u},
         R"({"type":"ice","cand":"candidate:1","mid":"0","mlineidx":4294967295})"},
        {R"({"type":"ice","cand":"","mid":null})", s::Ice{"", std::nullopt, std::nullopt},
         R"({"type":"ice","cand":"","mid":null,"mlineidx":null})"},
        {R"({"type":"presence","member":"alice","state":"joined"})",
         s::Presence{"alice", PresenceState::joined, std::nullopt, std::nullopt},
         R"({"type":"presence","member":"alice","state":"joined","kind":null,"role":null})"},
        {R"(["presence","bob","deaf_off","hand",{"viewer":{}}])",
         s::Presence{"bob", PresenceState::deaf_off, PresenceKind::hand, VoiceRole::viewer},
         R"({"type":"presence","member":"bob","state":"deaf_off","kind":"hand","role":"viewer"})"},
        {R"({"type":"mic","state":"on"})", s::Mic{Toggle::on}, R"({"type":"mic","state":"on"})"},
        {R"({"type":"video","state":{"off":null}})", s::Video{Toggle::off},
         R"({"type":"video","state":"off"})"},
        {R"({"type":"screen","state":{"on":{}}})", s::Screen{Toggle::on},
         R"({"type":"screen","state":"on"})"},
        {R"(["hand","off"])", s::Hand{Toggle::off}, R"({"type":"hand","state":"off"})"},
        {R"({"type":"deaf","state":"on"})", s::Deaf{Toggle::on}, R"({"type":"deaf","state":"on"})"},
        {R"({"type":"speaking","level":[1,{"x":null}]})", s::Speaking{}, R"({"type":"speaking"})"},
        {R"(["silent"])", s::Silent{}, R"({"type":"silent"})"},
        {R"({"type":"react","emoji":"+1"})", s::React{std::nullopt, "+1"},
         R"({"type":"react","member":null,"emoji":"+1"})"},
        {R"(["react","alice","\ud83d\ude00"])", s::React{"alice", "\xF0\x9F\x98\x80"},
         "{\"type\":\"react\",\"member\":\"alice\",\"emoji\":\"\xF0\x9F\x98\x80\"}"},
        {R"({"type":"promote","target":"alice"})", s::Promote{"alice"},
         R"({"type":"promote","target":"alice"})"},
        {R"({"type":"demote","target":"alice","member":"mynick"})", s::Demote{"alice"},
         R"({"type":"demote","target":"alice"})"},
        {R"({"type":"role","member":"alice","role":"publisher"})",
         s::Role{"alice", VoiceRole::streamer},
         R"({"type":"role","member":"alice","role":"publisher"})"},
        {R"({"type":"error"})", s::Error{}, R"({"type":"error","error":null})"},
        {R"(["error","no \"room\"\t"])", s::Error{"no \"room\"\t"},
         R"({"type":"error","error":"no \"room\"\t"})"},
    };
    // Indexed by the Signal alternative index and sized by variant_size_v, so adding an
    // alternative without a case here fails the check at the end.
    bool seen[std::variant_size_v<Signal>] = {};
    for (const Case& c : cases) {
        seen[c.value.index()] = true;
        // Each input is read on both paths, and each result must equal the expected value, so the
        // two readers also agree with each other.
        for (const auto& read : {from_text(c.text), from_tree(c.text)}) {
            // ASSERT ends the test at the first rejected read. gtest streams the message only on
            // failure, so error() is reached only when read holds an error.
            ASSERT_TRUE(read) << c.text << ": " << read.error().display();
            EXPECT_EQ(*read, c.value) << c.text;
        }
        // The written form is compared exactly, then read back on both paths. This catches output
        // that the reader would refuse or would read as a different value.
        std::string out = written(c.value);
        EXPECT_EQ(out, c.written) << c.text;
        EXPECT_EQ(from_text(out), c.value) << out;
        EXPECT_EQ(from_tree(out), c.value) << out;
    }
    // Reports each alternative index that no case exercised.
    for (std::size_t i = 0; i < std::size(seen); ++i) EXPECT_TRUE(seen[i]) << "variant " << i;
}

// The expected-list text of unknown-variant errors. It names the tags in the order that integer
// tags index them: join is 0, mic 7, speaking 12 and error 18, so 19 is the first index out of
// range.
constexpr std::string_view kAllNames =
    "one of `join`, `leave`, `joined`, `offer`, `answer`, `ice`, `presence`, `mic`, `video`, "
    "`screen`, `hand`, `deaf`, `speaking`, `silent`, `react`, `promote`, `demote`, `role`, "
    "`error`";

TEST(SignalJson, EnvelopeErrorsOnTheTextPath) {
    // The tag is checked as soon as it is read: "joins" fails at column 16, its closing quote,
    // before the missing value after "channel" is reached. Integer tags are refused here, unlike
    // the buffered path. For {"type": "join"} x the missing field is reported, without position,
    // instead of the trailing text, so field rules run before trailing characters are checked.
    const std::pair<std::string_view, std::string> cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n", "EOF while parsing a value at line 2 column 0"},
        {"null", "invalid type: null, expected internally tagged enum Signal at line 1 column 4"},
        {R"("join")",
         "invalid type: string \"join\", expected internally tagged enum Signal at line 1 column "
         "6"},
        {"1.5",
         "invalid type: floating point `1.5`, expected internally tagged enum Signal at "
         "line 1 column 3"},
        {"}", "expected value at line 1 column 1"},
        {"{}", "missing field `type` at line 1 column 2"},
        {"[]", "missing field `type` at line 1 column 2"},
        {R"([0, "#a"])",
         "invalid type: integer `0`, expected variant identifier at line 1 column 2"},
        {R"({"type": 12})",
         "invalid type: integer `12`, expected variant identifier at line 1 column 11"},
        {R"({"type": "Join"})",
         "unknown variant `Join`, expected " + std::string(kAllNames) + " at line 1 column 15"},
        {R"({"type": "joins", "channel": )",
         "unknown variant `joins`, expected " + std::string(kAllNames) + " at line 1 column 16"},
        {R"({"type": "join", "type": "join", "channel": "#a"})",
         "duplicate field `type` at line 1 column 23"},
        {R"({"type": "join", "channel": "#a"} x)", "trailing characters at line 1 column 35"},
        {R"({"type": "join", "channel": "#a")", "EOF while parsing an object at line 1 column 32"},
        {R"({"type": "join"} x)", "missing field `channel`"},
        {"{\"type\": \"error\", \"error\": \"a\nb\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
    };
    // Each message must match display() exactly, position included.
    for (const auto& [text, message] : cases) EXPECT_EQ(error_of(from_text(text)), message) << text;
}

// Buffered errors never carry a position. Integer tags are variant indices, so 19 is out of range
// and the message gives 0 <= i < 19. -1, 1.0 and null are refused as not being an identifier at
// all.
TEST(SignalJson, EnvelopeErrorsOnTheBufferedPath) {
    // A tag is resolved the first time it is met. With "x" first, the unknown variant is reported
    // and the later duplicate is never reached, whereas two valid "join" tags give the duplicate
    // error.
    const std::pair<std::string_view, std::string> cases[] = {
        {"null", "invalid type: null, expected internally tagged enum Signal"},
        {"5", "invalid type: integer `5`, expected internally tagged enum Signal"},
        {"{}", "missing field `type`"},
        {"[]", "missing field `type`"},
        {R"({"type": 19})", "invalid value: integer `19`, expected variant index 0 <= i < 19"},
        {R"({"type": -1})", "invalid type: integer `-1`, expected variant identifier"},
        {R"({"type": 1.0})", "invalid type: floating point `1.0`, expected variant identifier"},
        {R"({"type": null})", "invalid type: null, expected variant identifier"},
        {R"({"type": "Join"})", "unknown variant `Join`, expected " + std::string(kAllNames)},
        {R"({"type": "join", "type": "join", "channel": "#a"})", "duplicate field `type`"},
        {R"({"type": "x", "type": "join"})",
         "unknown variant `x`, expected " + std::string(kAllNames)},
        {R"({"type": "join"})", "missing field `channel`"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(error_of(from_tree(text)), message) << text;
}

TEST(SignalJson, TagsReadAlikeAfterEscapesAndByIndexWhenBuffered) {
    const Signal join = s::Join{"#a"};
    EXPECT_EQ(from_text(R"({"\u0074ype": "\u006a\u006fin", "channel": "#a"})"), join);
    EXPECT_EQ(from_text(R"({"channel": "#a", "type": "join"})"), join);
    // Integer tags work only on the buffered path, in array or object form: 0 is join, 12 speaking
    // and 18 error. A string tag in array form is read as well.
    EXPECT_EQ(from_tree(R"([0, "#a"])"), join);
    EXPECT_EQ(from_tree(R"({"type": 12})"), Signal(s::Speaking{}));
    EXPECT_EQ(from_tree(R"({"type": 18})"), Signal(s::Error{}));
    EXPECT_EQ(from_tree(R"(["mic", "on"])"), Signal(s::Mic{Toggle::on}));
    EXPECT_EQ(from_text(" {\"type\":\"silent\"} \r\n\t"), Signal(s::Silent{}));
}

// Errors of the variants' fields: the same text, without position, on both paths.
TEST(SignalJson, FieldErrorsOnBothPaths) {
    // Keys match case-sensitively, so "Channel" is skipped as unknown and channel is then missing.
    // A duplicate is reported even when the first value was null. Array lengths count the fields
    // after the tag, so ["join"] has length 0 and ["leave","#a","#b"] has length 2. A short array
    // names the struct variant and its field count, while a long one says how many elements the
    // sequence expected.
    const std::pair<std::string_view, std::string_view> cases[] = {
        // join, leave, joined
        {R"({"type": "join", "Channel": "#a"})", "missing field `channel`"},
        {R"({"type": "join", "channel": null})", "invalid type: null, expected a string"},
        {R"({"type": "join", "channel": "#a", "channel": "#b"})", "duplicate field `channel`"},
        {R"(["join"])", "invalid length 0, expected struct variant Signal::Join with 1 element"},
        {R"(["leave", "#a", "#b"])", "invalid length 2, expected 1 element in sequence"},
        {R"({"type": "joined", "mode": "stream"})", "missing field `members`"},
        {R"({"type": "joined", "members": null})", "invalid type: null, expected a sequence"},
        {R"({"type": "joined", "members": [1]})", "invalid type: integer `1`, expected a string"},
        {R"({"type": "joined", "streamers": 5})", "invalid type: integer `5`, expected a sequence"},
        {R"({"type": "joined", "members": [], "mode": null, "mode": "stream"})",
         "duplicate field `mode`"},
        {R"({"type": "joined", "members": [], "members": 3})", "duplicate field `members`"},
        {R"({"type": "joined", "members": [], "mode": "voice"})",
         "unknown variant `voice`, expected `publish` or `stream`"},
        {R"({"type": "joined", "members": [], "role": "streamer"})",
         "unknown variant `streamer`, expected `publisher` or `viewer`"},
        {R"(["joined", ["a"], null, null, null, null])",
         "invalid length 5, expected struct variant Signal::Joined with 6 elements"},
        {R"(["joined", ["a"], null, null, null, null, null, 1])",
         "invalid length 7, expected 6 elements in sequence"},
        {R"(["joined", 5])", "invalid type: integer `5`, expected a sequence"},
        // the records
        {R"({"type": "joined", "members": [], "tracks": {"mid": "0", "member": "a"}})",
         "invalid type: map, expected a sequence"},
        {R"({"type": "joined", "members": [], "tracks": [["0"]]})",
         "invalid length 1, expected struct TrackHint with 2 elements"},
        {R"({"type": "joined", "members": [], "tracks": [["0", "a", "b"]]})",
         "invalid length 3, expected 2 elements in sequence"},
        {R"({"type": "offer", "sdp": "", "tracks": [{"mid": "0"}]})", "missing field `member`"},
        {R"({"type": "offer", "sdp": "", "tracks": [{}]})", "missing field `mid`"},
        {R"({"type": "offer", "sdp": "", "tracks": [{"mid": "0", "member": "a", "mid": "1"}]})",
         "duplicate field `mid`"},
        {R"({"type": "offer", "sdp": "", "tracks": [{"mid": "0", "member": "a"}, 7]})",
         "invalid type: integer `7`, expected struct TrackHint"},
        {R"({"type": "joined", "members": [], "turn": {"urls": "turn:x"}})",
         "invalid type: string \"turn:x\", expected a sequence"},
        {R"({"type": "joined", "members": [], "turn": {"urls": [], "username": ""}})",
         "missing field `password`"},
        {R"({"type": "joined", "members": [], "turn": true})",
         "invalid type: boolean `true`, expected struct TurnCredentials"},
        {R"({"type": "joined", "members": [], "turn": [[], "u"]})",
         "invalid length 2, expected struct TurnCredentials with 3 elements"},
        {R"({"type": "answer", "sdp": "", "chunk": {"id": "x", "seq": 4294967296, "total": 0}})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"type": "answer", "sdp": "", "chunk": {"id": "x", "seq": -1, "total": 0}})",
         "invalid value: integer `-1`, expected u32"},
        {R"({"type": "answer", "sdp": "", "chunk": {"id": "x", "seq": 1.0, "total": 0}})",
         "invalid type: floating point `1.0`, expected u32"},
        {R"({"type": "answer", "sdp": "", "chunk": {"id": "x", "seq": "1", "total": 0}})",
         "invalid type: string \"1\", expected u32"},
        {R"({"type": "answer", "sdp": "", "chunk": {"id": "x", "seq": 1}})",
         "missing field `total`"},
        {R"({"type": "answer", "sdp": "", "chunk": ["x", 1, 2, 3]})",
         "invalid length 4, expected 3 elements in sequence"},
        {R"({"type": "answer", "sdp": "", "chunk": "x"})",
         "invalid type: string \"x\", expected struct ChunkMeta"},
        // offer, answer, ice
        {R"({"type": "offer", "tracks": [], "chunk": null})", "missing field `sdp`"},
        {R"({"type": "answer", "SDP": "x"})", "missing field `sdp`"},
        {R"({"type": "offer", "tracks": 5})", "invalid type: integer `5`, expected a sequence"},
        {R"({"type": "offer", "sdp": "a", "sdp": 5})", "duplicate field `sdp`"},
        {R"({"type": "ice", "cand": "c", "mid": null, "mid": "0"})", "duplicate field `mid`"},
        {R"({"type": "ice", "cand": "c", "mlineidx": 4294967296})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"type": "ice", "cand": "c", "mlineidx": -1})",
         "invalid value: integer `-1`, expected u32"},
        {R"({"type": "ice", "cand": "c", "mlineidx": 0.5})",
         "invalid type: floating point `0.5`, expected u32"},
        {R"({"type": "ice", "cand": "c", "mlineidx": -0})",
         "invalid type: floating point `-0.0`, expected u32"},
        {R"({"type": "ice", "cand": "c", "mlineidx": "0"})",
         "invalid type: string \"0\", expected u32"},
        {R"({"type": "ice", "cand": "c", "mid": 0})",
         "invalid type: integer `0`, expected a string"},
        {R"({"type": "ice", "sdp": "x"})", "missing field `cand`"},
        {R"(["answer", "x"])",
         "invalid length 1, expected struct variant Signal::Answer with 2 elements"},
        {R"(["answer", "x", null, null])", "invalid length 3, expected 2 elements in sequence"},
        {R"(["ice"])", "invalid length 0, expected struct variant Signal::Ice with 3 elements"},
        {R"(["offer", 5])", "invalid type: integer `5`, expected a string"},
        {R"(["offer", "x", null, null, null])",
         "invalid length 4, expected 3 elements in sequence"},
        // presence, device state, reactions, moderation, errors
        {R"({"type": "mic"})", "missing field `state`"},
        {R"({"type": "mic", "state": "on", "state": "off"})", "duplicate field `state`"},
        {R"({"type": "mic", "State": "on"})", "missing field `state`"},
        {R"({"type": "mic", "state": "ON"})", "unknown variant `ON`, expected `on` or `off`"},
        {R"({"type": "video", "state": 0})", "invalid type: integer `0`, expected string or map"},
        {R"({"type": "screen", "state": {"on": true}})",
         "invalid type: boolean `true`, expected unit"},
        {R"({"type": "hand", "state": {}})", "invalid value: map, expected map with a single key"},
        {R"({"type": "deaf", "state": {"on": null, "off": null}})",
         "invalid value: map, expected map with a single key"},
        {R"({"type": "deaf", "state": {"bogus": 1}})",
         "unknown variant `bogus`, expected `on` or `off`"},
        {R"({"type": "deaf", "state": null})", "invalid type: null, expected string or map"},
        {R"(["mic"])", "invalid length 0, expected struct variant Signal::Mic with 1 element"},
        {R"(["video"])", "invalid length 0, expected struct variant Signal::Video with 1 element"},
        {R"(["screen"])",
         "invalid length 0, expected struct variant Signal::Screen with 1 element"},
        {R"(["hand"])", "invalid length 0, expected struct variant Signal::Hand with 1 element"},
        {R"(["deaf"])", "invalid length 0, expected struct variant Signal::Deaf with 1 element"},
        {R"(["mic", "on", "off"])", "invalid length 2, expected 1 element in sequence"},
        {R"(["mic", 5, "off"])", "invalid type: integer `5`, expected string or map"},
        {R"(["speaking", null])", "invalid length 1, expected 0 elements in sequence"},
        {R"(["silent", 1, 2])", "invalid length 2, expected 0 elements in sequence"},
        {R"({"type": "presence"})", "missing field `member`"},
        {R"({"type": "presence", "member": "alice"})", "missing field `state`"},
        {R"({"type": "presence", "state": "on", "member": null})",
         "invalid type: null, expected a string"},
        {R"({"type": "presence", "member": "a", "state": "on", "kind": null, "kind": "mic"})",
         "duplicate field `kind`"},
        {R"({"type": "presence", "member": "a", "state": "deaf-on"})",
         "unknown variant `deaf-on`, expected one of `joined`, `left`, `on`, `off`, `speaking`, "
         "`silent`, `deaf_on`, `deaf_off`"},
        {R"({"type": "presence", "member": "a", "state": "on", "kind": "audio"})",
         "unknown variant `audio`, expected one of `mic`, `video`, `screen`, `hand`"},
        {R"({"type": "presence", "member": "a", "state": "on", "role": ["viewer"]})",
         "invalid type: sequence, expected string or map"},
        {R"(["presence", "alice", "on"])",
         "invalid length 2, expected struct variant Signal::Presence with 4 elements"},
        {R"(["presence", "alice", "on", "mic", "viewer", "x"])",
         "invalid length 5, expected 4 elements in sequence"},
        {R"({"type": "react", "member": "alice"})", "missing field `emoji`"},
        {R"({"type": "react", "emoji": "+1", "member": 1})",
         "invalid type: integer `1`, expected a string"},
        {R"(["react", "+1"])",
         "invalid length 1, expected struct variant Signal::React with 2 elements"},
        {R"({"type": "promote", "target": 5})", "invalid type: integer `5`, expected a string"},
        {R"({"type": "promote"})", "missing field `target`"},
        {R"(["demote", "a", "b"])", "invalid length 2, expected 1 element in sequence"},
        {R"(["promote"])",
         "invalid length 0, expected struct variant Signal::Promote with 1 element"},
        {R"(["demote"])",
         "invalid length 0, expected struct variant Signal::Demote with 1 element"},
        {R"({"type": "role", "member": "alice"})", "missing field `role`"},
        {R"({"type": "role"})", "missing field `member`"},
        {R"({"type": "role", "member": "alice", "role": null})",
         "invalid type: null, expected string or map"},
        {R"(["role", "alice"])",
         "invalid length 1, expected struct variant Signal::Role with 2 elements"},
        {R"(["error"])", "invalid length 0, expected struct variant Signal::Error with 1 element"},
        {R"(["error", null, null])", "invalid length 2, expected 1 element in sequence"},
        {R"({"type": "error", "error": "a", "error": "b"})", "duplicate field `error`"},
    };
    // Numeric fields are u32: 4294967296 (2^32) and -1 are out-of-range values, while 1.0, 0.5 and
    // -0 are refused as floating point, -0 being shown as -0.0. Toggle values take a string or a
    // one-key map with a unit payload, so {}, two keys or {"on": true} fail. In array form every
    // field needs its slot, so ["joined", ["a"], null, null, null, null] is one short.
    for (const auto& [text, message] : cases) {
        // These messages carry no position, so the same string is expected from both readers.
        EXPECT_EQ(error_of(from_text(text)), message) << text;
        EXPECT_EQ(error_of(from_tree(text)), message) << text;
    }
}

// An optional member reads as nullopt whether it is left out or written as null. In array form it
// still needs its null slot. Unknown members with nested values, like "other", are skipped.
TEST(SignalJson, OptionalFieldsReadNoneWhenAbsentOrNull) {
    const std::pair<std::string_view, Signal> cases[] = {
        {R"({"type": "joined", "members": [], "mode": null, "role": null, "streamers": null,
             "turn": null, "tracks": null})",
         s::Joined{}},
        {R"(["joined", [], null, null, null, null, null])", s::Joined{}},
        {R"({"type": "presence", "member": "a", "state": "on", "kind": null})",
         s::Presence{"a", PresenceState::on, std::nullopt, std::nullopt}},
        {R"(["presence", "alice", "on", null, null])",
         s::Presence{"alice", PresenceState::on, std::nullopt, std::nullopt}},
        {R"(["react", null, "+1"])", s::React{std::nullopt, "+1"}},
        {R"({"type": "error", "error": null})", s::Error{}},
        {R"(["error", null])", s::Error{}},
        {R"({"type": "ice", "cand": "c", "mid": null, "mlineidx": null})",
         s::Ice{"c", std::nullopt, std::nullopt}},
        {R"({"type": "offer", "sdp": "x", "chunk": null, "tracks": null})",
         s::Offer{"x", std::nullopt, std::nullopt}},
        {R"({"type": "join", "channel": "#a", "other": [1, {"z": 2}]})", s::Join{"#a"}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(from_text(text), expected) << text;
        EXPECT_EQ(from_tree(text), expected) << text;
    }
}

// In the first case channel holds 5, which would be a field error. The reported error is instead
// the trailing comma at column 40, the ']' after "1,".
TEST(SignalJson, SyntaxErrorsBeforeFieldErrorsAndNesting) {
    // The whole union is parsed before its fields are read.
    EXPECT_EQ(error_of(from_text(R"({"type": "join", "channel": 5, "x": [1,]})")),
              "trailing comma at line 1 column 40");
    // The prefix before the brackets is 39 characters long. The outer object plus 126 arrays reads
    // fine, unknown member and all. With 127 arrays the limit trips at the 127th '[', which is
    // column 39 + 127 = 166.
    std::string deep = R"({"type": "join", "channel": "#a", "x": )" + std::string(126, '[') +
                       std::string(126, ']') + "}";
    EXPECT_EQ(from_text(deep), Signal(s::Join{"#a"}));
    std::string too_deep = R"({"type": "join", "channel": "#a", "x": )" + std::string(127, '[') +
                           std::string(127, ']') + "}";
    EXPECT_EQ(error_of(from_text(too_deep)), "recursion limit exceeded at line 1 column 166");
}

// Inside a command the Signal is read from its buffered member, without positions.
TEST(SignalJson, InsideACommand) {
    namespace c = engine::command;
    // A command's signal member goes through the buffered path, so an integer tag works here: 7
    // reads as mic. An array-form command may hold an array-form signal, where 3 is read as the
    // ice mlineidx.
    auto read = parse_command(
        R"({"type": "send_voice_signal", "channel": "#v", "signal": {"type": 7, "state": "on"}})");
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ(*read, engine::Command(c::SendVoiceSignal{"#v", s::Mic{Toggle::on}}));
    read = parse_command(R"(["send_voice_signal", "#v", ["ice", "c", null, 3]])");
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ(*read, engine::Command(c::SendVoiceSignal{"#v", s::Ice{"c", std::nullopt, 3}}));

    // Errors from the nested Signal surface unchanged as the command's error, with no position.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"type": "send_voice_signal", "channel": "#v", "signal": null})",
         "invalid type: null, expected internally tagged enum Signal"},
        {R"({"type": "send_voice_signal", "channel": "#v", "signal": {"type": 19}})",
         "invalid value: integer `19`, expected variant index 0 <= i < 19"},
        {R"({"type": "send_voice_signal", "channel": "#v", "signal": {"type": "jion"}})",
         "unknown variant `jion`, expected one of `join`, `leave`, `joined`, `offer`, `answer`, "
         "`ice`, `presence`, `mic`, `video`, `screen`, `hand`, `deaf`, `speaking`, `silent`, "
         "`react`, `promote`, `demote`, `role`, `error`"},
        {R"({"type": "send_voice_signal", "channel": "#v", "signal": ["mic", "up"]})",
         "unknown variant `up`, expected `on` or `off`"},
    };
    for (const auto& [text, message] : cases) {
        auto failed = parse_command(text);
        EXPECT_EQ(failed ? "ok" : failed.error().display(), message) << text;
    }
}

}  // namespace
}  // namespace tamber::host_json
