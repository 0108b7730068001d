/*
 * Tests for the table that routes server commands and for several of its handlers. The first two
 * tests check the table itself: row names are sorted and unique, each row has a handler, and
 * lookup ignores ASCII case. The other tests feed server lines through a Transcript and compare
 * the lines the engine sent back and the events it queued for the host. A command with no row, or
 * a line its handler rejects, reaches the host unchanged as a raw_line event.
 */
#include "engine/dispatch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "harness.hpp"

namespace tamber::engine {
namespace {

using testing::Lines;
using testing::Transcript;

TEST(DispatchTable, IsSortedWithoutDuplicateRows) {
    const auto table = dispatch_table();
    std::set<std::string_view> seen;
    for (const DispatchRow& row : table) {
        // A set's insert reports false when the name is already present, so a second row with the
        // same command fails here and names it.
        EXPECT_TRUE(seen.insert(row.command).second) << "duplicate row " << row.command;
        EXPECT_NE(row.handle, nullptr) << row.command;
    }
    // The check sorts on the command field alone, using the default ordering for std::string_view.
    EXPECT_TRUE(std::ranges::is_sorted(table, {}, &DispatchRow::command));
}

TEST(DispatchTable, FindsCommandsWithoutRegardToAsciiCase) {
    // The assertion stops the test before the next line can dereference a null row.
    ASSERT_NE(find_dispatch_row("ping"), nullptr);
    EXPECT_EQ(find_dispatch_row("ping")->command, "PING");
    EXPECT_EQ(find_dispatch_row("Authenticate")->command, "AUTHENTICATE");
    // "PINGX" and "AUTHENTICATEX" check that a row whose name is only a prefix of the input does
    // not match. "PRIVMSG" has no row at all, and the empty name finds nothing.
    EXPECT_EQ(find_dispatch_row("PINGX"), nullptr);
    EXPECT_EQ(find_dispatch_row("PRIVMSG"), nullptr);
    EXPECT_EQ(find_dispatch_row("AUTHENTICATEX"), nullptr);
    EXPECT_EQ(find_dispatch_row(""), nullptr);
}

TEST(Ping, IsAnsweredWithItsLastParameter) {
    Transcript t;
    t.server("PING x y");
    t.server("PING");
    t.server("ping :a b");
    // "PING x y" answers with its last parameter, "y". A bare PING answers with an empty trailing
    // parameter written as ":". The lowercase "ping" is still dispatched.
    EXPECT_EQ(t.sent(), (Lines{"PONG y", "PONG :", "PONG :a b"}));
    EXPECT_EQ(t.events(), Lines{});
}

TEST(Pong, IsConsumed) {
    Transcript t;
    t.server(":srv PONG srv :me");
    EXPECT_EQ(t.sent(), Lines{});
    EXPECT_EQ(t.events(), Lines{});
}

TEST(Token, GenerateGivesAnAuthToken) {
    Transcript t;
    // Any parameters after the token are ignored. A lowercase subcommand, or fewer than three
    // arguments after GENERATE, ends as a raw line instead.
    t.server("TOKEN GENERATE s e t extra");
    t.server("TOKEN generate s e t");
    t.server("TOKEN GENERATE s e");
    EXPECT_EQ(t.events(), (Lines{"auth_token service=s endpoint=e token=t",
                                 "raw_line TOKEN generate s e t", "raw_line TOKEN GENERATE s e"}));
}

TEST(Isupport, EachTokenIsAppliedAndReported) {
    Transcript t;
    t.server(":srv 005 me CHANTYPES=# PREFIX=(ov)@+ :are supported");
    // "-CHANTYPES" removes the token and reports it with no value. WHOX has no "=" and is stored
    // with no value, as the last two asserts show.
    t.server(":srv 005 me -CHANTYPES WHOX :are supported");
    // The last parameter is the human-readable trailer, so a 005 line with only that trailer
    // reports nothing.
    t.server(":srv 005 me :are supported");
    t.server(":srv 005 me STATUSMSG=@ :is supported");
    EXPECT_EQ(t.events(), (Lines{"isupport_token token=CHANTYPES value=#",
                                 "isupport_token token=PREFIX value=(ov)@+",
                                 "isupport_token token=CHANTYPES value=(none)",
                                 "isupport_token token=WHOX value=(none)",
                                 "isupport_token token=STATUSMSG value=@"}));
    EXPECT_TRUE(t.engine.isupport.tokens.contains("WHOX"));
    EXPECT_FALSE(t.engine.isupport.tokens.contains("CHANTYPES"));
}

TEST(Isupport, AnAppendPastTheLongestValueQueuesNoEvent) {
    Transcript t;
    const std::string full(protocol::max_appended_isupport_value - 1, 'a');
    // K starts one short of the longest allowed appended value. "K+=b" brings it to exactly that
    // length and is reported. "K+=c" would pass it, so it queues no event and leaves K unchanged.
    // "L=1" is still handled after it.
    t.server(":srv 005 me K=" + full + " K+=b K+=c L=1 :are supported");
    EXPECT_EQ(t.events(), (Lines{"isupport_token token=K value=" + full,
                                 "isupport_token token=K value=" + full + "b",
                                 "isupport_token token=L value=1"}));
    EXPECT_EQ(t.engine.isupport.tokens.at("K"), full + "b");
}

TEST(StandardReplies, CarryCommandCodeContextAndText) {
    Transcript t;
    t.server("FAIL CHATHISTORY MESSAGE_ERROR T :the text");
    t.server("WARN REHASH CERTS_EXPIRED a b :soon");
    t.server("NOTE * CODE :just a note");
    // The command and code come first and the last parameter is the text. With only two parameters
    // after FAIL, "CODE" serves as both the code and the text. With a single parameter, as in
    // "NOTE single", the line falls back to raw_line.
    t.server("FAIL ACC CODE");
    t.server("NOTE single");
    EXPECT_EQ(t.events(),
              (Lines{"server_reply severity=fail command=CHATHISTORY code=MESSAGE_ERROR "
                     "context=[T] text=the text",
                     "server_reply severity=warn command=REHASH code=CERTS_EXPIRED "
                     "context=[a,b] text=soon",
                     "server_reply severity=note command=* code=CODE context=[] text=just a note",
                     "server_reply severity=fail command=ACC code=CODE context=[] text=CODE",
                     "raw_line NOTE single"}));
}

TEST(LoggedIn, NeedsMoreThanTwoParameters) {
    Transcript t;
    t.server(":srv 900 me me!u@h acct :You are now logged in");
    // This line carries only the nick and the mask, so it has no account parameter and queues
    // nothing.
    t.server(":srv 900 me me!u@h");
    EXPECT_EQ(t.events(), Lines{"logged_in account=acct"});
}

TEST(Dispatch, UnknownCommandsReachTheHostAsRawLines) {
    Transcript t;
    // The raw_line event keeps the whole input line, including its tags and source.
    t.server("@time=2024-01-01T00:00:00.000Z :a!b@c FROB x :y z");
    EXPECT_EQ(t.events(), Lines{"raw_line @time=2024-01-01T00:00:00.000Z :a!b@c FROB x :y z"});
}

}  // namespace
}  // namespace tamber::engine
