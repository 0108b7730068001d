/*
 * Tests parse_command, which reads a host's JSON command into an engine Command and reports
 * failures as display texts. A command is either an object whose "type" names the variant, or an
 * array whose first element is the type. In the object form fields come in any order and unknown
 * fields are skipped. In the array form every field follows the type in declaration order. Errors
 * in the envelope, meaning the tag and overall syntax, end with the line and column where reading
 * stopped, while errors inside a variant's fields carry no position. Nesting depth is bounded, and
 * the bound is enforced while reading.
 */
#include "host_json/command.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamber::host_json {
namespace {

using engine::Command;
using engine::TypingState;
namespace c = engine::command;

// Collapses a result to "ok" or the error text, so expected failures compare as plain strings.
std::string error_of(std::string_view text) {
    auto read = parse_command(text);
    return read ? "ok" : read.error().display();
}

// On failure ASSERT_TRUE returns from this helper, so a failed read is never dereferenced; the
// caller's loop goes on to the next case.
void expect_reads(std::string_view text, const Command& expected) {
    auto read = parse_command(text);
    ASSERT_TRUE(read) << text << ": " << read.error().display();
    EXPECT_EQ(*read, expected) << text;
}

// Covers each variant once. Numeric bounds are read in full: at_ms takes the largest 64-bit value
// and limit the largest 16-bit one. Duplicate keys are kept, an explicit null reads as an absent
// optional, and list_invite_links ignores the channel it is given.
TEST(CommandJson, ReadsEveryVariant) {
    using V = std::vector<std::string>;
    const std::pair<std::string_view, Command> cases[] = {
        {R"({"type":"join","channel":"#a","key":"k"})", c::Join{"#a", "k"}},
        {R"({"type":"part","channel":"#a","reason":"bye"})", c::Part{"#a", "bye"}},
        {R"({"type":"send_message","target":"#a","text":"hi"})", c::SendMessage{"#a", "hi"}},
        {R"({"type":"send_notice","target":"n","text":""})", c::SendNotice{"n", ""}},
        {R"({"type":"send_action","target":"n","text":"waves"})", c::SendAction{"n", "waves"}},
        {R"({"type":"set_nick","nick":"me"})", c::SetNick{"me"}},
        {R"({"type":"set_topic","channel":"#a"})", c::SetTopic{"#a", std::nullopt}},
        {R"({"type":"set_away","message":"out"})", c::SetAway{"out"}},
        {R"({"type":"set_typing","target":"#a","state":"done"})",
         c::SetTyping{"#a", TypingState::done}},
        {R"({"type":"add_reaction","target":"#a","msgid":"m","emoji":"+1"})",
         c::AddReaction{"#a", "m", "+1"}},
        {R"({"type":"remove_reaction","target":"#a","msgid":"m","emoji":"+1"})",
         c::RemoveReaction{"#a", "m", "+1"}},
        {R"({"type":"redact_message","target":"#a","msgid":"m","reason":null})",
         c::RedactMessage{"#a", "m", std::nullopt}},
        {R"({"type":"mark_read","target":"#a","at_ms":18446744073709551615})",
         c::MarkRead{"#a", 18446744073709551615u}},
        {R"({"type":"fetch_history","target":"#a","before_msgid":"m","limit":65535})",
         c::FetchHistory{"#a", "m", 65535}},
        {R"({"type":"set_metadata","key":"avatar","value":"u"})", c::SetMetadata{"avatar", "u"}},
        {R"({"type":"subscribe_metadata","keys":["a","b","a"]})",
         c::SubscribeMetadata{V{"a", "b", "a"}}},
        {R"({"type":"whois","nick":"x"})", c::Whois{"x"}},
        {R"({"type":"rename_channel","channel":"#a","new_name":"#b"})",
         c::RenameChannel{"#a", "#b", std::nullopt}},
        {R"({"type":"create_invite_link"})", c::CreateInviteLink{}},
        {R"({"type":"list_invite_links","channel":"#a"})", c::ListInviteLinks{}},
        {R"({"type":"delete_invite_link","share_id":"s"})", c::DeleteInviteLink{"s"}},
        {R"({"type":"redeem_invite_code","code":"k"})", c::RedeemInviteCode{"k"}},
        {R"({"type":"generate_token","service":"files"})", c::GenerateToken{"files"}},
        {R"({"type":"watch_nicks","nicks":[]})", c::WatchNicks{}},
        {R"({"type":"unwatch_nicks","nicks":["a"]})", c::UnwatchNicks{V{"a"}}},
        {R"({"type":"send_voice_signal","channel":"#v","signal":{"type":"mic","state":"on"}})",
         c::SendVoiceSignal{"#v", engine::signal::Mic{engine::Toggle::on}}},
        {R"({"type":"quit"})", c::Quit{}},
        {R"({"type":"send_raw_line","line":"PING x"})", c::SendRawLine{"PING x"}},
    };
    for (const auto& [text, expected] : cases) expect_reads(text, expected);
}

// The array form needs a slot for each field, optional ones included, written as null.
// ["list_invite_links"] has no fields, so the tag alone reads. Surrounding whitespace and a
// newline are accepted.
TEST(CommandJson, ObjectAndArrayForms) {
    expect_reads(R"({"channel": "#a", "type": "join"})", c::Join{"#a", std::nullopt});
    expect_reads(R"({"type": "join", "channel": "#a", "extra": {"deep": [1, 2]}})",
                 c::Join{"#a", std::nullopt});
    expect_reads(R"(["join", "#a", null])", c::Join{"#a", std::nullopt});
    expect_reads(R"(["quit", null])", c::Quit{});
    expect_reads(R"(["list_invite_links"])", c::ListInviteLinks{});
    expect_reads(R"(["fetch_history", "#a", null, 50])", c::FetchHistory{"#a", std::nullopt, 50});
    expect_reads(R"(["set_typing", "#a", {"paused": {}}])",
                 c::SetTyping{"#a", TypingState::paused});
    expect_reads(R"(["mark_read", "#a", 0])", c::MarkRead{"#a", 0});
    expect_reads(R"({"type":"rename_channel","reason":"r","new_name":"#b","channel":"#a"})",
                 c::RenameChannel{"#a", "#b", "r"});
    expect_reads(" {\"type\":\"quit\"} \n", c::Quit{});
}

// A typing state is a variant name as a string, or a map with exactly one key whose value is null
// or an empty map.
TEST(CommandJson, TypingStateForms) {
    for (std::string_view state : {R"("paused")", R"({"paused": null})", R"({"paused": {}})"})
        expect_reads(R"({"type":"set_typing","target":"#a","state":)" + std::string(state) + "}",
                     c::SetTyping{"#a", TypingState::paused});
    // Names are case-sensitive. A map's key is checked as a variant before its value, so {"up": 1}
    // reports the unknown name, while {"done": 1} and a non-empty map fail as not unit.
    const std::pair<std::string_view, std::string_view> errors[] = {
        {R"("Paused")", "unknown variant `Paused`, expected one of `active`, `paused`, `done`"},
        {R"("typing")", "unknown variant `typing`, expected one of `active`, `paused`, `done`"},
        {"{}", "invalid value: map, expected map with a single key"},
        {R"({"active":null,"done":null})", "invalid value: map, expected map with a single key"},
        {"1", "invalid type: integer `1`, expected string or map"},
        {"null", "invalid type: null, expected string or map"},
        {"[\"done\"]", "invalid type: sequence, expected string or map"},
        {R"({"done": 1})", "invalid type: integer `1`, expected unit"},
        {R"({"done": {"a":1}})", "invalid type: map, expected unit"},
        {R"({"up": 1})", "unknown variant `up`, expected one of `active`, `paused`, `done`"},
    };
    for (auto [state, expected] : errors)
        EXPECT_EQ(
            error_of(R"({"type":"set_typing","target":"#a","state":)" + std::string(state) + "}"),
            expected)
            << state;
}

// Columns count from 1 and point to where reading stopped: the 3 at column 10, the closing quote
// of "jion" at 15, the closing quote of the second "type" key at 23, and the closing brace of an
// object lacking a type. An unknown tag is reported before the mistyped channel that follows it.
// After a complete command any further character, even a comma, is trailing.
TEST(CommandJson, EnvelopeErrorsCarryPositions) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"type": 3, "target": "x"})",
         "invalid type: integer `3`, expected variant identifier at line 1 column 10"},
        {R"({"type": "jion", "channel": "#a"})",
         "unknown variant `jion`, expected one of `join`, `part`, `send_message`, `send_notice`, "
         "`send_action`, `set_nick`, `set_topic`, `set_away`, `set_typing`, `add_reaction`, "
         "`remove_reaction`, `redact_message`, `mark_read`, `fetch_history`, `set_metadata`, "
         "`subscribe_metadata`, `whois`, `rename_channel`, `create_invite_link`, "
         "`list_invite_links`, `delete_invite_link`, `redeem_invite_code`, `generate_token`, "
         "`watch_nicks`, `unwatch_nicks`, `send_voice_signal`, `quit`, `send_raw_line` at line 1 "
         "column 15"},
        {R"({"type": "join", "type": "join", "channel": "#a"})",
         "duplicate field `type` at line 1 column 23"},
        {R"({"channel": "#a"})", "missing field `type` at line 1 column 17"},
        {"{}", "missing field `type` at line 1 column 2"},
        {"[]", "missing field `type` at line 1 column 2"},
        {"null", "invalid type: null, expected internally tagged enum Command at line 1 column 4"},
        {"true",
         "invalid type: boolean `true`, expected internally tagged enum Command at line 1 "
         "column 4"},
        {"-5",
         "invalid type: integer `-5`, expected internally tagged enum Command at line 1 "
         "column 2"},
        {R"({"type": "nope", "channel": 5})",
         "unknown variant `nope`, expected one of `join`, `part`, `send_message`, `send_notice`, "
         "`send_action`, `set_nick`, `set_topic`, `set_away`, `set_typing`, `add_reaction`, "
         "`remove_reaction`, `redact_message`, `mark_read`, `fetch_history`, `set_metadata`, "
         "`subscribe_metadata`, `whois`, `rename_channel`, `create_invite_link`, "
         "`list_invite_links`, `delete_invite_link`, `redeem_invite_code`, `generate_token`, "
         "`watch_nicks`, `unwatch_nicks`, `send_voice_signal`, `quit`, `send_raw_line` at line 1 "
         "column 15"},
        {R"({"type": "join", "x": [1,}})", "trailing comma at line 1 column 26"},
        {R"({"type": "quit"} x)", "trailing characters at line 1 column 18"},
        {R"({"type":"quit"},)", "trailing characters at line 1 column 16"},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(error_of(text), expected) << text;
}

// Field errors have no position. Numbers are checked as written: 65536 and -1 are out of range,
// while 50.0, -0 and 1e+20 read as floating point and are shown in normalized form. A value past
// the 64-bit range is read as a float, so at_ms 18446744073709551616 fails on type rather than
// range. A missing target is reported even when text is present.
TEST(CommandJson, FieldErrorsAreBare) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"type": "join", "channel": "#a", "channel": "#b"})", "duplicate field `channel`"},
        {R"({"type": "join", "channel": "#a", "key": null, "key": "k"})", "duplicate field `key`"},
        {R"({"type": "join"})", "missing field `channel`"},
        {R"({"type": "set_nick", "nick": null})", "invalid type: null, expected a string"},
        {R"({"channel": 5, "type": "join"})", "invalid type: integer `5`, expected a string"},
        {R"({"type": "fetch_history", "target": "#a"})", "missing field `limit`"},
        {R"({"type": "fetch_history", "target": "#a", "limit": 65536})",
         "invalid value: integer `65536`, expected u16"},
        {R"({"type": "fetch_history", "target": "#a", "limit": -1})",
         "invalid value: integer `-1`, expected u16"},
        {R"({"type": "fetch_history", "target": "#a", "limit": 50.0})",
         "invalid type: floating point `50.0`, expected u16"},
        {R"({"type": "fetch_history", "target": "#a", "limit": -0})",
         "invalid type: floating point `-0.0`, expected u16"},
        {R"({"type": "fetch_history", "target": "#a", "limit": 1e+20})",
         "invalid type: floating point `1e20`, expected u16"},
        {R"({"type": "fetch_history", "target": "#a", "limit": "5"})",
         "invalid type: string \"5\", expected u16"},
        {R"({"type": "mark_read", "target": "#a", "at_ms": -1})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"type": "mark_read", "target": "#a", "at_ms": 18446744073709551616})",
         "invalid type: floating point `1.8446744073709552e19`, expected u64"},
        {R"({"type": "mark_read", "target": "#a"})", "missing field `at_ms`"},
        {R"({"type": "send_message", "text": "hi"})", "missing field `target`"},
        {R"({"type": "send_message"})", "missing field `target`"},
        {R"({"type": "watch_nicks", "nicks": "a"})",
         "invalid type: string \"a\", expected a sequence"},
        {R"({"type": "watch_nicks", "nicks": ["a", 1]})",
         "invalid type: integer `1`, expected a string"},
        {R"({"type": "subscribe_metadata"})", "missing field `keys`"},
        {R"(["join", "#a"])",
         "invalid length 1, expected struct variant Command::Join with 2 elements"},
        {R"(["join", "#a", null, "x"])", "invalid length 3, expected 2 elements in sequence"},
        {R"(["quit"])", "invalid length 0, expected struct variant Command::Quit with 1 element"},
        {R"(["quit", null, null])", "invalid length 2, expected 1 element in sequence"},
        {R"(["send_raw_line"])",
         "invalid length 0, expected struct variant Command::SendRawLine with 1 element"},
        {R"(["fetch_history", "#a", 50])", "invalid type: integer `50`, expected a string"},
        {R"(["fetch_history", "#a", null])",
         "invalid length 2, expected struct variant Command::FetchHistory with 3 elements"},
        {R"(["list_invite_links", null])", "invalid length 1, expected 0 elements in sequence"},
        {R"(["create_invite_link", null])",
         "invalid length 1, expected struct variant Command::CreateInviteLink with 2 elements"},
        {R"({"type": "send_voice_signal", "channel": "#v"})", "missing field `signal`"},
        {R"({"type": "set_typing", "target": "#a"})", "missing field `state`"},
        {R"({"type": "send_voice_signal", "channel": "#v", "signal": {"type": "speaking"},)"
         R"( "signal": 2})",
         "duplicate field `signal`"},
        {R"({"type": "send_voice_signal", "channel": "#v", "signal": 1})",
         "invalid type: integer `1`, expected internally tagged enum Signal"},
    };
    // In the array form, lengths count the fields after the tag. Too few gives the variant and its
    // field count, while too many gives only the count. CreateInviteLink wants two slots even
    // though its object form needs none.
    for (auto [text, expected] : cases) EXPECT_EQ(error_of(text), expected) << text;
}

// kCommandNames must list the variants in this table's order, because index i pairs a tag with its
// expected name and field count. A tag alone reads only for ListInviteLinks. Every other variant
// fails with zero fields found, using the singular "element" when it has one field.
TEST(CommandJson, ArrayFormLengthOfEveryVariant) {
    // The variant names of the error texts and the number of fields, by index.
    const std::pair<std::string_view, int> variants[] = {
        {"Join", 2},
        {"Part", 2},
        {"SendMessage", 2},
        {"SendNotice", 2},
        {"SendAction", 2},
        {"SetNick", 1},
        {"SetTopic", 2},
        {"SetAway", 1},
        {"SetTyping", 2},
        {"AddReaction", 3},
        {"RemoveReaction", 3},
        {"RedactMessage", 3},
        {"MarkRead", 2},
        {"FetchHistory", 3},
        {"SetMetadata", 2},
        {"SubscribeMetadata", 1},
        {"Whois", 1},
        {"RenameChannel", 3},
        {"CreateInviteLink", 2},
        {"ListInviteLinks", 0},
        {"DeleteInviteLink", 1},
        {"RedeemInviteCode", 1},
        {"GenerateToken", 1},
        {"WatchNicks", 1},
        {"UnwatchNicks", 1},
        {"SendVoiceSignal", 2},
        {"Quit", 1},
        {"SendRawLine", 1},
    };
    for (std::size_t i = 0; i < kCommandNames.size(); ++i) {
        auto [variant, n] = variants[i];
        std::string tag_only = "[\"" + std::string(kCommandNames[i]) + "\"]";
        std::string expected =
            n == 0 ? "ok"
                   : "invalid length 0, expected struct variant Command::" + std::string(variant) +
                         " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
        EXPECT_EQ(error_of(tag_only), expected);
    }
}

// Builds depth nested empty arrays; for example, 2 gives "[[]]".
std::string nested_arrays(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(CommandJson, NestingBudget) {
    // An object holding 126 nested arrays is 127 open containers and reads. 127 arrays make 128,
    // which fails at the bracket that goes over: column 146, after the 19 prefix characters.
    EXPECT_EQ(error_of(R"({"type":"quit","x":)" + nested_arrays(126) + "}"), "ok");
    EXPECT_EQ(error_of(R"({"type":"quit","x":)" + nested_arrays(127) + "}"),
              "recursion limit exceeded at line 1 column 146");
    // A million brackets fail at column 2, because the first element of the array form must be the
    // tag string. Reading stops there and never meets the depth limit.
    EXPECT_EQ(error_of(std::string(1'000'000, '[')),
              "invalid type: sequence, expected variant identifier at line 1 column 2");
    // After a valid tag the brackets are read as fields. The limit trips at column 135, which is
    // the 127th bracket after the 8 prefix characters and the 128th open container, so the rest of
    // the input is never read.
    EXPECT_EQ(error_of("[\"quit\"," + std::string(1'000'000, '[')),
              "recursion limit exceeded at line 1 column 135");
}

}  // namespace
}  // namespace tamber::host_json
