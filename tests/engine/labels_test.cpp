/*
 * Tests how the engine labels commands once labeled-response is enabled. Each executed command
 * takes the next `lN` label from `label_counter` and is recorded in `pending` with its verb and a
 * deadline 30000 ms after the last tick. A label is settled by a reply carrying it, by the end of
 * a batch opened with it, or by a tick at or past its deadline. Results are checked on the
 * engine's `pending`, `labeled_batches` and `label_deadlines` fields as well as on the
 * transcript's sent lines and events.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "harness.hpp"

namespace tamber::engine {
namespace {

using testing::Lines;
using testing::Transcript;

// An engine with labeled responses enabled (and own messages echoed by the server).
struct Labeled : ::testing::Test {
    Transcript t;
    void SetUp() override {
        // `operator[]` inserts a default entry, which is how these tests mark a capability enabled
        // without running negotiation.
        t.engine.caps.enabled["labeled-response"];
        t.engine.caps.enabled["echo-message"];
    }
};

TEST(LabelsOff, CommandsGoOutUnchanged) {
    Transcript t;
    t.execute(command::Join{"#a", std::nullopt});
    EXPECT_EQ(t.sent(), Lines{"JOIN #a"});
    EXPECT_EQ(t.engine.label_counter, 0u);
    EXPECT_TRUE(t.engine.pending.empty());
}

// The tick sets the clock to 1000, so each deadline is 1000 + 30000 = 31000. An existing label tag
// in the raw line is overwritten in place, while its other tags are kept.
TEST_F(Labeled, EachCommandTakesAFreshLabel) {
    t.tick(1000);
    t.execute(command::Join{"#a", std::nullopt});
    t.execute(command::SetTyping{"#a", TypingState::active});
    t.execute(command::SendRawLine{"@label=mine;+x=1 PRIVMSG #a hi"});
    EXPECT_EQ(t.sent(), (Lines{"@label=l1 JOIN #a", "@+typing=active;label=l2 TAGMSG #a",
                               "@label=l3;+x=1 PRIVMSG #a hi"}));
    EXPECT_EQ(t.engine.pending, (std::map<std::string, PendingCommand>{
                                    {"l1", {"JOIN", std::nullopt, 31000}},
                                    {"l2", {"TAGMSG", std::nullopt, 31000}},
                                    {"l3", {"PRIVMSG", std::nullopt, 31000}},
                                }));
}

TEST_F(Labeled, LinesTheEngineSendsItselfAreNotLabeled) {
    t.server("PING :x");
    EXPECT_EQ(t.sent(), Lines{"PONG x"});
    EXPECT_EQ(t.engine.label_counter, 0u);
}

TEST_F(Labeled, ADroppedCommandTakesNoLabel) {
    // The target contains a space, so nothing is sent and no label is used; the WHOIS therefore
    // still takes l1.
    t.execute(command::SendMessage{"#a b", "hi"});
    t.execute(command::Whois{"bob"});
    EXPECT_EQ(t.sent(), Lines{"@label=l1 WHOIS bob"});
    EXPECT_EQ(t.engine.pending.size(), 1u);
}

TEST_F(Labeled, AnAnswerSettlesItsLabelAndGoesOn) {
    t.execute(command::Whois{"bob"});
    t.execute(command::Whois{"carol"});
    t.server("@label=l1 :srv ACK");
    EXPECT_FALSE(t.engine.pending.contains("l1"));
    EXPECT_TRUE(t.engine.pending.contains("l2"));
    // Settling a label does not swallow the line; it still reaches the host as a raw_line event.
    EXPECT_EQ(t.events(), Lines{"raw_line @label=l1 :srv ACK"});

    // The last "label" tag decides, and one without value settles nothing.
    t.server("@label=l2;label :srv ACK");
    // l9 was never issued, so this line settles nothing.
    t.server("@label=l9 :srv ACK");
    EXPECT_TRUE(t.engine.pending.contains("l2"));
}

TEST_F(Labeled, ALabeledBatchSettlesAtItsEnd) {
    t.execute(command::Whois{"bob"});
    t.execute(command::Whois{"carol"});
    // Opening a batch with a label ties the batch id to it both ways, and lines inside the batch
    // leave the label pending until the batch's end line.
    t.server("@label=l2 :srv BATCH +x labeled-response");
    EXPECT_EQ(t.engine.pending.at("l2").batch, "x");
    EXPECT_EQ(t.engine.labeled_batches, (std::map<std::string, std::string>{{"x", "l2"}}));
    t.server("@batch=x :srv 311 me carol u h * :Carol");
    EXPECT_TRUE(t.engine.pending.contains("l2"));
    t.server(":srv BATCH -x");
    EXPECT_FALSE(t.engine.pending.contains("l2"));
    EXPECT_TRUE(t.engine.labeled_batches.empty());
    EXPECT_TRUE(t.engine.pending.contains("l1"));
}

TEST_F(Labeled, ALabeledAnswerInsideItsBatchSettlesBoth) {
    t.execute(command::Whois{"bob"});
    t.server("@label=l1 :srv BATCH +x labeled-response");
    t.server("@label=l1 :srv ACK");
    EXPECT_TRUE(t.engine.pending.empty());
    EXPECT_TRUE(t.engine.labeled_batches.empty());
}

TEST_F(Labeled, UnansweredCommandsTimeOutOnce) {
    t.tick(1000);
    t.execute(command::Whois{"bob"});
    // Started at 1000, the deadline is 31000: 30999 is too early, and 31000 fires because the
    // deadline is inclusive.
    t.tick(30999);
    EXPECT_EQ(t.events(), Lines{});
    t.tick(31000);
    EXPECT_EQ(t.events(), Lines{"command_timed_out command=WHOIS"});
    t.tick(90000);
    EXPECT_EQ(t.events(), Lines{});
    // A late answer is an ordinary line.
    t.server("@label=l1 :srv ACK");
    EXPECT_EQ(t.events(), Lines{"raw_line @label=l1 :srv ACK"});
}

// Each way of settling takes the label's deadline with it: nothing times out later, and the
// deadline index holds nothing that `pending` does not.
TEST_F(Labeled, SettledLabelsLeaveNoDeadlineBehind) {
    t.execute(command::Whois{"a"});  // l1: answered
    t.execute(command::Whois{"b"});  // l2: its batch ends
    t.execute(command::Whois{"c"});  // l3: answered inside its batch
    t.execute(command::Whois{"d"});  // l4: left to time out
    t.server("@label=l1 :srv ACK");
    t.server("@label=l2 :srv BATCH +x labeled-response");
    t.server(":srv BATCH -x");
    t.server("@label=l3 :srv BATCH +y labeled-response");
    t.server("@label=l3 :srv ACK");
    t.discard();
    EXPECT_EQ(t.engine.label_deadlines.size(), 1u);
    // No tick has run, so the clock is 0 and the deadline is 0 + 30000.
    EXPECT_EQ(t.engine.label_deadlines.deadline("l4"), 30000u);
    t.tick(30000);
    EXPECT_EQ(t.events(), Lines{"command_timed_out command=WHOIS"});
    EXPECT_TRUE(t.engine.label_deadlines.empty());
    EXPECT_TRUE(t.engine.pending.empty());
}

TEST_F(Labeled, PendingLabelsDoNotCountForPollTimeout) {
    t.execute(command::Whois{"bob"});
    // A pending label gives the host no wake-up time, so its timeout only fires when the host
    // ticks for some other reason.
    EXPECT_EQ(t.engine.poll_timeout(), std::nullopt);
}

TEST_F(Labeled, TimeoutsComeByDeadlineThenLabelBytes) {
    t.tick(10000);
    t.execute(command::SendRawLine{"FIRST"});  // l1, due at 40000
    t.tick(0);
    for (int i = 2; i <= 10; ++i) t.execute(command::SendRawLine{"CMD" + std::to_string(i)});
    // FIRST is due at 40000, and because the clock went back to 0, l2 to l10 are due at 30000.
    // Within one deadline labels compare by bytes, so "l10" sorts before "l2", and FIRST comes
    // last.
    t.tick(50000);
    EXPECT_EQ(t.events(),
              (Lines{"command_timed_out command=CMD10", "command_timed_out command=CMD2",
                     "command_timed_out command=CMD3", "command_timed_out command=CMD4",
                     "command_timed_out command=CMD5", "command_timed_out command=CMD6",
                     "command_timed_out command=CMD7", "command_timed_out command=CMD8",
                     "command_timed_out command=CMD9", "command_timed_out command=FIRST"}));
}

TEST_F(Labeled, ATimeoutForgetsItsBatch) {
    t.execute(command::Whois{"bob"});
    t.server("@label=l1 :srv BATCH +x labeled-response");
    t.tick(30000);
    // Expiring the label also drops the mapping from batch x to it.
    EXPECT_TRUE(t.engine.pending.empty());
    EXPECT_TRUE(t.engine.labeled_batches.empty());
}

TEST_F(Labeled, PendingLabelsSurviveADisconnection) {
    t.execute(command::Whois{"bob"});
    t.engine.handle_disconnected();
    EXPECT_TRUE(t.engine.pending.contains("l1"));
    t.discard();
    t.tick(30000);
    // Expired labels come after whatever the due timers queued.
    EXPECT_EQ(t.events().back(), "command_timed_out command=WHOIS");
    // The capability is marked again before the next command. The counter keeps counting across
    // the disconnection, so the next label is l2.
    t.engine.caps.enabled["labeled-response"];
    t.execute(command::Whois{"bob"});
    EXPECT_EQ(t.sent().back(), "@label=l2 WHOIS bob");
}

}  // namespace
}  // namespace tamber::engine
