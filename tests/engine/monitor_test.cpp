/*
 * Tests MONITOR handling. join_in_chunks groups names into comma lists bounded by a count and a
 * byte limit. update_monitor sends lines sized by the server's MONITOR token and keeps
 * watched_nicks folded. Numerics 730 and 731 update monitor_online and raise presence events, and
 * the watch list is sent again after a welcome.
 */
#include "engine/monitor.hpp"

#include <gtest/gtest.h>

#include "harness.hpp"

namespace tamber::engine {
namespace {

using testing::Lines;
using testing::Transcript;

// Makes stem plus index names: nicks(3) gives "n0", "n1", "n2".
std::vector<std::string> nicks(std::size_t count, std::string_view stem = "n") {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back(std::string(stem) + std::to_string(i));
    return names;
}

// A count of 0 puts each name on its own chunk. Empty and repeated names are kept.
TEST(JoinInChunks, GroupsByCountThenByTheLineLimit) {
    EXPECT_EQ(join_in_chunks({}, 3), Lines{});
    EXPECT_EQ(join_in_chunks({"a", "b", "c", "d"}, 3), (Lines{"a,b,c", "d"}));
    EXPECT_EQ(join_in_chunks({"a", "", "a"}, 0), (Lines{"a", "", "a"}));
    EXPECT_EQ(join_in_chunks({"a", "b"}, 100), Lines{"a,b"});
    // "MONITOR + " is 10 bytes: 10 + "aa,bb" fits 15, a third name does not.
    EXPECT_EQ(join_in_chunks({"aa", "bb", "cc"}, 100, 15), (Lines{"aa,bb", "cc"}));
    // A space or a leading ':' costs the writer's ':'.
    EXPECT_EQ(join_in_chunks({"a ", "bb"}, 100, 15), (Lines{"a ", "bb"}));
    // A lone name over the limit is still sent alone rather than dropped.
    EXPECT_EQ(join_in_chunks({"toolong"}, 100, 12), Lines{"toolong"});
}

// With no token, a token without a value or a value that isn't a number, 100 names go on a line.
// MONITOR=0 sends one name a line.
TEST(Monitor, WatchingSendsChunksOfTheServersSize) {
    struct Case {
        std::string_view token;
        std::size_t names;
        std::size_t lines;
    };
    // 1000 names a line are still cut to the line limit: 250 such names need 3 lines.
    for (const Case c :
         {Case{"", 250, 3}, Case{"MONITOR=0", 250, 250}, Case{"MONITOR=1000", 100, 1},
          Case{"MONITOR=1000", 250, 3}, Case{"MONITOR", 250, 3}, Case{"MONITOR=x", 250, 3}}) {
        Transcript t;
        if (!c.token.empty()) t.server(":s 005 me " + std::string(c.token) + " :are supported");
        t.engine.update_monitor(nicks(c.names), true);
        const Lines sent = t.sent();
        EXPECT_EQ(sent.size(), c.lines) << c.token;
        EXPECT_EQ(t.engine.watched_nicks.size(), c.names);
        if (c.token.empty()) {
            // Names are sent in the order given, cut at every hundredth name.
            EXPECT_TRUE(sent[0].starts_with("MONITOR + n0,n1,"));
            EXPECT_TRUE(sent[1].starts_with("MONITOR + n100,"));
            EXPECT_TRUE(sent[2].ends_with(",n249"));
        }
    }
}

// Each name is over 40 bytes, so the byte limit cuts the lines. Counting commas plus one per line
// proves no name was lost in the split.
TEST(Monitor, LongNicksAreSplitToFitTheLineLimit) {
    Transcript t;
    t.engine.update_monitor(nicks(100, std::string(40, 'x')), true);
    std::size_t names = 0;
    for (const std::string& line : t.sent()) {
        EXPECT_LE(line.size(), monitor_line_limit) << line;
        names += std::count(line.begin(), line.end(), ',') + 1;
    }
    EXPECT_EQ(names, 100u);
}

// Folding applies only to the watched set: "Alice" and "alice" become one entry and "[x]" becomes
// "{x}". The line carries the names as given, duplicates included. An empty list sends nothing.
TEST(Monitor, NamesFoldOnceButAreSentAsGiven) {
    Transcript t;
    t.engine.update_monitor({"Alice", "alice", "[x]"}, true);
    EXPECT_EQ(t.sent(), Lines{"MONITOR + Alice,alice,[x]"});
    EXPECT_EQ(t.engine.watched_nicks, (std::set<std::string>{"alice", "{x}"}));
    t.engine.update_monitor({}, true);
    EXPECT_EQ(t.sent(), Lines{});
}

TEST(Monitor, RepliesReportPresenceAndUnwatchingForgetsBoth) {
    Transcript t;
    t.connect();
    // 730 carries nick!user@host items and empty items are skipped. Nicks the client never asked
    // for are added to the watched set too.
    t.server(":s 730 me :Bob!u@h,,carol");
    t.server(":s 731 me :dave");
    t.server(":s 730 me");
    EXPECT_EQ(t.events(), (Lines{"presence_changed nick=Bob online=true",
                                 "presence_changed nick=carol online=true",
                                 "presence_changed nick=dave online=false"}));
    EXPECT_EQ(t.engine.watched_nicks, (std::set<std::string>{"bob", "carol"}));
    EXPECT_EQ(t.engine.monitor_online, (std::set<std::string>{"bob", "carol"}));
    // 731 takes the nick out of the online set but keeps it watched.
    t.server(":s 731 me carol!u@h");
    EXPECT_EQ(t.engine.monitor_online, std::set<std::string>{"bob"});
    EXPECT_EQ(t.engine.watched_nicks.size(), 2u);
    // Unwatching sends the name as given and drops its folded form from both sets.
    t.engine.update_monitor({"BOB"}, false);
    EXPECT_EQ(t.sent(), Lines{"MONITOR - BOB"});
    EXPECT_TRUE(t.engine.monitor_online.empty());
    EXPECT_EQ(t.engine.watched_nicks, std::set<std::string>{"carol"});
    t.events();
    EXPECT_EQ(t.events(), Lines{});
}

// A disconnect empties the online set. After the welcome the whole list is sent folded and in set
// order, "a,b", rather than as first given.
TEST(Monitor, TheListIsSentAgainAfterTheWelcome) {
    Transcript t;
    t.engine.update_monitor({"b", "A"}, true);
    t.server(":s 730 me :b");
    t.engine.handle_disconnected();
    EXPECT_TRUE(t.engine.monitor_online.empty());
    t.connect();
    t.server(":s 001 me :Welcome");
    const Lines sent = t.sent();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "MONITOR + a,b"), sent.end());
}

}  // namespace
}  // namespace tamber::engine
