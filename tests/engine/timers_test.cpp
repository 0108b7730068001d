#include <gtest/gtest.h>

#include <limits>

#include "harness.hpp"

namespace tamber::engine {
namespace {

using testing::Lines;
using testing::Transcript;

constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();

TEST(Saturation, AddAndMultiplyStopAtTheLargestValue) {
    EXPECT_EQ(saturating_add(1, 2), 3u);
    EXPECT_EQ(saturating_add(max_u64 - 29999, 30000), max_u64);
    EXPECT_EQ(saturating_add(max_u64, max_u64), max_u64);
    EXPECT_EQ(saturating_mul(2000, 8), 16000u);
    EXPECT_EQ(saturating_mul(max_u64 / 2 + 1, 2), max_u64);
    EXPECT_EQ(saturating_mul(0, max_u64), 0u);
}

TEST(Keepalive, PingsAfterSilenceThenReportsADeadLink) {
    Transcript t;
    EXPECT_EQ(t.engine.poll_timeout(), std::nullopt);
    t.connect();
    EXPECT_EQ(t.engine.poll_timeout(), 30000u);
    t.tick(29999);
    EXPECT_EQ(t.sent(), Lines{});
    t.tick(30000);
    EXPECT_EQ(t.sent(), Lines{"PING me"});
    EXPECT_EQ(t.engine.poll_timeout(), 40000u);
    t.tick(40000);
    EXPECT_EQ(t.events(), Lines{"link_dead"});
    EXPECT_EQ(t.engine.poll_timeout(), std::nullopt);
    t.tick(90000);
    EXPECT_EQ(t.sent(), Lines{});
    EXPECT_EQ(t.events(), Lines{});
}

TEST(Keepalive, AnyParsedLineCancelsThePongDeadlineAndRearms) {
    Transcript t;
    t.connect();
    t.tick(30000);
    t.tick(35000);
    t.server(":srv FROB");
    t.discard();
    EXPECT_FALSE(t.engine.timers.contains(timer::PongDeadline{}));
    EXPECT_EQ(t.engine.poll_timeout(), 65000u);
    t.bytes("\r\n");  // an empty line parses to nothing and re-arms nothing
    EXPECT_EQ(t.engine.poll_timeout(), 65000u);
}

TEST(Keepalive, AnEmptyNickPingsWithAnEmptyParameter) {
    Transcript t(testing::config_for(""));
    t.connect();
    t.tick(30000);
    EXPECT_EQ(t.sent(), Lines{"PING :"});
}

TEST(Keepalive, DeadlineSaturatesNearTheEndOfTheClock) {
    Transcript t;
    t.tick(max_u64 - 100);
    t.server("FROB");
    EXPECT_EQ(t.engine.poll_timeout(), max_u64);
}

TEST(Tick, TheWallClockNeverMovesBackTheMonotonicOneMay) {
    Transcript t;
    t.tick(5000, 1000);
    t.tick(4000, 500);
    EXPECT_EQ(t.engine.monotonic_ms, 4000u);
    EXPECT_EQ(t.engine.unix_ms, 1000u);
}

TEST(Tick, DueTimersFireByDeadlineThenKeyOrder) {
    Transcript t;
    t.engine.model.channel_entry("#b", "#b").typing = {"x"};
    t.engine.model.channel_entry("#a", "#a").typing = {"y", "z"};
    t.engine.timers[timer::Typing{"#b", "x"}] = 100;
    t.engine.timers[timer::Typing{"#a", "z"}] = 100;
    t.engine.timers[timer::Typing{"#a", "y"}] = 100;
    t.engine.timers[timer::Reconnect{}] = 100;
    t.engine.timers[timer::PongDeadline{}] = 50;
    t.tick(100);
    EXPECT_EQ(t.events(), (Lines{"link_dead", "reconnect_after after_ms=0",
                                 "typing_changed target=#a nick=y active=false",
                                 "typing_changed target=#a nick=z active=false",
                                 "typing_changed target=#b nick=x active=false"}));
    EXPECT_TRUE(t.engine.timers.empty());
}

// A channel and a conversation held by the model, as the own JOIN and a private message
// would have made them.
Transcript with_channel_and_conversation() {
    Transcript t;
    t.engine.model.channel_entry("#chan", "#Chan");
    t.engine.model.conversation_entry("bob", "Bob");
    return t;
}

TEST(Typing, ActiveMarksTheNickAndArmsItsExpiry) {
    Transcript t = with_channel_and_conversation();
    t.tick(1000);
    t.server("@+typing=active :Alice!u@h TAGMSG #Chan");
    EXPECT_EQ(t.events(), Lines{"typing_changed target=#Chan nick=Alice active=true"});
    EXPECT_EQ(t.engine.model.channels.at("#chan").typing, std::set<std::string>{"alice"});
    EXPECT_EQ(t.engine.timers.at(timer::Typing{"#chan", "alice"}), 7000u);

    t.tick(3000);
    t.server("@+typing=active :Alice!u@h TAGMSG #Chan");
    EXPECT_EQ(t.events(), Lines{});
    EXPECT_EQ(t.engine.timers.at(timer::Typing{"#chan", "alice"}), 9000u);

    t.tick(9000);
    EXPECT_EQ(t.events(), Lines{"typing_changed target=#chan nick=alice active=false"});
    EXPECT_TRUE(t.engine.model.channels.at("#chan").typing.empty());
}

TEST(Typing, PausedOrDoneClearsTheMarkAndCancelsTheExpiry) {
    Transcript t = with_channel_and_conversation();
    t.server("@+typing=active :alice TAGMSG #chan");
    t.server("@+typing=paused :alice TAGMSG #chan");
    t.server("@+typing=done :alice TAGMSG #chan");
    EXPECT_EQ(t.events(), (Lines{"typing_changed target=#chan nick=alice active=true",
                                 "typing_changed target=#chan nick=alice active=false"}));
    EXPECT_FALSE(t.engine.timers.contains(timer::Typing{"#chan", "alice"}));
}

TEST(Typing, APrivateNoticeMarksTheSendersConversation) {
    Transcript t = with_channel_and_conversation();
    t.server("@+typing=active :BOB!u@h TAGMSG me");
    EXPECT_EQ(t.events(), Lines{"typing_changed target=BOB nick=BOB active=true"});
    EXPECT_EQ(t.engine.model.conversations.at("bob").typing, std::set<std::string>{"bob"});
}

TEST(Typing, AnUnknownTargetQueuesNothingButStillArmsTheExpiry) {
    Transcript t;
    t.server("@+typing=active :alice TAGMSG #elsewhere");
    EXPECT_EQ(t.events(), Lines{});
    EXPECT_TRUE(t.engine.timers.contains(timer::Typing{"#elsewhere", "alice"}));
    t.tick(6000);
    EXPECT_EQ(t.events(), Lines{});
}

TEST(Typing, NeedsAValueASourceAndATarget) {
    Transcript t = with_channel_and_conversation();
    t.server("@+typing :alice TAGMSG #chan");
    t.server("@+typing=active TAGMSG #chan");
    t.server("@+typing=active :alice TAGMSG");
    // The first two are ordinary TAGMSG lines to a held channel, stored as messages.
    EXPECT_EQ(t.events(), (Lines{"model_changed message_added target=#chan key=0/0",
                                 "model_changed message_added target=#chan key=0/1",
                                 "raw_line @+typing=active :alice TAGMSG"}));
}

TEST(Typing, WinsOverAVoiceFrameOnTheSameLine) {
    Transcript t = with_channel_and_conversation();
    t.server("@+typing=active;+flintline/rtc={} :alice TAGMSG #chan");
    EXPECT_EQ(t.events(), Lines{"typing_changed target=#chan nick=alice active=true"});
    EXPECT_TRUE(t.engine.voice_rooms.empty());
}

TEST(Typing, ExpirySurvivesDisconnection) {
    Transcript t = with_channel_and_conversation();
    t.connect();
    t.server("@+typing=active :alice TAGMSG #chan");
    t.engine.handle_disconnected();
    t.discard();
    t.tick(6000);
    EXPECT_EQ(t.events(), (Lines{"reconnect_after after_ms=0",
                                 "typing_changed target=#chan nick=alice active=false"}));
}

}  // namespace
}  // namespace tamber::engine
