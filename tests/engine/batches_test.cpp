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

IrcMessage parsed(std::string_view line) {
    return *IrcMessage::parse(line);
}

std::vector<IrcMessage> parsed(std::initializer_list<std::string_view> lines) {
    std::vector<IrcMessage> messages;
    for (const std::string_view line : lines) messages.push_back(parsed(line));
    return messages;
}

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
    EXPECT_EQ(t.events(), Lines{"raw_line @batch=other :n!u@h PRIVMSG #a straight"});
    t.server(":srv BATCH -b");
    EXPECT_EQ(t.events(), (Lines{"raw_line @batch=b :n!u@h PRIVMSG #a one",
                                 "raw_line @batch=b :n!u@h PRIVMSG #a two"}));
    EXPECT_TRUE(t.engine.batches.open.empty());
}

TEST(Batches, IgnoreUnusableBatchLines) {
    Transcript t;
    t.server(
        {":srv BATCH", ":srv BATCH :", ":srv BATCH +b", ":srv BATCH *b x", ":srv BATCH -nope"});
    EXPECT_TRUE(t.engine.batches.open.empty());
    EXPECT_EQ(t.events(), Lines{});

    // A second opening of an open reference leaves the batch as it is.
    t.server({":srv BATCH +b first", "@batch=b :srv NOTE x", ":srv BATCH +b second"});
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

TEST(Batches, AtMost64AreOpen) {
    Transcript t;
    for (int i = 0; i < 65; ++i) t.server(":srv BATCH +b" + std::to_string(i) + " x");
    EXPECT_EQ(t.engine.batches.open.size(), 64u);
    EXPECT_FALSE(t.engine.batches.open.contains("b64"));
    t.server("@batch=b64 :srv NOTE x");
    EXPECT_EQ(t.events(), Lines{"raw_line @batch=b64 :srv NOTE x"});
}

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

TEST(Batches, DropADuplicateMsgid) {
    Transcript t;
    t.server({":srv BATCH +h chathistory #a", "@batch=h;msgid=m1 :n PRIVMSG #a one",
              "@batch=h;msgid=m1 :n PRIVMSG #a again", "@batch=h;msgid=m2 :n PRIVMSG #a two",
              ":srv BATCH -h"});
    EXPECT_EQ(t.events(), (Lines{"raw_line @batch=h;msgid=m1 :n PRIVMSG #a one",
                                 "raw_line @batch=h;msgid=m2 :n PRIVMSG #a two"}));
}

TEST(Batches, DisconnectionDropsOpenBatches) {
    Transcript t;
    t.server({":srv BATCH +h chathistory #a", "@batch=h :n PRIVMSG #a one"});
    t.engine.handle_disconnected();
    t.discard();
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
        stored.emplace_back(message.text, message.historical);
    }
    EXPECT_EQ(stored, (std::vector<std::pair<std::string, bool>>{
                          {"hi me", true}, {"one\ntwo", true}, {"live", false}}));
    EXPECT_EQ(channel.unread, 1u);
    EXPECT_EQ(channel.mentions, 0u);
}

TEST(Batches, MultilineBatchIsMergedBeforeReplay) {
    Transcript t;
    t.server({":srv BATCH +m draft/multiline #a", "@batch=m;msgid=x :n PRIVMSG #a hello",
              "@batch=m :n PRIVMSG #a world", "@batch=m;draft/multiline-concat :n PRIVMSG #a !",
              ":srv BATCH -m"});
    EXPECT_EQ(t.events(), Lines{"raw_line @batch=m;msgid=x :n PRIVMSG #a hello\nworld!"});
}

TEST(MergeMultiline, JoinsRunsOfOneCommandToOneTarget) {
    struct Case {
        const char* name;
        std::vector<IrcMessage> lines;
        Lines merged;
    };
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
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written(merge_multiline(c.lines)), c.merged);
    }
}

TEST(ReplaysAsHistory, FollowsOpenParents) {
    BatchStore store;
    store.open["h"] = Batch{"chathistory", {}, std::nullopt, {}, false};
    store.open["mid"] = Batch{"draft/multiline", {}, "h", {}, false};
    EXPECT_TRUE(replays_as_history(Batch{"chathistory", {}, std::nullopt, {}, false}, store));
    EXPECT_TRUE(replays_as_history(Batch{"x", {}, "mid", {}, false}, store));
    EXPECT_FALSE(replays_as_history(Batch{"x", {}, "gone", {}, false}, store));
    EXPECT_FALSE(replays_as_history(Batch{"ChatHistory", {}, std::nullopt, {}, false}, store));

    // Parents naming each other: the walk stops after one batch more than are open.
    BatchStore cycle;
    cycle.open["c"] = Batch{"x", {}, "d", {}, false};
    cycle.open["d"] = Batch{"x", {}, "c", {}, false};
    EXPECT_FALSE(replays_as_history(Batch{"x", {}, "c", {}, false}, cycle));
}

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
    t.events();
    t.server({"@label=l1 :srv BATCH +1 labeled-response", "@batch=1 :me!u@h JOIN #h",
              "@batch=1 :srv BATCH +2 chathistory #h",
              "@batch=2;time=2026-01-01T00:00:00.000Z;msgid=m1 :n!u@h PRIVMSG #h :old",
              "@batch=1 :srv BATCH -2"});
    EXPECT_EQ(t.events(), Lines{});
    t.server(":srv BATCH -1");
    const auto& log = t.engine.model.channels.at("#h").log;
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_TRUE(log.messages.begin()->second.historical);
    EXPECT_EQ(t.engine.model.channels.at("#h").unread, 0u);
}

}  // namespace
}  // namespace tamber::engine
