/*
 * Tests registration and the connection lifecycle. They cover the burst sent on connect, refusal
 * of config fields whose lines could not be sent intact, and a welcome that registers,
 * resubscribes, rejoins with keys and asks for history. They also cover nick-in-use fallback
 * through the alternatives and then underscores, what a disconnect drops and keeps, and reconnect
 * backoff with saturating arithmetic.
 */
#include "engine/registration.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "harness.hpp"

namespace tamber::engine {
namespace {

using protocol::IrcMessage;
using testing::config_for;
using testing::Lines;
using testing::Transcript;

constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();

// Stores a message with the given msgid (or none) in the log of a channel.
void store_message(Channel& channel, std::uint64_t time_ms, std::optional<std::string> msgid) {
    ChatMessage message;
    // Both key parts are the time, so messages order by time whatever the insertion order. The
    // welcome test relies on this to find the newest.
    message.key = {time_ms, time_ms};
    message.msgid = std::move(msgid);
    message.sender = "alice";
    message.kind = message_kind::privmsg{};
    message.text = "hi " + std::to_string(time_ms);
    channel.log.insert(std::move(message));
}

TEST(Registration, BurstWithoutPassword) {
    Transcript t;
    t.engine.handle_connected();
    EXPECT_EQ(t.sent(), (Lines{"CAP LS 302", "NICK me", "USER me 0 * me"}));
    EXPECT_EQ(t.events(), Lines{});
    EXPECT_EQ(t.engine.link_state, LinkState::Connected);
    // Once connected, the engine asks to be polled again within 30000 ms.
    EXPECT_EQ(t.engine.poll_timeout(), 30000u);
}

TEST(Registration, BurstWithPasswordAndSpacedRealname) {
    Config config = config_for("me");
    config.username = "user";
    config.realname = "Real Name";
    config.password = "secret";
    Transcript t(config);
    t.engine.handle_connected();
    // A realname with a space goes as a trailing parameter with ':'.
    EXPECT_EQ(t.sent(),
              (Lines{"CAP LS 302", "PASS secret", "NICK me", "USER user 0 * :Real Name"}));

    config.password = "";
    Transcript empty(config);
    empty.engine.handle_connected();
    // An empty password is still sent, as "PASS :".
    EXPECT_EQ(empty.sent().at(1), "PASS :");
}

TEST(Registration, BurstSendsTheConfiguredNickNotTheCurrentOne) {
    Transcript t;
    t.connect();
    t.server(":srv 433 * me :Nickname is already in use");
    t.engine.handle_disconnected();
    t.discard();
    t.engine.handle_connected();
    // The burst after a reconnect sends the configured nick, yet current_nick keeps "me_" from the
    // refusal until a new reply changes it.
    EXPECT_EQ(t.sent().at(1), "NICK me");
    EXPECT_EQ(t.engine.current_nick, "me_");
}

// Whether the engine sends every registration line of `config`: the burst, and the NICK line
// of each alternative nick as the server refuses the nicks before it.
bool sends_every_registration_line(const Config& config) {
    Transcript t(config);
    t.engine.handle_connected();
    // A password adds PASS to CAP, NICK and USER, which makes four lines instead of three.
    if (t.sent().size() != (config.password ? 4u : 3u)) return false;
    for (std::size_t i = 0; i < config.alt_nicks.size(); ++i) {
        // Each refusal must bring exactly one NICK line. A refused field would show as a missing
        // line.
        t.server(":srv 433 * x :Nickname is already in use");
        if (t.sent().size() != 1) return false;
    }
    return true;
}

// A space or leading ':' in the nick is fine once a username is given. With no username, the nick
// stands in for it. Any CR, LF or NUL is refused. Where two fields are bad, the cases show
// alt_nicks named over username and realname over nick.
TEST(Registration, RefusesTheFieldWhoseLineWouldBeDropped) {
    using enum RegistrationField;
    const std::string nul("a\0b", 3);
    // Each field given a default, so that a case names only the fields it is about.
    struct Case {
        std::string nick = "me";
        std::string username = {};
        std::string realname = {};
        std::optional<std::string> password = {};
        std::vector<std::string> alt_nicks = {};
    };
    const std::pair<Case, std::optional<RegistrationField>> cases[] = {
        {{}, std::nullopt},
        {{.nick = ":me b", .username = "u"}, std::nullopt},
        {{.username = "a:b"}, std::nullopt},
        {{.realname = ":Real Name"}, std::nullopt},
        {{.password = ""}, std::nullopt},
        {{.password = ":a b"}, std::nullopt},
        {{.alt_nicks = {"", "a b", ":c"}}, std::nullopt},
        {{.nick = "a\rb"}, nick},
        {{.nick = nul, .username = "u", .realname = "r"}, nick},
        // The nick stands for an empty username, and its space would split the USER line.
        {{.nick = "a b"}, nick},
        {{.nick = ":a", .realname = "r"}, nick},
        {{.username = "a b"}, username},
        {{.username = ":a"}, username},
        {{.username = "a\n"}, username},
        {{.realname = "Real\r\nName"}, realname},
        {{.password = nul}, password},
        {{.alt_nicks = {"me2", "me\n3"}}, alt_nicks},
        {{.username = "a b", .alt_nicks = {"\n"}}, alt_nicks},
        {{.nick = "a b", .realname = "\n"}, realname},
    };
    // Each case is checked both ways: a field is named exactly when the engine, given the same
    // config, fails to send every registration line.
    for (const auto& [fields, expected] : cases) {
        // The config is built positionally, with nullopt and default_retention filling the two
        // fields the cases never vary.
        const Config config{fields.nick,  fields.username,   fields.realname, fields.password,
                            std::nullopt, default_retention, fields.alt_nicks};
        SCOPED_TRACE(::testing::PrintToString(config.nick) + " " +
                     ::testing::PrintToString(config.username));
        EXPECT_EQ(unregistrable_field(config), expected);
        EXPECT_EQ(sends_every_registration_line(config), !expected);
    }
}

// An empty username and realname are accepted and fall back to the nick in the USER line.
TEST(Registration, AcceptsEmptyNamesThoughTheServerWillRefuseThem) {
    Config empty;
    EXPECT_EQ(unregistrable_field(empty), std::nullopt);
    Config named = config_for("me");
    named.username = "";
    named.realname = "";
    EXPECT_EQ(unregistrable_field(named), std::nullopt);
    Transcript t(named);
    t.engine.handle_connected();
    EXPECT_EQ(t.sent(), (Lines{"CAP LS 302", "NICK me", "USER me 0 * me"}));
}

// The welcome's first parameter becomes the nick in both the engine and the model. Nothing is
// sent, as there is nothing to restore.
TEST(Welcome, RegistersWithTheServersNick) {
    Transcript t;
    t.connect();
    t.server(":srv 001 Me2 :Welcome");
    EXPECT_EQ(t.events(), Lines{"registered nick=Me2"});
    EXPECT_EQ(t.sent(), Lines{});
    EXPECT_EQ(t.engine.link_state, LinkState::Registered);
    EXPECT_EQ(t.engine.current_nick, "Me2");
    EXPECT_EQ(t.engine.model.me.nick, "Me2");
}

TEST(Welcome, WithoutParametersKeepsTheNickAndStillRegisters) {
    Transcript t;  // never connected: a welcome registers whatever the link state
    t.server(":srv 001");
    EXPECT_EQ(t.events(), Lines{"registered nick=me"});
    EXPECT_EQ(t.engine.link_state, LinkState::Registered);
}

// The welcome sends the metadata subscriptions, then a JOIN per channel in key order with the
// display name and any key. CHATHISTORY AFTER follows only for channels whose newest message has a
// msgid, so #Plain asks after m3, though m2 was inserted last.
TEST(Welcome, RestoresSubscriptionsChannelsKeysAndHistory) {
    Transcript t;
    Model& model = t.engine.model;
    Channel& plain = model.channel_entry("#plain", "#Plain");
    store_message(plain, 1000, "m1");
    store_message(plain, 3000, "m3");
    store_message(plain, 2000, "m2");
    Channel& keyed = model.channel_entry("#keyed", "#Keyed");
    store_message(keyed, 1000, std::nullopt);  // newest without msgid: no history asked
    model.channel_entry("#empty", "#empty");
    t.engine.channel_keys["#keyed"] = "k3y";
    t.engine.metadata_subscriptions = {"avatar", "display-name"};
    t.connect();
    t.engine.caps.enabled["draft/chathistory"] = std::nullopt;

    t.server(":srv 001 me :Welcome");
    EXPECT_EQ(t.sent(),
              (Lines{"METADATA * SUB avatar display-name", "JOIN #empty", "JOIN #Keyed k3y",
                     "JOIN #Plain", "CHATHISTORY AFTER #Plain msgid=m3 100"}));
}

TEST(Welcome, AsksForNoHistoryWithoutChathistory) {
    Transcript t;
    store_message(t.engine.model.channel_entry("#c", "#c"), 1000, "m1");
    t.connect();
    t.server(":srv 001 me :Welcome");
    EXPECT_EQ(t.sent(), Lines{"JOIN #c"});
}

// The disconnect drops the members and keeps the topic, and the rejoin uses the display name with
// the stored key.
TEST(Welcome, RejoinsChannelsWhoseMembersWereDroppedWithTheirKeys) {
    Transcript t;
    Channel& channel = t.engine.model.channel_entry("#c", "#C");
    t.engine.model.add_member(channel, "alice") = Member{"@"};
    channel.topic = "kept";
    t.engine.channel_keys["#c"] = "key";
    t.connect();
    t.engine.handle_disconnected();
    t.engine.handle_connected();
    t.discard();
    t.server(":srv 001 me :Welcome");
    EXPECT_EQ(t.sent(), Lines{"JOIN #C key"});
    EXPECT_TRUE(t.engine.model.channels.at("#c").members.empty());
    EXPECT_EQ(t.engine.model.channels.at("#c").topic, "kept");
}

// The alternatives are tried in order. A 432 is handled like a 433. Once the alternatives run out,
// underscores are added to the last nick tried.
TEST(NickInUse, TriesTheAlternativesThenAppendsUnderscores) {
    Config config = config_for("me");
    config.alt_nicks = {"a", "b"};
    Transcript t(config);
    t.connect();
    t.server({":srv 433 * me :in use", ":srv 433 * a :in use", ":srv 432 * b :erroneous",
              ":srv 433 * b_ :in use"});
    EXPECT_EQ(t.sent(), (Lines{"NICK a", "NICK b", "NICK b_", "NICK b__"}));
    EXPECT_EQ(t.events(),
              (Lines{"nick_in_use refused=me trying=a", "nick_in_use refused=a trying=b",
                     "nick_in_use refused=b trying=b_", "nick_in_use refused=b_ trying=b__"}));
    EXPECT_EQ(t.engine.current_nick, "b__");
    EXPECT_EQ(t.engine.model.me.nick, "b__");
    EXPECT_EQ(t.engine.next_alt_nick, 4u);
}

// The used alternative is not reset by the reconnect, so refusing the configured nick again goes
// straight to "a_".
TEST(NickInUse, AlternativesAlreadyUsedStaySkippedAfterAReconnect) {
    Config config = config_for("me");
    config.alt_nicks = {"a"};
    Transcript t(config);
    t.connect();
    t.server(":srv 433 * me :in use");
    t.engine.handle_disconnected();
    t.connect();
    t.server(":srv 433 * me :in use");
    EXPECT_EQ(t.sent(), Lines{"NICK a_"});
}

// With only the message parameter, the refused nick is taken to be the current one.
TEST(NickInUse, WithOneParameterTheCurrentNickIsRefused) {
    Transcript t;
    t.connect();
    t.server(":srv 433 :in use");
    EXPECT_EQ(t.events(), Lines{"nick_in_use refused=me trying=me_"});
}

// After registration a 433 is reported as a raw line, and no other nick is tried.
TEST(NickInUse, AfterRegistrationIsPassedOnUnanswered) {
    Transcript t;
    t.connect();
    t.server(":srv 001 me :Welcome");
    t.discard();
    t.server(":srv 433 me taken :in use");
    EXPECT_EQ(t.events(), Lines{"raw_line :srv 433 me taken :in use"});
    EXPECT_EQ(t.sent(), Lines{});
    EXPECT_EQ(t.engine.current_nick, "me");
}

// A disconnect clears caps, SASL state, open batches, the online set, WHOIS, bots, members and the
// keepalive and pong timers. Scram state, watched nicks, channels with topics, conversations,
// keys, subscriptions, allowed and pending commands, ISUPPORT and typing timers are kept.
TEST(Disconnection, DropsTheStateOfOneConnectionAndKeepsTheRest) {
    Transcript t;
    Engine& e = t.engine;
    t.connect();
    t.server(":srv 005 me CHANTYPES=# :are supported");
    e.caps.offered["sasl"] = std::nullopt;
    e.caps.enabled["sasl"] = std::nullopt;
    e.caps.requested = {"batch"};
    e.sasl_state = SaslState::ScramFinalSent;
    e.scram = ScramState{"n=u,r=abc", "abc", "pw", std::nullopt, std::nullopt};
    e.batches.open["ref"] = Batch{};
    e.monitor_online = {"alice"};
    e.watched_nicks = {"alice", "bob"};
    e.model.whois["alice"] = WhoisRecord{};
    e.bots["bot"] = Bot{};
    Channel& channel = e.model.channel_entry("#c", "#c");
    e.model.add_member(channel, "alice");
    channel.topic = "topic";
    e.model.conversations["bob"] = Conversation{};
    e.channel_keys["#c"] = "key";
    e.metadata_subscriptions = {"avatar"};
    e.allowed_commands = {"HELP"};
    e.pending["l1"] = PendingCommand{};
    e.timers.insert_or_assign(timer::PongDeadline{}, 5);
    e.timers.insert_or_assign(timer::Typing{"#c", "alice"}, 6000);
    t.discard();

    e.handle_disconnected();
    EXPECT_EQ(e.link_state, LinkState::Disconnected);
    EXPECT_EQ(e.caps, CapState{});
    EXPECT_EQ(e.sasl_state, SaslState::Idle);
    EXPECT_TRUE(e.scram.has_value());
    EXPECT_TRUE(e.batches.open.empty());
    EXPECT_TRUE(e.monitor_online.empty());
    EXPECT_EQ(e.watched_nicks.size(), 2u);
    EXPECT_TRUE(e.model.whois.empty());
    EXPECT_TRUE(e.bots.empty());
    EXPECT_TRUE(e.model.channels.at("#c").members.empty());
    EXPECT_EQ(e.model.channels.at("#c").topic, "topic");
    EXPECT_TRUE(e.model.conversations.contains("bob"));
    EXPECT_EQ(e.channel_keys.at("#c"), "key");
    EXPECT_EQ(e.metadata_subscriptions, std::vector<std::string>{"avatar"});
    EXPECT_EQ(e.allowed_commands.size(), 1u);
    EXPECT_TRUE(e.pending.contains("l1"));
    EXPECT_EQ(e.isupport.chantypes, "#");
    EXPECT_FALSE(e.timers.contains(timer::Keepalive{}));
    EXPECT_FALSE(e.timers.contains(timer::PongDeadline{}));
    EXPECT_EQ(e.timers.deadline(timer::Typing{"#c", "alice"}), 6000u);
    // The reconnect timer is set at the current time plus the first delay, with a matching event.
    EXPECT_EQ(e.timers.deadline(timer::Reconnect{}), 2000u);
    EXPECT_EQ(t.events(), Lines{"reconnect_after after_ms=2000"});
}

// Lines queued while no transport is up wait and go out first on connect, ahead of the burst.
// Lines queued while connected are dropped on disconnect, so the AUTHENTICATE line never reaches
// the next transport.
TEST(Disconnection, DropsLinesMeantForTheOldTransportButKeepsThoseQueuedWhileDown) {
    Transcript t;
    t.engine.send_line(IrcMessage::new_1("PRIVMSG", "queued before any transport"));
    t.engine.handle_connected();
    t.engine.send_line(IrcMessage::new_1("AUTHENTICATE", "c2VjcmV0"));
    t.engine.handle_disconnected();
    EXPECT_TRUE(t.engine.transmit.empty());

    t.engine.send_line(IrcMessage::new_2("PRIVMSG", "#c", "while down"));
    t.engine.handle_disconnected();  // a failed attempt: the line still waits
    t.engine.handle_connected();
    EXPECT_EQ(t.sent(),
              (Lines{"PRIVMSG #c :while down", "CAP LS 302", "NICK me", "USER me 0 * me"}));
}

// 8704 bytes without a newline set the discard flag. The disconnect clears it, so the first line
// on the next connection is handled.
TEST(Disconnection, ClearsTheReceiveBufferAndItsDiscardFlag) {
    Transcript t;
    t.connect();
    t.bytes(std::string(8704, 'x'));  // over-long: the rest of this line will be dropped
    ASSERT_TRUE(t.engine.discard_until_newline);
    t.engine.handle_disconnected();
    EXPECT_FALSE(t.engine.discard_until_newline);
    t.connect();
    t.server("PING first");
    EXPECT_EQ(t.sent(), Lines{"PONG first"});
}

// The delay doubles from 2000 ms and is capped at 300000 from the ninth attempt. After 100
// scheduled attempts, each further disconnect reports abandoned.
TEST(Reconnect, BacksOffExponentiallyUpToTheMaximumThenGivesUp) {
    Transcript t;
    t.connect();
    Lines expected;
    for (const std::uint64_t delay : {2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000}) {
        expected.push_back("reconnect_after after_ms=" + std::to_string(delay));
    }
    for (int i = 8; i < 100; ++i) expected.push_back("reconnect_after after_ms=300000");
    expected.push_back("reconnect_abandoned");
    expected.push_back("reconnect_abandoned");
    for (int i = 0; i < 102; ++i) t.engine.handle_disconnected();
    EXPECT_EQ(t.events(), expected);
    EXPECT_EQ(t.engine.reconnect_attempts, 100u);

    // A connect resets the count and removes the pending timer, so the next drop starts again at
    // 2000 ms.
    t.engine.handle_connected();
    EXPECT_EQ(t.engine.reconnect_attempts, 0u);
    EXPECT_FALSE(t.engine.timers.contains(timer::Reconnect{}));
    t.engine.handle_disconnected();
    EXPECT_EQ(t.events(), (Lines{"reconnect_after after_ms=2000"}));
}

// The deadline is the disconnect time plus the delay, 500 + 2000 = 2500. At that time an event
// with delay 0 is raised and no timer remains.
TEST(Reconnect, TimerCuesTheHostToReconnectNow) {
    Transcript t;
    t.connect();
    t.tick(500);
    t.engine.handle_disconnected();
    t.discard();
    EXPECT_EQ(t.engine.poll_timeout(), 2500u);
    t.tick(2499);
    EXPECT_EQ(t.events(), Lines{});
    t.tick(2500);
    EXPECT_EQ(t.events(), Lines{"reconnect_after after_ms=0"});
    EXPECT_EQ(t.engine.poll_timeout(), std::nullopt);
}

// Arguments are base, maximum and attempt: 2000·2^7 = 256000, and 2000·2^8 = 512000 is capped to
// 300000. Shifts of 64 bits or more, or products that overflow, give the maximum instead of
// wrapping. A base of 0 stays 0.
TEST(Reconnect, DelayArithmeticSaturates) {
    EXPECT_EQ(reconnect_delay(2000, 300000, 0), 2000u);
    EXPECT_EQ(reconnect_delay(2000, 300000, 7), 256000u);
    EXPECT_EQ(reconnect_delay(2000, 300000, 8), 300000u);
    EXPECT_EQ(reconnect_delay(2000, max_u64, 63), max_u64);
    EXPECT_EQ(reconnect_delay(1, max_u64, 63), std::uint64_t{1} << 63);
    EXPECT_EQ(reconnect_delay(1, max_u64, 64), max_u64);
    EXPECT_EQ(reconnect_delay(0, max_u64, 99), 0u);

    Transcript t;
    t.engine.reconnect_max_ms = max_u64;
    t.engine.reconnect_attempts = 70;
    // At attempt 70 the delay saturates to max_u64. Adding it to the time of 10 also saturates, so
    // the deadline is max_u64.
    t.tick(10);
    t.engine.handle_disconnected();
    EXPECT_EQ(t.engine.timers.deadline(timer::Reconnect{}), max_u64);
}

}  // namespace
}  // namespace tamber::engine
