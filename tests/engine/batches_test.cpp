/*
 * Tests the engine's batch store: lines tagged with an open batch reference are held until its
 * BATCH - line and are then replayed through the engine as raw lines or model changes. The tests
 * drive a Transcript with server lines and inspect the engine's batches field (open batches, held
 * count, limits) directly, along with the free functions merge_multiline and replays_as_history. A
 * nested batch that closes hands its lines into its open parent in place. Chathistory, and
 * whatever is nested in it while it is open, is stored as historical. Limits apply per batch (1024
 * own lines, 64 open) and to the whole store.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/batches.hpp"
#include "harness.hpp"

namespace tamber::engine {
namespace {

using protocol::IrcMessage;
using testing::Lines;
using testing::Transcript;

// The parse result is dereferenced, so every line given here must parse.
IrcMessage parsed(std::string_view line) {
    return *IrcMessage::parse(line);
}

std::vector<IrcMessage> parsed(std::initializer_list<std::string_view> lines) {
    std::vector<IrcMessage> messages;
    for (const std::string_view line : lines) messages.push_back(parsed(line));
    return messages;
}

// Each merged message is serialised with fmt so that merges compare as text.
Lines written(const std::vector<IrcMessage>& messages) {
    Lines lines;
    for (const IrcMessage& message : messages) {
        lines.emplace_back();
        message.fmt(lines.back());
    }
    return lines;
}

TEST(Batches, HoldLinesUntilTheBatchCloses) {
    Transcript t;
    t.server({":srv BATCH +b example.com/custom", "@batch=b :n!u@h PRIVMSG #a one",
              "@batch=b :n!u@h PRIVMSG #a two", "@batch=other :n!u@h PRIVMSG #a straight"});
    // A line naming an unknown reference passes straight through; the held lines come out only
    // when b closes, in arrival order, and b is removed.
    EXPECT_EQ(t.events(), Lines{"raw_line @batch=other :n!u@h PRIVMSG #a straight"});
    t.server(":srv BATCH -b");
    EXPECT_EQ(t.events(), (Lines{"raw_line @batch=b :n!u@h PRIVMSG #a one",
                                 "raw_line @batch=b :n!u@h PRIVMSG #a two"}));
    EXPECT_TRUE(t.engine.batches.open.empty());
}

// No reference, an empty one, + without a kind, an unknown sign, or closing a reference never
// opened: none of these opens anything or emits anything.
TEST(Batches, IgnoreUnusableBatchLines) {
    Transcript t;
    t.server(
        {":srv BATCH", ":srv BATCH :", ":srv BATCH +b", ":srv BATCH *b x", ":srv BATCH -nope"});
    EXPECT_TRUE(t.engine.batches.open.empty());
    EXPECT_EQ(t.events(), Lines{});

    // A second opening of an open reference leaves the batch as it is.
    t.server({":srv BATCH +b first", "@batch=b :srv NOTE x", ":srv BATCH +b second"});
    // The first kind stays, and the line held before the repeated opening is kept.
    EXPECT_EQ(t.engine.batches.open.at("b").kind, "first");
    EXPECT_EQ(t.engine.batches.open.at("b").messages.size(), 1u);
}

TEST(Batches, RecordTheParentFromTheOpeningLinesOwnTag) {
    Transcript t;
    t.server(
        {":srv BATCH +outer chathistory #a", "@batch=outer :srv BATCH +inner draft/multiline #a"});
    EXPECT_EQ(t.engine.batches.open.at("inner").parent, "outer");
    EXPECT_EQ(t.engine.batches.open.at("outer").parent, std::nullopt);
}

// The 65th opening (b64) is refused, so a line tagged b64 is not held but passed on at once.
TEST(Batches, AtMost64AreOpen) {
    Transcript t;
    for (int i = 0; i < 65; ++i) t.server(":srv BATCH +b" + std::to_string(i) + " x");
    EXPECT_EQ(t.engine.batches.open.size(), 64u);
    EXPECT_FALSE(t.engine.batches.open.contains("b64"));
    t.server("@batch=b64 :srv NOTE x");
    EXPECT_EQ(t.events(), Lines{"raw_line @batch=b64 :srv NOTE x"});
}

// Of 1030 lines only the first 1024 are kept and overflow is set; closing replays exactly those,
// the last being 1023.
TEST(Batches, ReplayTheFirst1024Messages) {
    Transcript t;
    t.server(":srv BATCH +h chathistory #a");
    for (int i = 0; i < 1030; ++i) t.server("@batch=h :n PRIVMSG #a :" + std::to_string(i));
    EXPECT_EQ(t.engine.batches.open.at("h").messages.size(), 1024u);
    EXPECT_TRUE(t.engine.batches.open.at("h").overflow);
    t.server(":srv BATCH -h");
    const Lines events = t.events();
    ASSERT_EQ(events.size(), 1024u);
    EXPECT_EQ(events.back(), "raw_line @batch=h :n PRIVMSG #a 1023");
}

// A second line with an msgid already seen in the batch is dropped, while the first is kept.
TEST(Batches, DropADuplicateMsgid) {
    Transcript t;
    t.server({":srv BATCH +h chathistory #a", "@batch=h;msgid=m1 :n PRIVMSG #a one",
              "@batch=h;msgid=m1 :n PRIVMSG #a again", "@batch=h;msgid=m2 :n PRIVMSG #a two",
              ":srv BATCH -h"});
    EXPECT_EQ(t.events(), (Lines{"raw_line @batch=h;msgid=m1 :n PRIVMSG #a one",
                                 "raw_line @batch=h;msgid=m2 :n PRIVMSG #a two"}));
}

// Disconnecting empties the store, so held drops to 0 and a later close of the dropped reference
// emits nothing.
TEST(Batches, DisconnectionDropsOpenBatches) {
    Transcript t;
    t.server({":srv BATCH +h chathistory #a", "@batch=h :n PRIVMSG #a one"});
    t.engine.handle_disconnected();
    t.discard();
    EXPECT_EQ(t.engine.batches.held, 0u);
    t.server(":srv BATCH -h");
    EXPECT_EQ(t.events(), Lines{});
}

TEST(Batches, ChatHistoryIsStoredAsHistory) {
    Transcript t;
    t.server(":me!u@h JOIN #a");
    t.discard();
    t.server({":srv BATCH +h chathistory #a", "@batch=h;msgid=m1 :bob!u@h PRIVMSG #a :hi me",
              "@batch=h :srv BATCH +m draft/multiline #a",
              "@batch=m;msgid=m2 :bob!u@h PRIVMSG #a one", "@batch=m :bob!u@h PRIVMSG #a two",
              ":srv BATCH -m", ":srv BATCH -h", ":bob!u@h PRIVMSG #a live"});
    // The inner batch joins the open outer one in its place, so arrival order holds.
    const Channel& channel = t.engine.model.channels.at("#a");
    std::vector<std::pair<std::string, bool>> stored;
    for (const auto& [key, message] : channel.log.messages) {
        stored.emplace_back(message.text(), message.historical);
    }
    EXPECT_EQ(stored, (std::vector<std::pair<std::string, bool>>{
                          {"hi me", true}, {"one\ntwo", true}, {"live", false}}));
    // Only the live line raises unread, and the history line addressing me raises no mention.
    EXPECT_EQ(channel.unread, 1u);
    EXPECT_EQ(channel.mentions, 0u);
}

TEST(Batches, MultilineBatchIsMergedBeforeReplay) {
    Transcript t;
    t.server({":srv BATCH +m draft/multiline #a", "@batch=m;msgid=x :n PRIVMSG #a hello",
              "@batch=m :n PRIVMSG #a world", "@batch=m;draft/multiline-concat :n PRIVMSG #a !",
              ":srv BATCH -m"});
    // Three lines become one: a line feed goes before "world", nothing goes before "!" because of
    // the concat tag, and the first line's msgid and batch tags stay.
    EXPECT_EQ(t.events(), Lines{"raw_line @batch=m;msgid=x :n PRIVMSG #a hello\nworld!"});
}

TEST(MergeMultiline, JoinsRunsOfOneCommandToOneTarget) {
    struct Case {
        const char* name;
        std::vector<IrcMessage> lines;
        Lines merged;
    };
    // Runs merge on command (in any case, so NOTICE and notice join) and target, keeping the first
    // line's prefix and tags; TAGMSG lines stay apart, and a run whose first line has no text
    // absorbs the rest without adding their text.
    const std::vector<Case> cases = {
        {"line feed between texts",
         parsed({":n PRIVMSG #a hello", ":n PRIVMSG #a world"}),
         {":n PRIVMSG #a hello\nworld"}},
        {"concat tag joins directly",
         parsed({":n PRIVMSG #a hello", "@draft/multiline-concat=x :n PRIVMSG #a world"}),
         {":n PRIVMSG #a helloworld"}},
        {"first line gives the tags",
         parsed({"@time=t1 :n NOTICE #a a", "@time=t2 :m notice #a b"}),
         {"@time=t1 :n NOTICE #a a\nb"}},
        {"another command starts a new message",
         parsed({":n PRIVMSG #a a", ":n NOTICE #a b"}),
         {":n PRIVMSG #a a", ":n NOTICE #a b"}},
        {"another target starts a new message",
         parsed({":n PRIVMSG #a a", ":n PRIVMSG #b b"}),
         {":n PRIVMSG #a a", ":n PRIVMSG #b b"}},
        {"other commands stay apart",
         parsed({":n TAGMSG #a", ":n TAGMSG #a"}),
         {":n TAGMSG #a", ":n TAGMSG #a"}},
        {"a line without text adds a line feed",
         parsed({":n PRIVMSG #a a", ":n PRIVMSG #a"}),
         {":n PRIVMSG #a a\n"}},
        {"a message without text takes nothing",
         parsed({":n PRIVMSG #a", ":n PRIVMSG #a b"}),
         {":n PRIVMSG #a"}},
        {"no parameters on either side merge",
         parsed({":n PRIVMSG", ":n PRIVMSG"}),
         {":n PRIVMSG"}},
        {"parameters on one side only",
         parsed({":n PRIVMSG", ":n PRIVMSG #a b"}),
         {":n PRIVMSG", ":n PRIVMSG #a b"}},
    };
    for (const Case& c : cases) {
        // Names the failing case in the assertion output.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written(merge_multiline(c.lines)), c.merged);
    }
}

// Kind chathistory matches only in exact case, and a parent that is not open ends the walk with
// false.
TEST(ReplaysAsHistory, FollowsOpenParents) {
    BatchStore store;
    store.open["h"] = Batch{"chathistory", {}, std::nullopt, {}, false};
    store.open["mid"] = Batch{"draft/multiline", {}, "h", {}, false};
    EXPECT_TRUE(replays_as_history(Batch{"chathistory", {}, std::nullopt, {}, false}, store));
    // Here the walk goes from the parent mid to its open parent h.
    EXPECT_TRUE(replays_as_history(Batch{"x", {}, "mid", {}, false}, store));
    EXPECT_FALSE(replays_as_history(Batch{"x", {}, "gone", {}, false}, store));
    EXPECT_FALSE(replays_as_history(Batch{"ChatHistory", {}, std::nullopt, {}, false}, store));

    // Parents naming each other: the walk stops after one batch more than are open.
    BatchStore cycle;
    cycle.open["c"] = Batch{"x", {}, "d", {}, false};
    cycle.open["d"] = Batch{"x", {}, "c", {}, false};
    // c and d point at each other, so the chain never reaches chathistory, and the bound on the
    // walk keeps it from looping.
    EXPECT_FALSE(replays_as_history(Batch{"x", {}, "c", {}, false}, cycle));
}

// m counts as history only through h; once h closes, m's parent is no longer open.
TEST(Batches, ANestedBatchIsHistoryOnlyWhileItsParentIsOpen) {
    Transcript t;
    t.server({":srv BATCH +h chathistory #a", "@batch=h :srv BATCH +m draft/multiline #a",
              "@batch=m :n PRIVMSG #a one"});
    EXPECT_TRUE(replays_as_history(t.engine.batches.open.at("m"), t.engine.batches));
    t.server(":srv BATCH -h");
    EXPECT_FALSE(replays_as_history(t.engine.batches.open.at("m"), t.engine.batches));
}

}  // namespace
}  // namespace tamber::engine

namespace tamber::engine {
namespace {

// A server answers a labeled JOIN with one batch that holds the JOIN and, nested, the
// channel's history: the history must reach the model after the JOIN, as history.
TEST(Batches, ANestedBatchJoinsItsOpenParentInPlace) {
    Transcript t;
    t.server(":srv 001 me :Welcome");
    // Drains the events from registration so that the later check sees only the batch's output.
    t.events();
    t.server({"@label=l1 :srv BATCH +1 labeled-response", "@batch=1 :me!u@h JOIN #h",
              "@batch=1 :srv BATCH +2 chathistory #h",
              "@batch=2;time=2026-01-01T00:00:00.000Z;msgid=m1 :n!u@h PRIVMSG #h :old",
              "@batch=1 :srv BATCH -2"});
    // Batch 2 closed into batch 1, so nothing is emitted until the outer labeled-response batch
    // closes.
    EXPECT_EQ(t.events(), Lines{});
    t.server(":srv BATCH -1");
    const auto& log = t.engine.model.channels.at("#h").log;
    ASSERT_EQ(log.messages.size(), 1u);
    // On replay the JOIN creates #h first, so the old line is stored there as historical and
    // leaves unread at 0.
    EXPECT_TRUE(log.messages.begin()->second.historical);
    EXPECT_EQ(t.engine.model.channels.at("#h").unread, 0u);
}

}  // namespace
}  // namespace tamber::engine

namespace tamber::engine {
namespace {

// The texts of #c's log in key order, each with its history flag.
std::vector<std::pair<std::string, bool>> stored_in(const Transcript& t, const char* channel) {
    std::vector<std::pair<std::string, bool>> stored;
    for (const auto& [key, message] : t.engine.model.channels.at(channel).log.messages) {
        stored.emplace_back(message.text(), message.historical);
    }
    return stored;
}

// Two history batches of 1000 lines each close into one open batch: their lines are the
// enclosing batch's only through nesting, so its own limit of 1024 leaves them all.
TEST(Batches, LinesHandedOverStayOutsideTheEnclosingBatchsOwnLimit) {
    Transcript t;
    t.server(":me!u@h JOIN #c");
    t.discard();
    t.server(":srv BATCH +P outer");
    std::vector<std::pair<std::string, bool>> expected;
    for (const char* child : {"A", "B"}) {
        t.server("@batch=P :srv BATCH +X chathistory #c");
        for (int i = 0; i < 1000; ++i) {
            const std::string id = child + std::to_string(i);
            t.server("@batch=X;msgid=" + id + " :a!a@h PRIVMSG #c :" + id);
            expected.emplace_back(id, true);
        }
        t.server(":srv BATCH -X");
    }
    const Batch& outer = t.engine.batches.open.at("P");
    // P holds all 2000 handed-over lines, yet own_messages stays 0 and overflow stays unset.
    EXPECT_EQ(outer.messages.size(), 2000u);
    EXPECT_EQ(outer.own_messages, 0u);
    EXPECT_FALSE(outer.overflow);
    // Its own lines still have room for 1024.
    for (int i = 0; i < 1030; ++i) t.server("@batch=P :n PRIVMSG #z " + std::to_string(i));
    EXPECT_EQ(t.engine.batches.held, 3024u);
    t.server(":srv BATCH -P");
    EXPECT_EQ(stored_in(t, "#c"), expected);
    // The #c lines give model_changed events and the #z lines, with no such channel, give raw_line
    // events: 3024 in all.
    EXPECT_EQ(t.events().size(), 2000u + 1024u);
    EXPECT_EQ(t.engine.batches.held, 0u);
}

// The store holds at most as many lines as its open batches could hold of their own
// (here 3 batches of 4). A line past that is refused like one past a batch's own limit:
// silently, and the batch it names overflows, so later lines of it are dropped too.
TEST(Batches, TheWholeStoreHoldsAtMostItsOpenBatchesWorth) {
    Transcript t;
    t.engine.batches.max_messages = 4;
    t.engine.batches.max_open = 3;
    t.server({":srv BATCH +P outer", "@batch=P :n PRIVMSG #z p0"});
    for (const char* child : {"a", "b"}) {
        t.server(std::string("@batch=P :srv BATCH +") + child + " x");
        for (int i = 0; i < 4; ++i) {
            t.server(std::string("@batch=") + child + " :n PRIVMSG #z " + child +
                     std::to_string(i));
        }
        t.server(std::string(":srv BATCH -") + child);
    }
    t.server({"@batch=P :n PRIVMSG #z p1", "@batch=P :n PRIVMSG #z p2"});
    // p0, a0 to a3, b0 to b3, p1 and p2 make 11 held lines, all in P once a and b have closed.
    EXPECT_EQ(t.engine.batches.held, 11u);
    t.server({":srv BATCH +Q x", "@batch=Q :n PRIVMSG #z q0", "@batch=Q :n PRIVMSG #z q1",
              "@batch=P :n PRIVMSG #z p3"});
    // The cap is 3 × 4 = 12, so q0 fills it, while q1 and p3 are refused and mark Q and P as
    // overflowed.
    EXPECT_EQ(t.engine.batches.held, 12u);
    EXPECT_TRUE(t.engine.batches.open.at("Q").overflow);
    EXPECT_TRUE(t.engine.batches.open.at("P").overflow);
    t.server(":srv BATCH -Q");
    EXPECT_EQ(t.events(), Lines{"raw_line @batch=Q :n PRIVMSG #z q0"});
    // Closing Q freed room, but the overflowed P keeps only its unbroken first lines.
    t.server({"@batch=P :n PRIVMSG #z p4", ":srv BATCH -P"});
    // P replays its 11 lines in arrival order, with the a and b lines where those batches closed;
    // p4 was dropped because P had overflowed.
    EXPECT_EQ(t.events(),
              (Lines{"raw_line @batch=P :n PRIVMSG #z p0", "raw_line @batch=a :n PRIVMSG #z a0",
                     "raw_line @batch=a :n PRIVMSG #z a1", "raw_line @batch=a :n PRIVMSG #z a2",
                     "raw_line @batch=a :n PRIVMSG #z a3", "raw_line @batch=b :n PRIVMSG #z b0",
                     "raw_line @batch=b :n PRIVMSG #z b1", "raw_line @batch=b :n PRIVMSG #z b2",
                     "raw_line @batch=b :n PRIVMSG #z b3", "raw_line @batch=P :n PRIVMSG #z p1",
                     "raw_line @batch=P :n PRIVMSG #z p2"}));
    EXPECT_EQ(t.engine.batches.held, 0u);
    // Once the store is empty, a fresh batch holds and replays as usual.
    t.server({":srv BATCH +R x", "@batch=R :n PRIVMSG #z r", ":srv BATCH -R"});
    EXPECT_EQ(t.events(), Lines{"raw_line @batch=R :n PRIVMSG #z r"});
}

// History handed into a multi-line batch keeps its flag through the merge, whose runs
// shift the lines; a merged message takes the flag of its first line.
TEST(Batches, HistoryNestedInAMultilineBatchStaysHistory) {
    Transcript t;
    t.server(":me!u@h JOIN #c");
    t.discard();
    t.server({":srv BATCH +M draft/multiline #c", "@batch=M :srv BATCH +H chathistory #c",
              "@batch=H;msgid=z :a!a@h PRIVMSG #c :hist", ":srv BATCH -H", ":srv BATCH -M"});
    // H, closed inside M, hands its line in with the history flag, and M's merge keeps it.
    EXPECT_EQ(stored_in(t, "#c"), (std::vector<std::pair<std::string, bool>>{{"hist", true}}));

    t.server({":srv BATCH +M draft/multiline #c", "@batch=M;msgid=m1 :a!a@h PRIVMSG #c :one",
              "@batch=M :a!a@h PRIVMSG #c :two", "@batch=M :srv BATCH +H chathistory #c",
              "@batch=H;msgid=y :a!a@h NOTICE #c :old", "@batch=H :a!a@h NOTICE #c :older",
              ":srv BATCH -H", "@batch=M;msgid=m2 :a!a@h PRIVMSG #c :three",
              "@batch=M :a!a@h PRIVMSG #c :four", ":srv BATCH -M"});
    // The handed-over lines break M's runs, so one/two, old/older and three/four become three
    // messages in arrival order, the middle one historical.
    EXPECT_EQ(
        stored_in(t, "#c"),
        (std::vector<std::pair<std::string, bool>>{
            {"hist", true}, {"one\ntwo", false}, {"old\nolder", true}, {"three\nfour", false}}));
}

}  // namespace
}  // namespace tamber::engine
