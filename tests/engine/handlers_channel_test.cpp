// Channel and user state: JOIN, PART, KICK, QUIT, NICK, TOPIC and 332, ACCOUNT, AWAY,
// RENAME, REDACT, MARKREAD and the METADATA family applied to the model.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "apply_fixture.hpp"

namespace tamber::engine {
namespace {

using ChannelState = ApplyTest;

// An own JOIN is recognised with the own nick compared without case (":ME" too). The channel is
// keyed in lower case as "#new" but keeps the spelling of its first JOIN, "#New", as its name. A
// repeated JOIN still reports channel_joined with the line's own spelling, yet leaves the name and
// topic as they were. A JOIN with no channel parameter yields no change.
TEST_F(ChannelState, OwnJoinMakesTheChannelWithoutMembers) {
    EXPECT_EQ(apply(":me!u@h JOIN #New"), (Changes{change::channel_joined{"#New"}}));
    ASSERT_TRUE(model.channels.contains("#new"));
    EXPECT_EQ(channel("#new").name, "#New");
    EXPECT_TRUE(channel("#new").members.empty());
    channel("#new").topic = "kept";
    EXPECT_EQ(apply(":ME JOIN #new"), (Changes{change::channel_joined{"#new"}}));
    EXPECT_EQ(channel("#new").topic, "kept");
    EXPECT_EQ(channel("#new").name, "#New");
    EXPECT_TRUE(apply(":me JOIN").empty());
}

// The extended-join fields give the new person an account. The member gets no prefixes, and the
// person keeps the line's nick spelling "Bob" under the key "bob".
TEST_F(ChannelState, JoinOfAnotherUserAddsMemberAndPerson) {
    join("#chan");
    EXPECT_EQ(apply(":Bob!u@h JOIN #chan acc :Real Name"),
              (Changes{change::channel_members_changed{"#chan"}}));
    EXPECT_EQ(channel("#chan").members.at("bob").prefixes, "");
    EXPECT_EQ(model.people.at("bob").nick, "Bob");
    EXPECT_EQ(model.people.at("bob").account, "acc");
    apply(":bob PART #chan");
    join("#chan");
    apply(":bob JOIN #chan acc");
    apply(":bob JOIN #other * :x");  // not held: no change, and "*" would keep the account
    // In a held channel, "*" as the account field does not clear the account already known: it
    // stays "acc".
    apply(":bob JOIN #chan *");
    EXPECT_EQ(model.people.at("bob").account, "acc");
    EXPECT_EQ(model.people.at("bob").nick, "bob");
}

// A JOIN from someone already listed does not reset them, so the "@" status given by the names
// list survives.
TEST_F(ChannelState, JoinKeepsTheStatusOfAMemberAlreadyThere) {
    join_with("#chan", "@bob");
    apply(":bob JOIN #chan");
    EXPECT_EQ(channel("#chan").members.at("bob").prefixes, "@");
}

// Without a held channel there is nothing to add the member to, so no person entry is made either.
TEST_F(ChannelState, JoinOfAChannelNotHeldMakesNoPerson) {
    EXPECT_TRUE(apply(":bob JOIN #chan").empty());
    EXPECT_TRUE(model.people.empty());
}

// The own PART reports the line's spelling "#Chan" although the key is "#chan". It reports
// channel_parted even for a channel never held.
TEST_F(ChannelState, OwnPartRemovesTheChannelAndKeepsPeople) {
    join_with("#chan", "bob");
    EXPECT_EQ(apply(":me PART #Chan :bye"), (Changes{change::channel_parted{"#Chan"}}));
    EXPECT_TRUE(model.channels.empty());
    EXPECT_TRUE(model.people.contains("bob"));  // no pruning after the own PART
    EXPECT_EQ(apply(":me PART #never"), (Changes{change::channel_parted{"#never"}}));
}

// Another user's PART removes the member and prunes the person once no held channel lists them. A
// PART naming a channel not held still reports channel_members_changed for it.
TEST_F(ChannelState, PartOfAnotherUserRemovesAndPrunes) {
    join_with("#chan", "bob carol");
    join_with("#other", "carol");
    EXPECT_EQ(apply(":bob PART #chan"), (Changes{change::channel_members_changed{"#chan"}}));
    EXPECT_FALSE(channel("#chan").members.contains("bob"));
    EXPECT_FALSE(model.people.contains("bob"));
    apply(":carol PART #chan");
    EXPECT_TRUE(model.people.contains("carol"));  // still in #other
    EXPECT_EQ(apply(":carol PART #nowhere"),
              (Changes{change::channel_members_changed{"#nowhere"}}));
}

// The KICK target "me" matches the own nick "Me" without case and is taken as our own leave. A
// KICK with no target yields nothing.
TEST_F(ChannelState, KickOfTheOwnNickRemovesTheChannel) {
    model.me.nick = "Me";
    join("#chan");
    EXPECT_EQ(apply(":op KICK #chan me :out"), (Changes{change::channel_parted{"#chan"}}));
    EXPECT_TRUE(model.channels.empty());
    EXPECT_TRUE(apply(":op KICK #chan").empty());
}

// The target "Bob" finds the member keyed "bob", and the person is pruned with it.
TEST_F(ChannelState, KickOfAnotherUserRemovesAndPrunes) {
    join_with("#chan", "bob");
    EXPECT_EQ(apply(":op KICK #chan Bob"), (Changes{change::channel_members_changed{"#chan"}}));
    EXPECT_TRUE(channel("#chan").members.empty());
    EXPECT_FALSE(model.people.contains("bob"));
}

// Bob is in #b and #a but not #c. The two changes come ordered by channel key (#a before #b), not
// by join order. A QUIT from someone in no held channel reports nothing.
TEST_F(ChannelState, QuitReportsEveryChannelInMapOrder) {
    join_with("#b", "bob");
    join_with("#a", "bob");
    join_with("#c", "carol");
    EXPECT_EQ(apply(":Bob QUIT :gone"), (Changes{change::channel_members_changed{"#a"},
                                                 change::channel_members_changed{"#b"}}));
    EXPECT_FALSE(model.people.contains("bob"));
    EXPECT_TRUE(apply(":nobody QUIT").empty());
}

// The PRIVMSG opens a conversation keyed "bob". NICK then moves the member (keeping "+"), that
// conversation and the person to "robert". A NICK with no new nick yields nothing. A NICK from an
// unknown source is still reported.
TEST_F(ChannelState, NickMovesMembersConversationAndPerson) {
    join_with("#chan", "+bob");
    apply(":bob PRIVMSG me :hi");
    EXPECT_EQ(apply(":bob NICK robert"), (Changes{change::nick_changed{"bob", "robert"}}));
    EXPECT_EQ(channel("#chan").members.at("robert").prefixes, "+");
    EXPECT_FALSE(channel("#chan").members.contains("bob"));
    EXPECT_EQ(model.conversations.at("robert").nick, "robert");
    EXPECT_EQ(model.people.at("robert").nick, "robert");
    EXPECT_TRUE(apply(":bob NICK").empty());
    EXPECT_EQ(apply(":ghost NICK spirit"), (Changes{change::nick_changed{"ghost", "spirit"}}));
}

TEST_F(ChannelState, OwnNickChangeRenamesMe) {
    apply(":me NICK Myself");
    EXPECT_EQ(model.me.nick, "Myself");
}

// A server may answer our labeled NICK with the new nick as the source already.
TEST_F(ChannelState, LabeledNickAnswerWithTheNewNickAsSourceRenamesMe) {
    // The label tag marks the line as the answer to our own NICK. The source "Myself" equals the
    // new nick, and the change is reported as coming from "me".
    join("#chan");
    EXPECT_EQ(apply("@label=l1 :Myself!u@h NICK Myself"),
              (Changes{change::nick_changed{"me", "Myself"}}));
    EXPECT_EQ(model.me.nick, "Myself");
    // Without a label the same line names someone else, and stays theirs.
    apply(":Other!u@h NICK Other");
    EXPECT_EQ(model.me.nick, "Myself");
}

// A TOPIC line with no source leaves topic_by empty. An empty trailing parameter clears the topic
// to nullopt rather than "", and it records the setter "op". Unheld channels and missing
// parameters yield nothing.
TEST_F(ChannelState, TopicSetsAndClears) {
    join("#chan");
    EXPECT_EQ(apply("TOPIC #chan hello"), (Changes{change::channel_topic_changed{"#chan"}}));
    EXPECT_EQ(channel("#chan").topic, "hello");
    EXPECT_EQ(channel("#chan").topic_by, "");
    apply(":op TOPIC #chan :");
    EXPECT_EQ(channel("#chan").topic, std::nullopt);
    EXPECT_EQ(channel("#chan").topic_by, "op");
    EXPECT_TRUE(apply(":op TOPIC #other :x").empty());
    EXPECT_TRUE(apply(":op TOPIC").empty());
}

// The 332 reply replaces only the topic text and never the setter. Without its text parameter it
// clears the topic. A 332 with no channel, or for an unheld channel, is ignored.
TEST_F(ChannelState, TopicReplyLeavesTheSetterAlone) {
    join("#chan").topic_by = "op";
    EXPECT_EQ(apply(":srv 332 me #chan :hello"), (Changes{change::channel_topic_changed{"#chan"}}));
    EXPECT_EQ(channel("#chan").topic, "hello");
    EXPECT_EQ(channel("#chan").topic_by, "op");
    apply(":srv 332 me #chan");
    EXPECT_EQ(channel("#chan").topic, std::nullopt);
    EXPECT_TRUE(apply(":srv 332 me").empty());
    EXPECT_TRUE(apply(":srv 332 me #other :x").empty());
}

// "*" clears the account to nullopt both in the own person entry and in model.me. The "lunch" away
// set only on the person entry shows up in model.me, so the entry is mirrored into me. An empty
// parameter stores "" instead. With no channel held, nothing is reported.
TEST_F(ChannelState, AccountOfTheOwnNickMirrorsTheOwnPerson) {
    model.me.account = "old";
    model.person_entry("me", "me").away = "lunch";
    EXPECT_TRUE(apply(":me ACCOUNT *").empty());  // in no channel
    EXPECT_EQ(model.people.at("me").account, std::nullopt);
    EXPECT_EQ(model.me.account, std::nullopt);
    EXPECT_EQ(model.me.away, "lunch");
    apply(":me ACCOUNT :");
    EXPECT_EQ(model.me.account, "");
}

// Each line reports both of bob's channels in key order and skips #c, where bob is not a member.
// AWAY with an empty text stores "" (away, no message), while bare AWAY and bare ACCOUNT clear the
// field to nullopt.
TEST_F(ChannelState, AccountAndAwayReportEveryChannelOfTheUser) {
    join_with("#b", "bob");
    join_with("#a", "bob");
    join("#c");
    const Changes both{change::channel_members_changed{"#a"},
                       change::channel_members_changed{"#b"}};
    EXPECT_EQ(apply(":bob ACCOUNT acc"), both);
    EXPECT_EQ(model.people.at("bob").account, "acc");
    EXPECT_EQ(apply(":bob AWAY :lunch"), both);
    EXPECT_EQ(model.people.at("bob").away, "lunch");
    EXPECT_EQ(apply(":bob AWAY :"), both);
    EXPECT_EQ(model.people.at("bob").away, "");
    EXPECT_EQ(apply(":bob AWAY"), both);
    EXPECT_EQ(model.people.at("bob").away, std::nullopt);
    EXPECT_EQ(apply(":bob ACCOUNT"), both);
    EXPECT_EQ(model.people.at("bob").account, std::nullopt);
}

// The account set only on the own person entry also appears in model.me after the own AWAY.
TEST_F(ChannelState, AwayOfTheOwnNick) {
    model.person_entry("me", "me").account = "acc";
    apply(":me AWAY :brb");
    EXPECT_EQ(model.me.away, "brb");
    EXPECT_EQ(model.me.account, "acc");
}

// The channel moves to the lower-case key "#new" and takes the spelling "#New" as its name. Its
// log, holding the one PRIVMSG, comes along. Renaming a channel not held, or a RENAME with no new
// name, yields nothing.
TEST_F(ChannelState, RenameMovesAHeldChannel) {
    join("#old");
    apply(":bob PRIVMSG #old :hi");
    EXPECT_EQ(apply("RENAME #old #New :reason"),
              (Changes{change::channel_renamed{"#old", "#New"}}));
    EXPECT_FALSE(model.channels.contains("#old"));
    EXPECT_EQ(channel("#new").name, "#New");
    EXPECT_EQ(channel("#new").log.messages.size(), 1u);
    EXPECT_TRUE(apply("RENAME #old #newer").empty());
    EXPECT_TRUE(apply("RENAME #new").empty());
}

// After renames, the lines that reach every channel of a member (AWAY, ACCOUNT, NICK, QUIT)
// find each channel under its new name, in channel-map order. #b holds al and bo, #d al and
// cy.
TEST_F(ChannelState, RenamedChannelsAreFoundThroughTheirMembers) {
    // Each case lists the RENAME lines to apply, then for each nick the channel names its lines
    // must report, in order.
    struct Case {
        std::vector<std::string> renames;
        std::map<std::string, std::vector<std::string>> channels_of;  // nick -> channel names
    };
    const std::vector<Case> cases = {
        {{"RENAME #b #e"}, {{"al", {"#d", "#e"}}, {"bo", {"#e"}}, {"cy", {"#d"}}}},
        {{"RENAME #b #a", "RENAME #d #C"}, {{"al", {"#a", "#C"}}, {"bo", {"#a"}}, {"cy", {"#C"}}}},
        // Onto a channel already held: #d goes, and its members with it.
        {{"RENAME #b #D"}, {{"al", {"#D"}}, {"bo", {"#D"}}, {"cy", {}}}},
        {{"RENAME #b #x", "RENAME #x #b", "RENAME #b #B"},
         {{"al", {"#B", "#d"}}, {"bo", {"#B"}}, {"cy", {"#d"}}}},
    };
    // Builds one channel_members_changed per name, in the given order, as the expected result.
    const auto members_changed = [](const std::vector<std::string>& names) {
        Changes changes;
        for (const std::string& name : names)
            changes.push_back(change::channel_members_changed{name});
        return changes;
    };
    for (const Case& c : cases) {
        // Each case starts from an empty model, and the own nick is set again to the "me" the
        // helper lines use.
        model = Model();
        model.me.nick = "me";
        join_with("#b", "al bo");
        join_with("#d", "al cy");
        for (const std::string& line : c.renames) apply(":srv " + line);
        for (const auto& [nick, names] : c.channels_of) {
            SCOPED_TRACE(c.renames.back() + ", " + nick);
            const Changes expected = members_changed(names);
            EXPECT_EQ(apply(":" + nick + "!u@h AWAY :out"), expected);
            EXPECT_EQ(apply(":" + nick + "!u@h ACCOUNT acct"), expected);
            // The NICK must reach every channel of the member, so the QUIT under the new nick
            // reports the same list. Afterwards no held channel may still list the new nick.
            apply(":" + nick + "!u@h NICK " + nick + "2");
            for (const std::string& name : names)
                EXPECT_TRUE(channel(name).members.contains(nick + "2"));
            EXPECT_EQ(apply(":" + nick + "2!u@h QUIT :gone"), expected);
            for (const auto& [key, held] : model.channels)
                EXPECT_FALSE(held.members.contains(nick + "2"));
        }
    }
}

// Renames back and forth, then the own PART: nothing refers to the members any more, so the
// next pruning drops them.
TEST_F(ChannelState, ARenamedChannelLeavesNoTraceOnceParted) {
    join_with("#b", "al bo");
    join_with("#d", "al");
    // Three round trips through #c must leave nothing behind under either name before the final
    // rename to #e.
    for (int i = 0; i < 3; ++i) {
        apply(":srv RENAME #b #c");
        apply(":srv RENAME #c #b");
    }
    apply(":srv RENAME #b #e");
    apply(":me!u@h PART #e");
    // bo was only in the parted channel, so his AWAY finds no channel. al is still reported
    // through #d.
    EXPECT_TRUE(apply(":bo!u@h AWAY :out").empty());
    EXPECT_EQ(apply(":al!u@h AWAY :out"), (Changes{change::channel_members_changed{"#d"}}));
    // A QUIT from an unknown nick is enough to run the pruning: bo, now in no channel, goes, while
    // al stays because #d holds him.
    apply(":zed!u@h QUIT :gone");
    EXPECT_FALSE(model.people.contains("bo"));
    EXPECT_TRUE(model.people.contains("al"));
    EXPECT_EQ(model.channels_holding("bo"), std::vector<std::string>{});
}

// REDACT finds the message by its msgid tag and only sets the redacted flag, so the text "oops" is
// kept. An unknown msgid, an unheld target or a missing msgid yields nothing.
TEST_F(ChannelState, RedactMarksTheMessageAndKeepsItsText) {
    join("#chan");
    apply("@msgid=abc :bob PRIVMSG #chan :oops");
    EXPECT_EQ(apply(":bob REDACT #chan abc :why"),
              (Changes{change::message_redacted{"#chan", "abc"}}));
    const StoredMessage& redacted = *channel("#chan").log.get_by_msgid("abc");
    EXPECT_TRUE(redacted.redacted);
    EXPECT_EQ(redacted.text(), "oops");
    EXPECT_TRUE(apply(":bob REDACT #chan zzz").empty());
    EXPECT_TRUE(apply(":bob REDACT #other abc").empty());
    EXPECT_TRUE(apply(":bob REDACT #chan").empty());
}

// The own REDACT names the other party "bob" as target, which finds the conversation keyed by that
// nick.
TEST_F(ChannelState, RedactInAConversation) {
    apply("@msgid=abc :bob PRIVMSG me :oops");
    EXPECT_EQ(apply(":me REDACT bob abc").size(), 1u);
    EXPECT_TRUE(model.conversations.at("bob").log.get_by_msgid("abc")->redacted);
}

// Only the exact lower-case "timestamp=" prefix is stripped. "Timestamp=x" is stored whole, and
// "timestamp=" alone stores "". Moving the marker zeroes both unread and mentions. MARKREAD with
// no value yields nothing.
TEST_F(ChannelState, MarkreadMovesTheMarkerAndResetsCounters) {
    join("#chan");
    apply(":bob PRIVMSG #chan :hi me");
    EXPECT_EQ(apply("MARKREAD #chan timestamp=2024-01-01T00:00:00.000Z"),
              (Changes{change::read_marker_moved{"#chan"}}));
    EXPECT_EQ(channel("#chan").read_marker, "2024-01-01T00:00:00.000Z");
    EXPECT_EQ(channel("#chan").unread, 0u);
    EXPECT_EQ(channel("#chan").mentions, 0u);
    apply("MARKREAD #chan Timestamp=x");
    EXPECT_EQ(channel("#chan").read_marker, "Timestamp=x");
    apply("MARKREAD #chan timestamp=");
    EXPECT_EQ(channel("#chan").read_marker, "");
    EXPECT_TRUE(apply("MARKREAD #chan").empty());
}

// "bob" finds the conversation opened by "Bob". MARKREAD for a nick with no conversation neither
// reports a change nor creates one.
TEST_F(ChannelState, MarkreadOfAConversationAndOfNothing) {
    apply(":Bob PRIVMSG me :hi");
    EXPECT_EQ(apply("MARKREAD bob timestamp=t"), (Changes{change::read_marker_moved{"bob"}}));
    EXPECT_EQ(model.conversations.at("bob").read_marker, "t");
    EXPECT_EQ(model.conversations.at("bob").unread, 0u);
    EXPECT_TRUE(apply("MARKREAD carol timestamp=t").empty());
    EXPECT_FALSE(model.conversations.contains("carol"));
}

// Both "*" and "ME" (any case) target the own user. The value is written to the own person entry
// and to model.me, and a line with no value removes the key from both.
TEST_F(ChannelState, MetadataOfTheOwnUser) {
    EXPECT_EQ(apply("METADATA * avatar public url"),
              (Changes{change::metadata_changed{"me", "avatar"}}));
    EXPECT_EQ(model.people.at("me").metadata.at("avatar"), "url");
    EXPECT_EQ(model.me.metadata.at("avatar"), "url");
    apply("METADATA ME avatar public");  // no value: removes
    EXPECT_FALSE(model.me.metadata.contains("avatar"));
    EXPECT_FALSE(model.people.at("me").metadata.contains("avatar"));
}

// 766 (no such key) removes the key. 761 and 760 set it: on a held channel, or on a person, whose
// entry is made if needed ("bob"). Unheld channels and lines too short for a key yield nothing.
TEST_F(ChannelState, MetadataNumerics) {
    join("#chan").metadata["avatar"] = "old";
    EXPECT_EQ(apply(":srv 766 me #chan avatar :no such key"),
              (Changes{change::metadata_changed{"#chan", "avatar"}}));
    EXPECT_FALSE(channel("#chan").metadata.contains("avatar"));
    EXPECT_EQ(apply(":srv 761 me bob avatar public url"),
              (Changes{change::metadata_changed{"bob", "avatar"}}));
    EXPECT_EQ(model.people.at("bob").metadata.at("avatar"), "url");
    apply(":srv 760 me #chan topic-color public red");
    EXPECT_EQ(channel("#chan").metadata.at("topic-color"), "red");
    EXPECT_TRUE(apply(":srv 761 me #other k public v").empty());
    EXPECT_TRUE(apply(":srv 761 me bob").empty());
    EXPECT_TRUE(apply("METADATA bob").empty());
}

}  // namespace
}  // namespace tamber::engine
