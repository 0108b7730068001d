/*
 * Tests serialize_event and serialize_model_change, which append compact JSON to a caller's
 * string. Each event becomes an object whose first member "type" names its kind, followed by its
 * fields in a fixed order. Nested model changes, voice signals and parsed IRC messages use the
 * same tagged form. The cases pin down the exact output text, enum spellings, string escaping,
 * null for absent optional values, and that existing buffer contents are kept.
 */
#include "host_json/event.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamber::host_json {
namespace {

using engine::Event;
namespace ev = engine::event;
namespace ch = engine::change;

// Starts from an empty buffer, so the result is exactly one serialized event.
std::string written(const Event& event) {
    std::string out;
    serialize_event(event, out);
    return out;
}

// Dereferences the parse result, so only valid IRC lines may be passed.
protocol::IrcMessage message(std::string_view line) {
    return *protocol::IrcMessage::parse(line);
}

TEST(EventJson, EveryKind) {
    const std::pair<Event, std::string_view> cases[] = {
        {ev::capabilities_acknowledged{{"sasl", "echo-message"}},
         R"({"type":"capabilities_acknowledged","names":["sasl","echo-message"]})"},
        {ev::registered{"me"}, R"({"type":"registered","nick":"me"})"},
        {ev::isupport_token{"EXCEPTS", std::nullopt},
         R"({"type":"isupport_token","token":"EXCEPTS","value":null})"},
        {ev::isupport_token{"NETWORK", "Net"},
         R"({"type":"isupport_token","token":"NETWORK","value":"Net"})"},
        {ev::logged_in{"acct"}, R"({"type":"logged_in","account":"acct"})"},
        {ev::sasl_failed{engine::SaslFailure::server_not_verified},
         R"({"type":"sasl_failed","reason":"server_not_verified"})"},
        {ev::nick_in_use{"me", "me_"}, R"({"type":"nick_in_use","refused":"me","trying":"me_"})"},
        {ev::model_changed{ch::message_added{"#c", {12, 5}}},
         R"({"type":"model_changed","change":{"type":"message_added","target":"#c",)"
         R"("key":{"time_ms":12,"seq":5}}})"},
        {ev::link_dead{}, R"({"type":"link_dead"})"},
        {ev::reconnect_after{0}, R"({"type":"reconnect_after","after_ms":0})"},
        {ev::reconnect_after{18446744073709551615u},
         R"({"type":"reconnect_after","after_ms":18446744073709551615})"},
        {ev::reconnect_abandoned{}, R"({"type":"reconnect_abandoned"})"},
        {ev::command_timed_out{"JOIN"}, R"({"type":"command_timed_out","command":"JOIN"})"},
        {ev::allowed_commands_changed{}, R"({"type":"allowed_commands_changed"})"},
        {ev::bots_changed{"bot"}, R"({"type":"bots_changed","nick":"bot"})"},
        {ev::auth_token{"files", "https://f", "t0k"},
         R"({"type":"auth_token","service":"files","endpoint":"https://f","token":"t0k"})"},
        {ev::typing_changed{"#c", "n", false},
         R"({"type":"typing_changed","target":"#c","nick":"n","active":false})"},
        {ev::presence_changed{"n", true},
         R"({"type":"presence_changed","nick":"n","online":true})"},
        {ev::server_reply{
             engine::ReplySeverity::warn, "CHATHISTORY", "MESSAGE_ERROR", {"a", "b"}, "oops"},
         R"({"type":"server_reply","severity":"warn","command":"CHATHISTORY",)"
         R"("code":"MESSAGE_ERROR","context":["a","b"],"text":"oops"})"},
        {ev::raw_line{message("FOO a :b c")},
         R"({"type":"raw_line","message":{"tags":[],"source":null,"command":"FOO",)"
         R"("params":["a","b c"]}})"},
    };
    for (const auto& [event, expected] : cases) EXPECT_EQ(written(event), expected);
}

TEST(EventJson, EnumerationTexts) {
    using engine::SaslFailure;
    // Each SaslFailure value is spelled as its enumerator name.
    const std::pair<SaslFailure, std::string_view> reasons[] = {
        {SaslFailure::rejected, "rejected"},
        {SaslFailure::too_long, "too_long"},
        {SaslFailure::aborted, "aborted"},
        {SaslFailure::already_authenticated, "already_authenticated"},
        {SaslFailure::no_shared_mechanism, "no_shared_mechanism"},
        {SaslFailure::server_not_verified, "server_not_verified"},
    };
    for (auto [reason, text] : reasons)
        EXPECT_EQ(written(ev::sasl_failed{reason}),
                  R"({"type":"sasl_failed","reason":")" + std::string(text) + "\"}");
    using engine::ReplySeverity;
    for (auto [severity, text] :
         {std::pair{ReplySeverity::fail, "fail"}, std::pair{ReplySeverity::warn, "warn"},
          std::pair{ReplySeverity::note, "note"}})
        EXPECT_EQ(written(ev::server_reply{severity, "C", "X", {}, ""}),
                  R"({"type":"server_reply","severity":")" + std::string(text) +
                      R"(","command":"C","code":"X","context":[],"text":""})");
}

TEST(EventJson, EveryModelChange) {
    const std::pair<engine::ModelChange, std::string_view> cases[] = {
        {ch::message_added{"#c", {1, 2}},
         R"({"type":"message_added","target":"#c","key":{"time_ms":1,"seq":2}})"},
        {ch::channel_joined{"#c"}, R"({"type":"channel_joined","channel":"#c"})"},
        {ch::channel_parted{"#c"}, R"({"type":"channel_parted","channel":"#c"})"},
        {ch::channel_members_changed{"#c"}, R"({"type":"channel_members_changed","channel":"#c"})"},
        {ch::channel_topic_changed{"#c"}, R"({"type":"channel_topic_changed","channel":"#c"})"},
        {ch::nick_changed{"a", "b"}, R"({"type":"nick_changed","from":"a","to":"b"})"},
        {ch::channel_modes_changed{"#c"}, R"({"type":"channel_modes_changed","channel":"#c"})"},
        {ch::read_marker_moved{"n"}, R"({"type":"read_marker_moved","target":"n"})"},
        {ch::message_reacted{"#c", "m1"},
         R"({"type":"message_reacted","target":"#c","msgid":"m1"})"},
        {ch::message_redacted{"#c", "m1"},
         R"({"type":"message_redacted","target":"#c","msgid":"m1"})"},
        {ch::metadata_changed{"n", "avatar"},
         R"({"type":"metadata_changed","target":"n","key":"avatar"})"},
        {ch::whois_received{"n"}, R"({"type":"whois_received","nick":"n"})"},
        {ch::channel_renamed{"#a", "#b"}, R"({"type":"channel_renamed","from":"#a","to":"#b"})"},
    };
    for (const auto& [change, expected] : cases) {
        std::string out;
        serialize_model_change(change, out);
        EXPECT_EQ(out, expected);
    }
}

TEST(EventJson, TextsAreEscaped) {
    EXPECT_EQ(written(ev::registered{"a\tb\x1b\"c/\xc3\xa9"}),
              "{\"type\":\"registered\",\"nick\":\"a\\tb\\u001b\\\"c/\xc3\xa9\"}");
}

TEST(EventJson, VoiceCarriesItsSenderLast) {
    // The sender comes after the nested signal, and a missing sender is written as null.
    EXPECT_EQ(written(ev::voice{"#v", engine::signal::Join{"#v"}, "nick"}),
              R"({"type":"voice","channel":"#v","signal":{"type":"join","channel":"#v"},)"
              R"("from":"nick"})");
    EXPECT_EQ(written(ev::voice{"#v", engine::signal::Speaking{}, std::nullopt}),
              R"({"type":"voice","channel":"#v","signal":{"type":"speaking"},"from":null})");
}

TEST(EventJson, AppendsToTheCallersBuffer) {
    // Existing content stays in front and each call appends one object, so events can be joined
    // into an array by hand.
    std::string out = "[";
    serialize_event(ev::link_dead{}, out);
    out += ",";
    serialize_event(ev::registered{"x"}, out);
    out += "]";
    EXPECT_EQ(out, R"([{"type":"link_dead"},{"type":"registered","nick":"x"}])");
}

}  // namespace
}  // namespace tamber::host_json
