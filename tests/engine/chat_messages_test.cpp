// PRIVMSG, NOTICE and TAGMSG applied to the model: what is stored, where, with which key and
// flags, the counters, reactions, link previews and the mention rule.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apply_fixture.hpp"
#include "engine/apply_handlers.hpp"

namespace tamber::engine {
namespace {

using protocol::CaseMapping;

// Returns the single stored message with its key. The size check records a failure but the test
// goes on.
ChatMessage only_message(const MessageLog& log) {
    EXPECT_EQ(log.messages.size(), 1u);
    const auto& [key, message] = *log.messages.begin();
    return message.unpacked(key);
}

// The entry with the largest key, time first, then sequence number.
ChatMessage last_message(const MessageLog& log) {
    const auto& [key, message] = *log.messages.rbegin();
    return message.unpacked(key);
}

// One mention check: own nick, message text, expected answer.
struct MentionCase {
    const char* nick;
    const char* text;
    bool mentioned;
};

TEST(MentionRule, NeedsAWholeNickNotTouchedByNickCharacters) {
    // Traced: in "nicky nick" the first occurrence touches 'y', but the second stands alone, so it
    // counts. In "nicknick" the first occurrence touches 'n' and the second touches 'k'. "[nick]"
    // fails because brackets are nick characters, while the apostrophe, '@', ':' and arrows are
    // not.
    const MentionCase cases[] = {
        {"Nick", "hey nick!", true},  {"Nick", "nicky", false},
        {"Nick", "xnick", false},     {"Nick", "nick_", false},
        {"Nick", "nick2", false},     {"Nick", "[nick]", false},
        {"Nick", "nick's", true},     {"Nick", "@nick:", true},
        {"Nick", "nicky nick", true},  // through the second occurrence
        {"Nick", "NICK", true},       {"Nick", "", false},
        {"Nick", "nicknick", false},  // occurrences never overlap; both are touched
        {"Nick", "énick", false},     // Alphabetic beyond ASCII
        {"Nick", "nick٣", false},     // Arabic-Indic digit three (Nd)
        {"Nick", "nickⅫ", false},     // Roman numeral twelve (Nl)
        {"Nick", "nick½", false},     // vulgar fraction (No)
        {"Nick", "→nick←", true},     // arrows are symbols
        {"Nick", "nick-", false},     {"Nick", "`nick", false},
        {"Nick", "|nick", false},     {"Nick", "nick\x01", true},
        {"a[b", "A{B", true},                                    // rfc1459 folds [ to {
        {"[x]", "hi {X}", true},      {"^me", "~ME: hi", true},  // first byte in its other form
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mentions_nick(CaseMapping::Rfc1459, c.nick, c.text), c.mentioned)
            << c.nick << " in «" << c.text << "»";
    }
    // Ascii mapping leaves '[' and '{' distinct.
    EXPECT_FALSE(mentions_nick(CaseMapping::Ascii, "a[b", "A{B"));
    // A neighbour is judged folded: rfc1459 folds ~ to the nick character ^.
    EXPECT_FALSE(mentions_nick(CaseMapping::Rfc1459, "Nick", "~nick"));
    // Strict mapping does not fold '~', and '~' itself is no nick character.
    EXPECT_TRUE(mentions_nick(CaseMapping::Rfc1459Strict, "Nick", "~nick"));
    // Under Ascii '~' stays '~', which is not a nick character.
    EXPECT_TRUE(mentions_nick(CaseMapping::Ascii, "Nick", "nick~"));
    // An empty own nick matches nothing.
    EXPECT_FALSE(mentions_nick(CaseMapping::Rfc1459, "", "anything"));
}

// After a rejected occurrence the search starts afresh at its end: an occurrence overlapping
// the rejected one does not count, one that starts at its end does.
TEST(MentionRule, SearchGoesOnAtTheEndOfARejectedOccurrence) {
    // Traced for "xa.a.a": the occurrence at 1 touches 'x' and is rejected, and the search resumes
    // at 4 with ".a", so the overlapping occurrence at 3 is never tried. For "aaab" in "aaaaaab",
    // the only occurrence starts at 3 after an 'a' and is rejected.
    const MentionCase cases[] = {
        {"a.a", "xa.a.a", false},
        {".a.", "x.a..a.", true},
        {"aa", "aaa", false},
        {"aa", "aaa aa", true},
        {"abab", "ababab", false},
        {"abab", "abababab abab", true},
        {"a.a.b", "a.a.a.b", true},  // a near miss whose tail starts the match
        {"aaab", "aaaaaab", false},
        {"aaab", "aaaaaab aaab", true},
        {"a]", "A}b a]", true},  // folded brackets, the first occurrence touched
        {"a]", "a]]", false},
        {"x|y", "X\\Y", true},
        {"{x}", "[X]", true},
        // Neighbours and nicks beyond ASCII, where only ASCII folds.
        {"Nick", "nické", false},
        {"Nick", "中nick", false},
        {"Nick", "nick\u00A0", true},  // no-break space
        {"Zoë", "hi zoë!", true},
        {"Zoë", "ZOË", false},
        {"Zoë", "zoëx", false},
        {"Zoë", "zoë→", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mentions_nick(CaseMapping::Rfc1459, c.nick, c.text), c.mentioned)
            << c.nick << " in «" << c.text << "»";
    }
    // A nick longer than ordinary ones, against a run of near misses.
    const std::string long_nick = std::string(40, 'a') + "b";
    // The only occurrence of the 41-character nick starts at 60, right after an 'a', so it is
    // rejected.
    EXPECT_FALSE(mentions_nick(CaseMapping::Rfc1459, long_nick, std::string(100, 'a') + "b"));
    // After the space, 40 'A' and 'B' fold to the nick with a space on its left, so it counts.
    EXPECT_TRUE(mentions_nick(CaseMapping::Rfc1459, long_nick,
                              std::string(100, 'A') + " " + std::string(40, 'A') + "B"));
}

TEST(NickCharacters, AreAlphabeticNumbersAndTenAsciiSigns) {
    // Letters and numbers of any script count, including the Nd, Nl and No digits shown, plus the
    // ten ASCII signs.
    for (const char32_t c : std::u32string(U"aZ09[]\\`_^{}|-éЖ中٣Ⅻ½")) EXPECT_TRUE(is_nick_char(c));
    // Apostrophe, quote, punctuation, '~', symbols, no-break space and U+FFFD are not nick
    // characters.
    for (const char32_t c : std::u32string(U" !\"'@:.,~#→\u00A0\uFFFD"))
        EXPECT_FALSE(is_nick_char(c));
}

using ChatMessages = ApplyTest;

TEST_F(ChatMessages, ChannelMessageIsStoredAndCounted) {
    join("#chan");
    const auto changes = apply("@msgid=m1;account=acc :bob!u@h PRIVMSG #Chan :hello me");
    // The change names the target as written, "#Chan". The key pairs the fixture clock's 1000 ms
    // with sequence 0.
    EXPECT_EQ(changes, (Changes{change::message_added{"#Chan", {1000, 0}}}));
    const ChatMessage& stored = only_message(channel("#chan").log);
    EXPECT_EQ(stored.msgid, "m1");
    EXPECT_EQ(stored.sender, "bob");
    EXPECT_EQ(stored.kind, MessageKind(message_kind::privmsg{}));
    EXPECT_EQ(stored.text, "hello me");
    EXPECT_EQ(stored.account, "acc");
    EXPECT_FALSE(stored.own);
    EXPECT_FALSE(stored.historical);
    EXPECT_EQ(channel("#chan").unread, 1u);
    // The text holds the own nick "me" as a whole word, so mentions rises too.
    EXPECT_EQ(channel("#chan").mentions, 1u);
    EXPECT_EQ(model.next_seq, 1u);
}

TEST_F(ChatMessages, CommandIsMatchedWithoutRegardToCase) {
    join("#chan");
    EXPECT_EQ(apply(":bob privmsg #chan :hi").size(), 1u);
    // Unknown commands and lines without a target yield no change.
    EXPECT_TRUE(apply(":bob PRIVMSG2 #chan :hi").empty());
    EXPECT_TRUE(apply(":bob PRIVMSG").empty());
    // Only the handled line took a sequence number.
    EXPECT_EQ(model.next_seq, 1u);  // the messages without handler or target take no number
}

TEST_F(ChatMessages, OwnAndHistoricalMessagesMoveNoCounter) {
    join("#chan");
    // The own nick matches case-insensitively, so "Me" marks the message as own.
    apply(":Me!u@h PRIVMSG #chan :me too");
    apply(":bob PRIVMSG #chan :hi me", /*historical=*/true);
    const auto& log = channel("#chan").log;
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_TRUE(log.messages.begin()->second.own);
    EXPECT_TRUE(last_message(log).historical);
    EXPECT_EQ(channel("#chan").unread, 0u);
    EXPECT_EQ(channel("#chan").mentions, 0u);
}

TEST_F(ChatMessages, CountersStayAtTheirLargestValue) {
    join("#chan").unread = UINT32_MAX;
    channel("#chan").mentions = UINT32_MAX;
    apply(":bob PRIVMSG #chan :me");
    // Both counters saturate at UINT32_MAX instead of wrapping to zero.
    EXPECT_EQ(channel("#chan").unread, UINT32_MAX);
    EXPECT_EQ(channel("#chan").mentions, UINT32_MAX);
}

TEST_F(ChatMessages, NoMentionWithoutOwnNick) {
    join("#chan");
    model.me.nick.clear();
    // With an empty own nick there is no mention, but unread still rises.
    apply(":bob PRIVMSG #chan :hello");
    EXPECT_EQ(channel("#chan").unread, 1u);
    EXPECT_EQ(channel("#chan").mentions, 0u);
}

TEST_F(ChatMessages, DuplicateMsgidIsDroppedButTakesASequenceNumber) {
    join("#chan");
    apply("@msgid=m1 :bob PRIVMSG #chan :one");
    // The duplicate yields no change and stores nothing, yet next_seq shows it used up number 1.
    EXPECT_TRUE(apply("@msgid=m1 :carol PRIVMSG #chan :two").empty());
    EXPECT_EQ(channel("#chan").log.messages.size(), 1u);
    EXPECT_EQ(channel("#chan").unread, 1u);
    EXPECT_EQ(model.next_seq, 2u);
}

TEST_F(ChatMessages, SameTextWithoutMsgidOrServerTimeIsNeverADuplicate) {
    // The clock moves only on tick: two real "ok" between two ticks share a millisecond.
    join("#chan");
    EXPECT_EQ(apply(":bob PRIVMSG #chan :ok").size(), 1u);
    EXPECT_EQ(apply(":bob PRIVMSG #chan :ok").size(), 1u);
    // An unreadable time tag gives no server time, so the third "ok" is kept too.
    EXPECT_EQ(apply("@time=nonsense :bob PRIVMSG #chan :ok").size(), 1u);
    EXPECT_EQ(channel("#chan").log.messages.size(), 3u);
    EXPECT_EQ(channel("#chan").unread, 3u);
}

TEST_F(ChatMessages, SameTextAtTheSameServerTimeIsADuplicate) {
    join("#chan");
    const std::string line = "@time=2024-01-01T00:00:00.000Z :bob PRIVMSG #chan :ok";
    EXPECT_EQ(apply(line).size(), 1u);
    // Same sender, text and server time, with no msgid, is dropped as a duplicate.
    EXPECT_TRUE(apply(line).empty());
    EXPECT_EQ(channel("#chan").unread, 1u);
}

TEST_F(ChatMessages, ServerTimeGivesTheKeyAndRaisesTheClock) {
    join("#chan");
    now = 5;
    EXPECT_EQ(apply("@time=2024-01-01T00:00:00.000Z :bob PRIVMSG #chan :a"),
              (Changes{change::message_added{"#chan", {1704067200000, 0}}}));
    EXPECT_EQ(now, 1704067200000u);
    // An earlier server time is still the message's time and leaves the clock alone.
    EXPECT_EQ(apply("@time=2023-01-01T00:00:00.000Z :bob PRIVMSG #chan :b"),
              (Changes{change::message_added{"#chan", {1672531200000, 1}}}));
    EXPECT_EQ(now, 1704067200000u);
    // Without a readable one the message takes the clock.
    EXPECT_EQ(apply("@time :bob PRIVMSG #chan :c"),
              (Changes{change::message_added{"#chan", {1704067200000, 2}}}));
}

TEST_F(ChatMessages, MessageToAChannelNotHeldIsNotStored) {
    // No channel is created for an unknown target, and no number is used.
    EXPECT_TRUE(apply(":bob PRIVMSG #nowhere :hi").empty());
    EXPECT_TRUE(model.channels.empty());
    EXPECT_EQ(model.next_seq, 1u);
}

TEST_F(ChatMessages, StatusMessageGoesToItsChannel) {
    isupport.apply_token("STATUSMSG=@+");
    join("#chan");
    // The STATUSMSG prefixes are stripped to find the channel, and the change names the bare
    // channel.
    EXPECT_EQ(apply(":bob PRIVMSG @+#chan :ops only"),
              (Changes{change::message_added{"#chan", {1000, 0}}}));
    EXPECT_EQ(channel("#chan").log.messages.size(), 1u);
}

TEST_F(ChatMessages, StatusCharactersWithoutStatusmsgAreNoChannel) {
    join("#chan");
    // "@#chan" is no channel name without STATUSMSG: a private message from bob.
    EXPECT_EQ(apply(":bob PRIVMSG @#chan :hi"), (Changes{change::message_added{"bob", {1000, 0}}}));
    EXPECT_TRUE(channel("#chan").log.messages.empty());
}

TEST_F(ChatMessages, PrivateMessagesGoToTheConversationWithThePeer) {
    // The conversation is keyed by the folded nick, while nick keeps the peer's spelling.
    EXPECT_EQ(apply(":Bob!u@h PRIVMSG me :hi"), (Changes{change::message_added{"Bob", {1000, 0}}}));
    ASSERT_TRUE(model.conversations.contains("bob"));
    EXPECT_EQ(model.conversations.at("bob").nick, "Bob");
    EXPECT_EQ(model.conversations.at("bob").unread, 1u);
    // The echo of an own message names the peer as its target.
    EXPECT_EQ(apply(":me!u@h PRIVMSG bob :hello"),
              (Changes{change::message_added{"bob", {1000, 1}}}));
    const auto& log = model.conversations.at("bob").log;
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_TRUE(last_message(log).own);
    // The own echo does not raise unread.
    EXPECT_EQ(model.conversations.at("bob").unread, 1u);
}

TEST_F(ChatMessages, DuplicatePrivateMessageIsDropped) {
    // Duplicate msgids are dropped in conversations too, leaving unread at 1.
    EXPECT_EQ(apply("@msgid=x :carol PRIVMSG me :hi").size(), 1u);
    EXPECT_TRUE(apply("@msgid=x :carol PRIVMSG me :hi").empty());
    EXPECT_EQ(model.conversations.at("carol").log.messages.size(), 1u);
    EXPECT_EQ(model.conversations.at("carol").unread, 1u);
}

TEST_F(ChatMessages, CtcpBodies) {
    join("#chan");
    apply(
        ":bob PRIVMSG #chan :\x01"
        "ACTION waves\x01");
    // The CTCP command becomes the kind and its arguments become the text.
    EXPECT_EQ(last_message(channel("#chan").log).kind, MessageKind(message_kind::ctcp{"ACTION"}));
    EXPECT_EQ(last_message(channel("#chan").log).text, "waves");
    apply(":bob PRIVMSG #chan :\x01version\x01");
    // The command is upper-cased; with no space after it the text is empty.
    EXPECT_EQ(last_message(channel("#chan").log).kind, MessageKind(message_kind::ctcp{"VERSION"}));
    EXPECT_EQ(last_message(channel("#chan").log).text, "");
    apply(
        ":bob NOTICE #chan :\x01"
        "ACTION waves\x01");
    // A NOTICE is not split as CTCP: it stays a notice and keeps the raw body, delimiters
    // included.
    EXPECT_EQ(last_message(channel("#chan").log).kind, MessageKind(message_kind::notice{}));
    EXPECT_EQ(last_message(channel("#chan").log).text,
              "\x01"
              "ACTION waves\x01");
}

TEST_F(ChatMessages, MentionReadsTheCtcpArguments) {
    join("#chan");
    apply(
        ":bob PRIVMSG #chan :\x01"
        "ACTION pokes me\x01");
    EXPECT_EQ(channel("#chan").mentions, 1u);
    // Here "me" is the CTCP command, not an argument, so no mention is counted.
    apply(":bob PRIVMSG #chan :\x01me\x01");  // the command alone: empty arguments
    EXPECT_EQ(channel("#chan").mentions, 1u);
}

TEST_F(ChatMessages, NoticeWithoutTextAndMessageWithoutSource) {
    join("#chan");
    // A line without source or text is still stored, with empty sender and text.
    EXPECT_EQ(apply("NOTICE #chan").size(), 1u);
    const ChatMessage& stored = only_message(channel("#chan").log);
    EXPECT_EQ(stored.sender, "");
    EXPECT_EQ(stored.text, "");
}

TEST_F(ChatMessages, ReplyTagPrefersReplyOverDraftReply) {
    join("#chan");
    apply("@+draft/reply=m1;+reply=m2 :bob PRIVMSG #chan :re");
    // When both reply tags carry values, +reply wins.
    EXPECT_EQ(last_message(channel("#chan").log).reply_to, "m2");
    apply("@+reply;+draft/reply=m1 :bob PRIVMSG #chan :re2");
    // A valueless +reply falls back to +draft/reply.
    EXPECT_EQ(last_message(channel("#chan").log).reply_to, "m1");
}

class Reactions : public ApplyTest {
  protected:
    // Each test starts with #chan holding a single message, m1 from carol, at sequence 0.
    Reactions() {
        join("#chan");
        apply("@msgid=m1 :carol PRIVMSG #chan :hello");
    }
    // Finds the message by msgid and unpacks it with its key.
    ChatMessage reacted() {
        const auto& [key, message] = *channel("#chan").log.find_msgid("m1");
        return message.unpacked(key);
    }
};

TEST_F(Reactions, AddTheFoldedSenderOnce) {
    const Changes expected{change::message_reacted{"#chan", "m1"}};
    EXPECT_EQ(apply("@+draft/react=👍;+draft/reply=m1 :Bob TAGMSG #chan"), expected);
    // The sender is folded, so BOB repeats bob and is not added twice, yet the change is still
    // reported.
    EXPECT_EQ(apply("@+draft/react=👍;+draft/reply=m1 :BOB TAGMSG #chan"), expected);
    // +reply finds the message as well as +draft/reply.
    apply("@+draft/react=👍;+reply=m1 :dave TAGMSG #chan");
    EXPECT_EQ(reacted().reactions.at("👍"), (std::vector<std::string>{"bob", "dave"}));
    EXPECT_EQ(channel("#chan").log.messages.size(), 1u);  // no TAGMSG stored
}

TEST_F(Reactions, RemoveTakesTheSenderAndDropsAnEmptyEmoji) {
    apply("@+draft/react=👍;+draft/reply=m1 :bob TAGMSG #chan");
    apply("@+draft/react=👍;+draft/reply=m1 :dave TAGMSG #chan");
    // Taking back a reaction also folds the sender.
    apply("@+draft/unreact=👍;+draft/reply=m1 :Bob TAGMSG #chan");
    EXPECT_EQ(reacted().reactions.at("👍"), (std::vector<std::string>{"dave"}));
    apply("@+draft/unreact=👍;+draft/reply=m1 :dave TAGMSG #chan");
    // The emoji goes once its last sender leaves.
    EXPECT_TRUE(reacted().reactions.empty());
    // Taking back a reaction never made still reports the reaction.
    EXPECT_EQ(apply("@+draft/unreact=🎉;+draft/reply=m1 :eve TAGMSG #chan"),
              (Changes{change::message_reacted{"#chan", "m1"}}));
    EXPECT_TRUE(reacted().reactions.empty());
}

// Enough nicks for a long list, taken back at its front, middle and end and added again:
// each step leaves the nicks that remain in the order in which they reacted.
TEST_F(Reactions, ALongListKeepsTheOrderOfReactionThroughRemovals) {
    const auto tagmsg = [&](const char* tag, const std::string& nick) {
        apply("@+draft/" + std::string(tag) + "=x;+draft/reply=m1 :" + nick + " TAGMSG #chan");
    };
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        tagmsg("react", "N" + std::to_string(i));
        expected.push_back("n" + std::to_string(i));
    }
    // N0 folds to n0, already held, so the list is unchanged.
    tagmsg("react", "N0");  // held already: stays first
    const auto take_back = [&](const std::string& nick) {
        tagmsg("unreact", nick);
        std::erase(expected, nick);
    };
    for (const char* nick : {"n0", "n39", "n20", "n21", "n5"}) take_back(nick);
    tagmsg("react", "n20");  // back again, now the last
    expected.push_back("n20");
    EXPECT_EQ(reacted().reactions.at("x"), expected);
    // Down to a few, then none: the emoji goes.
    while (expected.size() > 3) take_back(expected[expected.size() / 2]);
    EXPECT_EQ(reacted().reactions.at("x"), expected);
    tagmsg("react", expected.front());  // held: does not move
    tagmsg("react", "late");
    expected.push_back("late");
    EXPECT_EQ(reacted().reactions.at("x"), expected);
    const std::vector<std::string> remaining = expected;
    for (const std::string& nick : remaining) take_back(nick);
    EXPECT_TRUE(reacted().reactions.empty());
}

TEST_F(Reactions, ReactionToAnUnknownMessageIsStoredAsATagmsg) {
    // No message has msgid zz, so the reaction is stored as a plain TAGMSG at sequence 1, after
    // m1's 0.
    EXPECT_EQ(apply("@+draft/react=👍;+draft/reply=zz :bob TAGMSG #chan"),
              (Changes{change::message_added{"#chan", {1000, 1}}}));
    const ChatMessage& stored = last_message(channel("#chan").log);
    EXPECT_EQ(stored.kind, MessageKind(message_kind::tagmsg{}));
    EXPECT_EQ(stored.text, "");
    EXPECT_EQ(stored.reply_to, "zz");
}

TEST_F(Reactions, ReactionWithoutReplyIsStoredAsATagmsg) {
    // Without a reply tag there is nothing to react to, so the line is stored as a second message.
    EXPECT_EQ(apply("@+draft/react=👍 :bob TAGMSG #chan").size(), 1u);
    EXPECT_EQ(channel("#chan").log.messages.size(), 2u);
}

TEST_F(Reactions, PlainTagmsgIsStored) {
    EXPECT_EQ(apply(":bob TAGMSG #chan").size(), 1u);
    EXPECT_EQ(last_message(channel("#chan").log).kind, MessageKind(message_kind::tagmsg{}));
    // A TAGMSG with no target yields no change.
    EXPECT_TRUE(apply(":bob TAGMSG").empty());
}

TEST_F(Reactions, LinkPreviewAttachesToTheStoredMessage) {
    const MessageKey key = channel("#chan").log.messages.begin()->first;
    EXPECT_EQ(apply("@flintline/link-preview-title=Title;flintline/link-preview-snippet=Snip;"
                    "+draft/reply=m1 :bot TAGMSG #chan"),
              (Changes{change::message_added{"#chan", key}}));
    EXPECT_EQ(reacted().link_preview, (LinkPreview{"Title", "Snip", std::nullopt}));
    apply(
        "@flintline/link-preview-title=Other;flintline/link-preview-meta=img;+reply=m1 "
        ":bot TAGMSG #chan");
    // A later preview replaces the whole earlier one: the snippet is gone, not merged.
    EXPECT_EQ(reacted().link_preview, (LinkPreview{"Other", std::nullopt, "img"}));
    EXPECT_EQ(channel("#chan").log.messages.size(), 1u);
}

TEST_F(Reactions, LinkPreviewForAnUnknownMessageStoresNothing) {
    // Neither an unknown msgid nor a channel not held gets a preview, and nothing is stored.
    EXPECT_TRUE(apply("@flintline/link-preview-title=T;+draft/reply=zz :bot TAGMSG #chan").empty());
    EXPECT_TRUE(apply("@flintline/link-preview-title=T;+draft/reply=m1 :bot TAGMSG #gone").empty());
    EXPECT_EQ(channel("#chan").log.messages.size(), 1u);
}

TEST_F(Reactions, ReactionThatFindsNothingFallsToTheLinkPreview) {
    // The reaction finds no zz, so the line is handled as a link preview, which also finds
    // nothing. Unlike a reaction alone, no TAGMSG is stored.
    EXPECT_TRUE(apply("@+draft/react=x;flintline/link-preview-title=T;+draft/reply=zz "
                      ":bot TAGMSG #chan")
                    .empty());
    EXPECT_EQ(channel("#chan").log.messages.size(), 1u);
}

}  // namespace
}  // namespace tamber::engine
