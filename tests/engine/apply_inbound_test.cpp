// The engine's side of applying a received message: one `model_changed` event per change
// or one `raw_line`, the WHO query after an own JOIN, the moves after a channel rename and
// the own nick after a NICK.

#include <gtest/gtest.h>

#include <string>

#include "engine/harness.hpp"

namespace tamber::engine {
namespace {

using testing::Lines;
using testing::Transcript;

// Every test starts registered: the welcome numeric has been seen and all sent lines and events up
// to it are discarded, so expectations see only what the line under test causes.
class ApplyInbound : public ::testing::Test {
  protected:
    ApplyInbound() {
        t.connect();
        t.server(":srv 001 me :Welcome");
        t.discard();
    }

    // Applies the line as if replayed from a chat-history batch.
    void replay(std::string_view line) {
        // This calls the engine directly with historical set, without any batch around it; the
        // line must parse, as the result is dereferenced.
        t.engine.apply_inbound(*protocol::IrcMessage::parse(line), /*historical=*/true);
    }

    Transcript t;
};

// With WHOX advertised in ISUPPORT, the own JOIN's WHO carries the field list and token shown, and
// the JOIN itself still gives exactly one model_changed event.
TEST_F(ApplyInbound, OwnJoinAsksWhoxWhenTheServerHasIt) {
    t.server(":srv 005 me WHOX :are supported by this server");
    t.discard();
    t.server(":me!u@h JOIN #chan");
    EXPECT_EQ(t.sent(), (Lines{"WHO #chan %tcuhnfar,332"}));
    EXPECT_EQ(t.events(), (Lines{"model_changed channel_joined channel=#chan"}));
}

TEST_F(ApplyInbound, OwnJoinAsksPlainWhoOtherwise) {
    t.server(":me!u@h JOIN #chan");
    EXPECT_EQ(t.sent(), (Lines{"WHO #chan"}));
    EXPECT_EQ(t.events(), (Lines{"model_changed channel_joined channel=#chan"}));
    t.server(":bob!u@h JOIN #chan");  // another user's JOIN asks nothing
    EXPECT_EQ(t.sent(), Lines{});
    EXPECT_EQ(t.events(), (Lines{"model_changed channel_members_changed channel=#chan"}));
}

// Each line comes out once as raw_line, re-serialised: the PRIVMSG text "hi" loses its colon,
// while "hello there" keeps it because of the space.
TEST_F(ApplyInbound, LineThatChangesNothingIsPassedOnWhole) {
    t.server("@k=v :srv!u@h WALLOPS :hello there");
    t.server(":bob PRIVMSG #nowhere :hi");
    t.server(":srv MODE me +i");
    EXPECT_EQ(t.events(), (Lines{"raw_line @k=v :srv!u@h WALLOPS :hello there",
                                 "raw_line :bob PRIVMSG #nowhere hi", "raw_line :srv MODE me +i"}));
    // The own MODE line still updates me.modes even though it is reported only as raw_line.
    EXPECT_EQ(t.engine.model.me.modes, "i");
}

// The WHOIS numerics fill a pending record without any event; only 318 reports whois_received, and
// a 318 for a nick with no pending record falls back to raw_line.
TEST_F(ApplyInbound, WhoisNumericsStaySilentUntilTheEnd) {
    t.server({":srv 311 me bob u h * :Bob", ":srv 312 me bob srv :info", ":srv 313 me bob :op",
              ":srv 317 me bob 1 2 :idle", ":srv 319 me bob :#a", ":srv 330 me bob acc :as",
              ":srv 338 me bob 1.2.3.4 :actually", ":srv 378 me bob :host",
              ":srv 671 me bob :secure"});
    EXPECT_EQ(t.events(), Lines{});
    t.server(":srv 318 me bob :End of WHOIS");
    EXPECT_EQ(t.events(), (Lines{"model_changed whois_received nick=bob"}));
    t.server(":srv 318 me carol :End of WHOIS");  // no record: passed on
    EXPECT_EQ(t.events(), (Lines{"raw_line :srv 318 me carol :End of WHOIS"}));
    t.server(":srv 311 me");  // too short to fill a record, and still silent
    EXPECT_EQ(t.events(), Lines{});
}

// One QUIT touching three channels gives three events, ordered by channel name (#a, #b, #c) rather
// than by join order (#b, #a, #c), and sends nothing.
TEST_F(ApplyInbound, EveryChangeBecomesOneEventInOrder) {
    t.server({":me JOIN #b", ":me JOIN #a", ":me JOIN #c", ":srv 353 me = #a :bob",
              ":srv 353 me = #b :bob", ":srv 353 me = #c :bob"});
    t.discard();
    t.server(":bob QUIT :bye");
    EXPECT_EQ(t.events(), (Lines{"model_changed channel_members_changed channel=#a",
                                 "model_changed channel_members_changed channel=#b",
                                 "model_changed channel_members_changed channel=#c"}));
    EXPECT_EQ(t.sent(), Lines{});
}

// Keys and voice rooms are looked up by folded name: #Old folds to #old, so its key moves under
// #new and replaces the stale entry there, while the room keeps its stored name #Old.
TEST_F(ApplyInbound, RenameMovesTheChannelKeyAndVoiceRoom) {
    t.server(":me JOIN #Old");
    t.engine.channel_keys["#old"] = "sekrit";
    t.engine.channel_keys["#new"] = "stale";
    t.engine.voice_rooms["#old"].name = "#Old";
    t.discard();
    t.server("RENAME #Old #New :moving");
    EXPECT_EQ(t.events(), (Lines{"model_changed channel_renamed from=#Old to=#New"}));
    EXPECT_EQ(t.engine.channel_keys, (std::map<std::string, std::string>{{"#new", "sekrit"}}));
    ASSERT_TRUE(t.engine.voice_rooms.contains("#new"));
    EXPECT_FALSE(t.engine.voice_rooms.contains("#old"));
    EXPECT_EQ(t.engine.voice_rooms.at("#new").name, "#Old");
}

// After the rename, a disconnect and a new registration, the rejoin uses the new name as the
// server gave it, with the key that moved under its folded form.
TEST_F(ApplyInbound, RejoinAfterARenameUsesTheMovedKey) {
    t.server(":me JOIN #old");
    t.engine.channel_keys["#old"] = "sekrit";
    t.server("RENAME #old #New :moving");
    t.engine.handle_disconnected();
    t.connect();
    t.server(":srv 001 me :Welcome");
    Lines joins;
    for (const std::string& line : t.sent()) {
        if (line.starts_with("JOIN ")) joins.push_back(line);
    }
    // Only one JOIN is expected, so #old is no longer rejoined.
    EXPECT_EQ(joins, (Lines{"JOIN #New sekrit"}));
}

// With nothing stored under #old, entries for other channels stay as they were and no voice room
// appears for #new.
TEST_F(ApplyInbound, RenameWithoutKeyOrRoomMovesNothing) {
    t.server(":me JOIN #old");
    t.engine.channel_keys["#other"] = "k";
    t.discard();
    t.server("RENAME #old #new :x");
    EXPECT_EQ(t.engine.channel_keys, (std::map<std::string, std::string>{{"#other", "k"}}));
    EXPECT_TRUE(t.engine.voice_rooms.empty());
}

// ME matches the own nick me under the casemapping, so the own nick moves to myself; another
// user's NICK leaves current_nick alone.
TEST_F(ApplyInbound, OwnNickChangeMovesTheCurrentNick) {
    t.server(":ME!u@h NICK :myself");
    EXPECT_EQ(t.events(), (Lines{"model_changed nick_changed from=ME to=myself"}));
    EXPECT_EQ(t.engine.model.me.nick, "myself");
    EXPECT_EQ(t.engine.current_nick, "myself");
    t.server(":bob!u@h NICK robert");
    EXPECT_EQ(t.engine.current_nick, "myself");
}

// Replayed PART, JOIN and NICK lines come out only as raw_line: membership and the own nick stay,
// and the replayed JOIN sends no WHO.
TEST_F(ApplyInbound, ReplayedMembershipChangesNothingAndSendsNoWho) {
    t.server(":me JOIN #chan");
    t.discard();
    replay(":me!u@h PART #chan");
    replay(":me!u@h JOIN #old");
    replay(":me NICK past");
    EXPECT_EQ(t.sent(), Lines{});
    EXPECT_EQ(t.events(), (Lines{"raw_line :me!u@h PART #chan", "raw_line :me!u@h JOIN #old",
                                 "raw_line :me NICK past"}));
    EXPECT_TRUE(t.engine.model.channels.contains("#chan"));
    EXPECT_FALSE(t.engine.model.channels.contains("#old"));
    EXPECT_EQ(t.engine.current_nick, "me");
}

TEST_F(ApplyInbound, ReplayedMessagesAreStoredAsHistorical) {
    t.server(":me JOIN #chan");
    t.discard();
    replay("@time=2024-01-01T00:00:00.000Z :bob PRIVMSG #chan :old news");
    // The key is the time tag in milliseconds since the epoch followed by /0, and a historical
    // message leaves unread at 0.
    EXPECT_EQ(t.events(), (Lines{"model_changed message_added target=#chan key=1704067200000/0"}));
    const Channel& channel = t.engine.model.channels.at("#chan");
    EXPECT_TRUE(channel.log.messages.begin()->second.historical);
    EXPECT_EQ(channel.unread, 0u);
    // The same message live is not historical.
    t.server(":bob PRIVMSG #chan :new");
    EXPECT_FALSE(channel.log.messages.rbegin()->second.historical);
    EXPECT_EQ(channel.unread, 1u);
}

// After tick(10, 5000), an untagged message is keyed 5000/0, so it took the tick's wall clock; a
// later time tag then raises unix_ms to its own value.
TEST_F(ApplyInbound, ChatMessagesTakeAndRaiseTheWallClock) {
    t.server(":me JOIN #chan");
    t.tick(10, 5000);
    t.discard();
    t.server(":bob PRIVMSG #chan :a");
    EXPECT_EQ(t.events(), (Lines{"model_changed message_added target=#chan key=5000/0"}));
    t.server("@time=2024-01-01T00:00:00.000Z :bob PRIVMSG #chan :b");
    EXPECT_EQ(t.engine.unix_ms, 1704067200000u);
}

}  // namespace
}  // namespace tamber::engine
