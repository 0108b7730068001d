/*
 * Tests the engine's timer table and the timers built on it: keepalive pings, the pong deadline,
 * typing expiry, and the order in which due entries fire. A harness Transcript drives an engine
 * through connect, server lines, raw bytes and tick(monotonic[, unix]). It records what was sent
 * and what the host was told, and sent() and events() return only what arrived since the previous
 * call. poll_timeout gives the earliest armed deadline as an absolute monotonic time, not a delay,
 * so after a ping at 30000 it reads 40000. Deadline sums clamp at the largest 64-bit value instead
 * of wrapping, and several tests push to that end of the clock.
 */
#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

#include "harness.hpp"

namespace tamber::engine {
namespace {

using testing::Lines;
using testing::Transcript;

constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();

// Sums and products that would pass 2^64 − 1 clamp to it. For example, max_u64 − 29999 + 30000 is
// one past the top, and 2^63 × 2 is exactly 2^64. A zero factor keeps the product at zero even
// against the maximum.
TEST(Saturation, AddAndMultiplyStopAtTheLargestValue) {
    EXPECT_EQ(saturating_add(1, 2), 3u);
    EXPECT_EQ(saturating_add(max_u64 - 29999, 30000), max_u64);
    EXPECT_EQ(saturating_add(max_u64, max_u64), max_u64);
    EXPECT_EQ(saturating_mul(2000, 8), 16000u);
    EXPECT_EQ(saturating_mul(max_u64 / 2 + 1, 2), max_u64);
    EXPECT_EQ(saturating_mul(0, max_u64), 0u);
}

// With no timer armed there is nothing to wait for, so poll_timeout is nullopt. Connecting before
// any tick arms the keepalive 30000 ms out, and one millisecond early nothing is sent. At 30000
// the ping goes out carrying the nick, "me" here, and a pong deadline 10000 ms later replaces the
// keepalive, giving 40000. When that passes unanswered the link is reported dead and nothing stays
// armed, so later ticks stay quiet.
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

// The ping at 30000 arms the pong deadline for 40000. A line parsed at 35000 cancels it and arms
// the next keepalive 30000 ms from then, giving 65000, even though that line is no PONG; discard()
// drops whatever the line produced.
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

// With an empty nick the single parameter is written as a trailing one, so the line keeps its ':'
// and the empty parameter still exists.
TEST(Keepalive, AnEmptyNickPingsWithAnEmptyParameter) {
    Transcript t(testing::config_for(""));
    t.connect();
    t.tick(30000);
    EXPECT_EQ(t.sent(), Lines{"PING :"});
}

// A server line at max_u64 − 100 arms the keepalive 30000 ms later, and no connect is needed for
// this. The sum passes the top and clamps to max_u64.
TEST(Keepalive, DeadlineSaturatesNearTheEndOfTheClock) {
    Transcript t;
    t.tick(max_u64 - 100);
    t.server("FROB");
    EXPECT_EQ(t.engine.poll_timeout(), max_u64);
}

// tick takes the monotonic time first, then the Unix time. Going from 5000/1000 to 4000/500, the
// monotonic value follows the call down to 4000, while the Unix value keeps the higher 1000.
TEST(Tick, TheWallClockNeverMovesBackTheMonotonicOneMay) {
    Transcript t;
    t.tick(5000, 1000);
    t.tick(4000, 500);
    EXPECT_EQ(t.engine.monotonic_ms, 4000u);
    EXPECT_EQ(t.engine.unix_ms, 1000u);
}

// The pong deadline at 50 fires before every entry at 100. Among the four due at 100, the
// Reconnect key comes ahead of the Typing keys, and Typing keys order by target and then nick,
// whatever order they were armed in. Every due entry is taken by the tick, so the table ends
// empty.
TEST(Tick, DueTimersFireByDeadlineThenKeyOrder) {
    Transcript t;
    t.engine.model.channel_entry("#b", "#b").typing = {"x"};
    t.engine.model.channel_entry("#a", "#a").typing = {"y", "z"};
    t.engine.timers.insert_or_assign(timer::Typing{"#b", "x"}, 100);
    t.engine.timers.insert_or_assign(timer::Typing{"#a", "z"}, 100);
    t.engine.timers.insert_or_assign(timer::Typing{"#a", "y"}, 100);
    t.engine.timers.insert_or_assign(timer::Reconnect{}, 100);
    t.engine.timers.insert_or_assign(timer::PongDeadline{}, 50);
    t.tick(100);
    EXPECT_EQ(t.events(), (Lines{"link_dead", "reconnect_after after_ms=0",
                                 "typing_changed target=#a nick=y active=false",
                                 "typing_changed target=#a nick=z active=false",
                                 "typing_changed target=#b nick=x active=false"}));
    EXPECT_TRUE(t.engine.timers.empty());
}

TEST(Tick, APongDeadlineArmedAtTheEndOfTheClockWaitsForTheNextTick) {
    // Every due entry is taken before any fires, so one armed while firing waits.
    Transcript t;
    t.tick(max_u64 - 100);
    t.connect();
    // The keepalive armed at max_u64 − 100 clamps to max_u64 and fires here. The pong deadline it
    // arms also clamps to max_u64, so it is already due, but it is not among what this tick took.
    t.tick(max_u64);
    EXPECT_EQ(t.sent(), Lines{"PING me"});
    EXPECT_EQ(t.events(), Lines{});
    EXPECT_EQ(t.engine.poll_timeout(), max_u64);
    // A second tick at the same time takes that waiting deadline and reports the dead link.
    t.tick(max_u64);
    EXPECT_EQ(t.events(), Lines{"link_dead"});
}

// With 500 and 300 armed the earliest is 300. Moving Reconnect to 900 leaves 500 as the earliest,
// and moving Typing to 1000 leaves 900. A deadline equal to the time passed to take_due counts as
// due, so 999 takes nothing and 1000 takes the entry.
TEST(TimerMap, ReArmingMovesTheDeadlineAndCancellingDropsIt) {
    TimerMap timers;
    timers.insert_or_assign(timer::Typing{"#a", "x"}, 500);
    timers.insert_or_assign(timer::Reconnect{}, 300);
    EXPECT_EQ(timers.earliest(), 300u);
    timers.insert_or_assign(timer::Reconnect{}, 900);
    EXPECT_EQ(timers.earliest(), 500u);
    timers.insert_or_assign(timer::Typing{"#a", "x"}, 1000);
    EXPECT_EQ(timers.earliest(), 900u);
    timers.erase(timer::Reconnect{});
    timers.erase(timer::PongDeadline{});  // not armed: nothing happens
    EXPECT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers.earliest(), 1000u);
    EXPECT_TRUE(timers.take_due(999).empty());
    const std::vector<DueTimer> due = timers.take_due(1000);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].deadline, 1000u);
    EXPECT_EQ(due[0].key, TimerKey(timer::Typing{"#a", "x"}));
    EXPECT_TRUE(timers.empty());
    EXPECT_EQ(timers.earliest(), std::nullopt);
}

// Each pass re-arms the same key, so only the last value remains. The last pass has i = 999, which
// is odd, giving 5000 − 999 = 4001, even though earlier passes set both lower and higher
// deadlines.
TEST(TimerMap, OneKeyReArmedManyTimesHoldsOneEntry) {
    TimerMap timers;
    for (std::uint64_t i = 0; i < 1000; ++i) {
        timers.insert_or_assign(timer::Keepalive{}, i % 2 ? 5000 - i : 5000 + i);
    }
    EXPECT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers.earliest(), 4001u);
    EXPECT_EQ(timers.take_due(max_u64).size(), 1u);
}

// take_due(30) returns what is due by 30 sorted by deadline and then key, not by insertion: Typing
// #b x went in first, yet it follows #a x at 20. Keepalive at 40 is not due and stays armed.
TEST(TimerMap, TakesOnlyTheDueEntriesByDeadlineThenKey) {
    TimerMap timers;
    timers.insert_or_assign(timer::Typing{"#b", "x"}, 20);
    timers.insert_or_assign(timer::Typing{"#a", "y"}, 30);
    timers.insert_or_assign(timer::Keepalive{}, 40);
    timers.insert_or_assign(timer::Typing{"#a", "x"}, 20);
    timers.insert_or_assign(timer::Reconnect{}, 10);
    std::vector<std::pair<std::uint64_t, TimerKey>> taken;
    for (DueTimer& entry : timers.take_due(30)) taken.emplace_back(entry.deadline, entry.key);
    EXPECT_EQ(taken,
              (std::vector<std::pair<std::uint64_t, TimerKey>>{{10, timer::Reconnect{}},
                                                               {20, timer::Typing{"#a", "x"}},
                                                               {20, timer::Typing{"#b", "x"}},
                                                               {30, timer::Typing{"#a", "y"}}}));
    EXPECT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers.deadline(timer::Keepalive{}), 40u);
}

// The copy must not share ordering state with the original. Erasing and re-arming in the original
// leaves the copy at 10, with both its entries due by 20. After assignment the copy mirrors the
// original's single entry at 50, and taking that entry from the original still leaves the copy's
// armed.
TEST(TimerMap, ACopyKeepsItsOwnIndex) {
    TimerMap original;
    original.insert_or_assign(timer::Reconnect{}, 10);
    original.insert_or_assign(timer::Typing{"#a", "x"}, 20);
    TimerMap copy = original;
    original.erase(timer::Reconnect{});
    original.insert_or_assign(timer::Typing{"#a", "x"}, 50);
    EXPECT_EQ(copy.earliest(), 10u);
    EXPECT_EQ(copy.take_due(20).size(), 2u);
    copy = original;
    EXPECT_EQ(copy.earliest(), 50u);
    EXPECT_EQ(original.take_due(50).size(), 1u);
    EXPECT_EQ(copy.deadline(timer::Typing{"#a", "x"}), 50u);
}

// A channel and a conversation held by the model, as the own JOIN and a private message
// would have made them.
Transcript with_channel_and_conversation() {
    Transcript t;
    t.engine.model.channel_entry("#chan", "#Chan");
    t.engine.model.conversation_entry("bob", "Bob");
    return t;
}

// Typing expiry is 6000 ms, so an active signal at 1000 gives a deadline of 7000. The event
// repeats the line's spelling, while the model and the timer use the folded "#chan" and "alice". A
// second active at 3000 emits nothing, since the nick is already marked, but it moves the deadline
// to 9000. The expiry event can only name what the timer key holds, so it uses the folded names.
TEST(Typing, ActiveMarksTheNickAndArmsItsExpiry) {
    Transcript t = with_channel_and_conversation();
    t.tick(1000);
    t.server("@+typing=active :Alice!u@h TAGMSG #Chan");
    EXPECT_EQ(t.events(), Lines{"typing_changed target=#Chan nick=Alice active=true"});
    EXPECT_EQ(t.engine.model.channels.at("#chan").typing, std::set<std::string>{"alice"});
    EXPECT_EQ(t.engine.timers.deadline(timer::Typing{"#chan", "alice"}), 7000u);

    t.tick(3000);
    t.server("@+typing=active :Alice!u@h TAGMSG #Chan");
    EXPECT_EQ(t.events(), Lines{});
    EXPECT_EQ(t.engine.timers.deadline(timer::Typing{"#chan", "alice"}), 9000u);

    t.tick(9000);
    EXPECT_EQ(t.events(), Lines{"typing_changed target=#chan nick=alice active=false"});
    EXPECT_TRUE(t.engine.model.channels.at("#chan").typing.empty());
}

// Paused clears the mark and reports the nick inactive. Done then finds nothing marked and reports
// nothing. Both cancel the expiry.
TEST(Typing, PausedOrDoneClearsTheMarkAndCancelsTheExpiry) {
    Transcript t = with_channel_and_conversation();
    t.server("@+typing=active :alice TAGMSG #chan");
    t.server("@+typing=paused :alice TAGMSG #chan");
    t.server("@+typing=done :alice TAGMSG #chan");
    EXPECT_EQ(t.events(), (Lines{"typing_changed target=#chan nick=alice active=true",
                                 "typing_changed target=#chan nick=alice active=false"}));
    EXPECT_FALSE(t.engine.timers.contains(timer::Typing{"#chan", "alice"}));
}

// A TAGMSG addressed to our own nick belongs to the sender's conversation. The event names the
// sender as spelled, BOB, and the model marks the folded "bob" under the "bob" conversation.
TEST(Typing, APrivateNoticeMarksTheSendersConversation) {
    Transcript t = with_channel_and_conversation();
    t.server("@+typing=active :BOB!u@h TAGMSG me");
    EXPECT_EQ(t.events(), Lines{"typing_changed target=BOB nick=BOB active=true"});
    EXPECT_EQ(t.engine.model.conversations.at("bob").typing, std::set<std::string>{"bob"});
}

// With no channel or conversation for the target, no event is queued. The timer is still armed
// under the line's target, and at 6000 it expires just as quietly.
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
    // Without a target the line cannot be placed, so it reaches the host as a raw line.
    t.server("@+typing=active :alice TAGMSG");
    // The first two are ordinary TAGMSG lines to a held channel, stored as messages.
    EXPECT_EQ(t.events(), (Lines{"model_changed message_added target=#chan key=0/0",
                                 "model_changed message_added target=#chan key=0/1",
                                 "raw_line @+typing=active :alice TAGMSG"}));
}

// When both tags are present, the typing tag is handled and the voice frame is ignored, so no
// voice room is made.
TEST(Typing, WinsOverAVoiceFrameOnTheSameLine) {
    Transcript t = with_channel_and_conversation();
    t.server("@+typing=active;+flintline/rtc={} :alice TAGMSG #chan");
    EXPECT_EQ(t.events(), Lines{"typing_changed target=#chan nick=alice active=true"});
    EXPECT_TRUE(t.engine.voice_rooms.empty());
}

// Disconnecting leaves typing expiries armed. At 6000 the Reconnect entry and the typing expiry
// fire in the same tick.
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
