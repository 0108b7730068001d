// The dispatch of `apply_message`: its table, the matching of command words, and replayed
// history, which never changes who is where.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "apply_fixture.hpp"

namespace tamber::engine {
namespace {

// The table must be strictly ascending, with unique command words, no lower-case letter and a
// handler in every row; the count of 35 pins its size.
TEST(DispatchTable, IsSortedWithOneRowPerUpperCaseCommand) {
    const auto table = inbound_handlers();
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_TRUE(seen.insert(table[i].command).second) << table[i].command;
        if (i > 0) {
            EXPECT_LT(table[i - 1].command, table[i].command);
        }
        for (const char c : table[i].command) {
            EXPECT_FALSE(c >= 'a' && c <= 'z');
        }
        EXPECT_NE(table[i].apply, nullptr);
    }
    EXPECT_EQ(table.size(), 35u);
}

using Dispatch = ApplyTest;

// Lines with no handler, including numerics of two or four digits next to a handled three-digit
// one and a word that only starts with JOIN, give no changes and leave channels and people
// unchanged.
TEST_F(Dispatch, UnknownCommandsChangeNothing) {
    join("#chan");
    const Model before = model;
    for (const char* line : {":srv 001 me :Welcome", ":srv 999 me x", ":bob JOINS #chan",
                             ":bob WALLOPS :hi", ":srv 31 me x", ":srv 3110 me x"}) {
        EXPECT_TRUE(apply(line).empty()) << line;
    }
    EXPECT_EQ(model.channels, before.channels);
    EXPECT_EQ(model.people, before.people);
}

TEST_F(Dispatch, CommandsMatchInAnyLetterCase) {
    // Mixed-case command words reach the same handlers as upper-case ones.
    EXPECT_EQ(apply(":me!u@h jOiN #chan"), (Changes{change::channel_joined{"#chan"}}));
    EXPECT_EQ(apply(":srv Topic #chan :t"), (Changes{change::channel_topic_changed{"#chan"}}));
}

// With historical set, every line that would change membership or a nick, whether for the own user
// or for others, gives no change; the private message before the loop gives a conversation to
// compare as well.
TEST_F(Dispatch, HistoryChangesNoMembership) {
    join_with("#chan", "bob carol");
    apply(":bob PRIVMSG me :hi");
    const Model before = model;
    for (const char* line : {":me PART #chan", ":op KICK #chan me", ":op KICK #chan bob",
                             ":bob PART #chan", ":bob QUIT :bye", ":bob NICK robert",
                             ":me NICK myself", ":me JOIN #old", ":dave JOIN #chan"}) {
        EXPECT_TRUE(apply(line, /*historical=*/true).empty()) << line;
    }
    EXPECT_EQ(model.me, before.me);
    EXPECT_EQ(model.channels, before.channels);
    EXPECT_EQ(model.conversations, before.conversations);
    EXPECT_EQ(model.people, before.people);
}

// Historical lines still set the topic and store messages, each giving exactly one change, and the
// stored message is marked historical.
TEST_F(Dispatch, HistoryStillStoresMessagesAndOtherState) {
    join("#chan");
    EXPECT_EQ(apply(":op TOPIC #chan :old topic", true).size(), 1u);
    EXPECT_EQ(apply(":bob PRIVMSG #chan :old", true).size(), 1u);
    EXPECT_TRUE(channel("#chan").log.messages.begin()->second.historical);
    EXPECT_EQ(channel("#chan").topic, "old topic");
}

}  // namespace
}  // namespace tamber::engine
