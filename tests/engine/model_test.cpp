#include "engine/model.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tamber::engine {
namespace {

using protocol::CaseMapping;

constexpr CaseMapping rfc1459 = CaseMapping::Rfc1459;

ChatMessage message_at(std::uint64_t time_ms, std::uint64_t seq, std::string text) {
    ChatMessage m;
    m.key = {time_ms, seq};
    m.sender = "alice";
    m.kind = message_kind::privmsg{};
    m.text = std::move(text);
    return m;
}

TEST(ModelEntries, GetOrCreateKeepsAnExistingRecordUnchanged) {
    Model model;
    model.retention = 7;
    Person& made = model.person_entry("bob", "Bob");
    EXPECT_EQ(made.nick, "Bob");
    EXPECT_FALSE(made.bot);
    EXPECT_EQ(model.person_entry("bob", "BOB").nick, "Bob");
    EXPECT_EQ(model.people.size(), 1u);

    Channel& channel = model.channel_entry("#chan", "#Chan");
    EXPECT_EQ(channel.name, "#Chan");
    EXPECT_EQ(channel.log.retention, 7u);
    EXPECT_EQ(model.channel_entry("#chan", "#CHAN").name, "#Chan");

    Conversation& conversation = model.conversation_entry("bob", "Bob");
    EXPECT_EQ(conversation.nick, "Bob");
    EXPECT_EQ(conversation.log.retention, 7u);
}

TEST(ModelEntries, ALogNeverTakesARetentionBelowOne) {
    Model model;
    model.retention = 0;
    EXPECT_EQ(model.channel_entry("#a", "#a").log.retention, 1u);
}

TEST(RenameChannel, MovesTheRecordOntoTheNewKeyReplacingAnyThere) {
    Model model;
    model.channel_entry("#old", "#Old").log.insert(message_at(1, 0, "kept"));
    model.channel_entry("#old", "#Old").members["alice"].prefixes = "@";
    model.channel_entry("#new", "#new").topic = "discarded";
    EXPECT_TRUE(model.rename_channel(rfc1459, "#Old", "#new"));
    ASSERT_EQ(model.channels.size(), 1u);
    const Channel& moved = model.channels.at("#new");
    EXPECT_EQ(moved.name, "#new");
    EXPECT_EQ(moved.log.messages.size(), 1u);
    EXPECT_EQ(moved.members.at("alice").prefixes, "@");
    EXPECT_FALSE(moved.topic);
}

TEST(RenameChannel, WithoutTheChannelChangesNothing) {
    Model model;
    model.channel_entry("#a", "#a");
    const Model before = model;
    EXPECT_FALSE(model.rename_channel(rfc1459, "#missing", "#b"));
    EXPECT_EQ(model, before);
}

TEST(RenameNick, ACaseChangeKeepsKeysAndTakesTheNewNick) {
    Model model;
    model.channel_entry("#c", "#c").members["bob"].prefixes = "+";
    model.conversation_entry("bob", "Bob");
    model.person_entry("bob", "Bob");
    model.rename_nick(rfc1459, "Bob", "bob");
    EXPECT_EQ(model.channels.at("#c").members.at("bob").prefixes, "+");
    EXPECT_EQ(model.conversations.at("bob").nick, "bob");
    EXPECT_EQ(model.people.at("bob").nick, "bob");
}

TEST(RenameNick, TheMovedMemberWinsOverOneUnderTheNewKey) {
    Model model;
    Channel& channel = model.channel_entry("#c", "#c");
    channel.members["old"].prefixes = "@";
    channel.members["new"].prefixes = "+";
    model.conversation_entry("old", "Old");
    model.conversation_entry("new", "New").log.insert(message_at(1, 0, "gone"));
    model.person_entry("old", "Old").account = "acct";
    model.rename_nick(rfc1459, "Old", "New");
    ASSERT_EQ(model.channels.at("#c").members.size(), 1u);
    EXPECT_EQ(model.channels.at("#c").members.at("new").prefixes, "@");
    ASSERT_EQ(model.conversations.size(), 1u);
    EXPECT_EQ(model.conversations.at("new").nick, "New");
    EXPECT_TRUE(model.conversations.at("new").log.messages.empty());
    EXPECT_EQ(model.people.at("new").account, "acct");
    EXPECT_FALSE(model.people.contains("old"));
}

TEST(RenameNick, RenamesTheOwnNickUnderTheCaseMapping) {
    Model model;
    model.me.nick = "me[1]";
    model.rename_nick(rfc1459, "ME{1}", "ME");
    EXPECT_EQ(model.me.nick, "ME");
    model.rename_nick(rfc1459, "someone", "else");
    EXPECT_EQ(model.me.nick, "ME");
}

TEST(RemoveMemberEverywhere, ListsTheChannelsLeftInKeyOrder) {
    Model model;
    model.channel_entry("#b", "#B").members["x"];
    model.channel_entry("#a", "#A").members["x"];
    model.channel_entry("#c", "#C").members["y"];
    EXPECT_EQ(model.remove_member_everywhere("nobody"), std::vector<std::string>{});
    const auto left = model.remove_member_everywhere("x");
    EXPECT_EQ(left, (std::vector<std::string>{"#a", "#b"}));
    EXPECT_TRUE(model.channels.at("#a").members.empty());
    EXPECT_EQ(model.channels.at("#c").members.size(), 1u);

    std::vector<std::string> keys = left;
    keys.push_back("#gone");
    EXPECT_EQ(channels_with_member(keys, model),
              (std::vector<ModelChange>{change::channel_members_changed{"#A"},
                                        change::channel_members_changed{"#B"}}));
}

TEST(PrunePeople, KeepsMembersConversationsAndTheOwnPerson) {
    Model model;
    model.me.nick = "Me";
    model.channel_entry("#c", "#c").members["member"];
    model.conversation_entry("talker", "talker");
    for (const char* nick : {"member", "talker", "me", "stranger"}) model.person_entry(nick, nick);
    for (const char* nick : {"member", "me", "stranger"}) model.whois[nick].nick = nick;
    model.prune_people(rfc1459);
    EXPECT_EQ(model.people.size(), 3u);
    EXPECT_TRUE(model.people.contains("me"));
    EXPECT_FALSE(model.people.contains("stranger"));
    EXPECT_EQ(model.whois.size(), 1u);
    EXPECT_TRUE(model.whois.contains("member"));
}

TEST(MemberPrefixes, AddKeepsPrefixRankOrderAndRemoveTakesEveryCopy) {
    const protocol::Isupport ranks;  // symbols @ and +
    struct Case {
        std::string before;
        char32_t added;
        std::string after;
    };
    for (const Case& c : {Case{"@", U'+', "@+"}, Case{"+", U'@', "@+"}, Case{"@", U'@', "@"},
                          Case{"@+", U'!', "@+!"}, Case{"@!", U'+', "@+!"}, Case{"", U'~', "~"}}) {
        Member member{c.before};
        member.add_prefix(c.added, ranks);
        EXPECT_EQ(member.prefixes, c.after) << c.before;
    }
    protocol::Isupport wide;
    wide.apply_token("PREFIX=(qo)\u2605@");
    Member member{"@"};
    member.add_prefix(U'\u2605', wide);
    EXPECT_EQ(member.prefixes, "\u2605@");

    Member twice{"@@+"};
    twice.remove_prefix(U'@');
    EXPECT_EQ(twice.prefixes, "+");
}

TEST(SetTyping, ReportsWhetherTheSetChanged) {
    Model model;
    model.channel_entry("#c", "#c");
    model.conversation_entry("bob", "bob");
    EXPECT_TRUE(model.set_typing("#c", "alice", true));
    EXPECT_FALSE(model.set_typing("#c", "alice", true));
    EXPECT_FALSE(model.set_typing("#c", "carol", false));
    EXPECT_TRUE(model.set_typing("#c", "alice", false));
    EXPECT_TRUE(model.set_typing("bob", "bob", true));
    EXPECT_EQ(model.conversations.at("bob").typing, std::set<std::string>{"bob"});
    EXPECT_FALSE(model.set_typing("#nowhere", "alice", true));
    EXPECT_FALSE(model.channels.contains("#nowhere"));
}

TEST(SetMetadataEntry, SetsReplacesAndRemoves) {
    std::map<std::string, std::string> map;
    set_metadata_entry("one", "k", map);
    set_metadata_entry("two", "k", map);
    EXPECT_EQ(map.at("k"), "two");
    set_metadata_entry(std::nullopt, "absent", map);
    EXPECT_EQ(map.size(), 1u);
    set_metadata_entry(std::nullopt, "k", map);
    EXPECT_TRUE(map.empty());
}

}  // namespace
}  // namespace tamber::engine
