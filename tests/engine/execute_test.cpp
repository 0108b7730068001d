/*
 * Tests for execute, which turns each host Command into wire lines and updates the engine state
 * some commands need. The engine remembers channel keys and metadata subscriptions. When
 * echo-message is not enabled, it makes a local copy of the user's own messages. A command whose
 * line would not keep its shape on the wire is dropped whole, with no state change and no label.
 * The last tests check send_line and keeps_line_shape directly for the same rules.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/execute.hpp"
#include "harness.hpp"

namespace tamber::engine {
namespace {

using namespace std::string_literals;
using protocol::IrcMessage;
using protocol::Tag;
using testing::Lines;
using testing::Transcript;

// Executes one command, labeled responses off and own messages echoed by the server, and
// compares what it sent.
void expect_lines(const char* name, const Command& command, const Lines& lines) {
    SCOPED_TRACE(name);
    Transcript t;
    // operator[] inserts the key, which marks echo-message as enabled. That stops the local copy,
    // so a correct command leaves the event queue empty.
    t.engine.caps.enabled["echo-message"];
    t.execute(command);
    EXPECT_EQ(t.sent(), lines);
    EXPECT_EQ(t.events(), Lines{});
}

TEST(Execute, WritesTheLineOfEveryCommand) {
    expect_lines("join", command::Join{"#a", std::nullopt}, {"JOIN #a"});
    expect_lines("join with key", command::Join{"#a", "secret"}, {"JOIN #a secret"});
    expect_lines("part", command::Part{"#a", std::nullopt}, {"PART #a"});
    expect_lines("part with reason", command::Part{"#a", "see you"}, {"PART #a :see you"});
    expect_lines("message", command::SendMessage{"#a", "hello world"}, {"PRIVMSG #a :hello world"});
    // "hi" has no space and no leading colon, so it goes out as a plain last parameter without a
    // colon.
    expect_lines("notice", command::SendNotice{"bob", "hi"}, {"NOTICE bob hi"});
    expect_lines("action", command::SendAction{"#a", "waves"},
                 {"PRIVMSG #a :\x01"
                  "ACTION waves\x01"});
    expect_lines("nick", command::SetNick{"other"}, {"NICK other"});
    expect_lines("topic", command::SetTopic{"#a", "new topic"}, {"TOPIC #a :new topic"});
    // A cleared topic is sent as an empty trailing parameter, "TOPIC #a :", which differs from
    // leaving the parameter out.
    expect_lines("topic cleared", command::SetTopic{"#a", std::nullopt}, {"TOPIC #a :"});
    expect_lines("away", command::SetAway{"gone"}, {"AWAY gone"});
    expect_lines("back", command::SetAway{std::nullopt}, {"AWAY"});
    expect_lines("typing active", command::SetTyping{"#a", TypingState::active},
                 {"@+typing=active TAGMSG #a"});
    expect_lines("typing paused", command::SetTyping{"bob", TypingState::paused},
                 {"@+typing=paused TAGMSG bob"});
    expect_lines("typing done", command::SetTyping{"#a", TypingState::done},
                 {"@+typing=done TAGMSG #a"});
    expect_lines("react", command::AddReaction{"#a", "m1", "👍"},
                 {"@+draft/react=👍;+draft/reply=m1 TAGMSG #a"});
    expect_lines("unreact", command::RemoveReaction{"#a", "m1", "👍"},
                 {"@+draft/unreact=👍;+draft/reply=m1 TAGMSG #a"});
    // Tag values are escaped in both tags: ";" becomes "\:", a space becomes "\s", and a line feed
    // becomes "\n". So "m;1" is sent as "m\:1" and "a b\n" as "a\sb\n".
    expect_lines("react value escaped", command::AddReaction{"#a", "m;1", "a b\n"},
                 {"@+draft/react=a\\sb\\n;+draft/reply=m\\:1 TAGMSG #a"});
    expect_lines("redact", command::RedactMessage{"#a", "m1", std::nullopt}, {"REDACT #a m1"});
    expect_lines("redact with reason", command::RedactMessage{"#a", "m1", "spam"},
                 {"REDACT #a m1 spam"});
    // The value is milliseconds since the epoch. It is written as an ISO timestamp whose last
    // three digits, ".123", come from 1704067200123 % 1000.
    expect_lines("mark read", command::MarkRead{"#a", 1704067200123},
                 {"MARKREAD #a timestamp=2024-01-01T00:00:00.123Z"});
    // With no message id the request is LATEST with "*" as the anchor. With an id it becomes
    // BEFORE "msgid=<id>", and the count is passed as given, up to 65535.
    expect_lines("latest history", command::FetchHistory{"#a", std::nullopt, 50},
                 {"CHATHISTORY LATEST #a * 50"});
    expect_lines("history before", command::FetchHistory{"#a", "m1", 65535},
                 {"CHATHISTORY BEFORE #a msgid=m1 65535"});
    expect_lines("set metadata", command::SetMetadata{"avatar", "https://x/y"},
                 {"METADATA * SET avatar https://x/y"});
    expect_lines("clear metadata", command::SetMetadata{"avatar", std::nullopt},
                 {"METADATA * SET avatar"});
    // The SUB line repeats keys exactly as given, duplicates included. Deduplication applies only
    // to the remembered list checked in a later test.
    expect_lines("subscribe", command::SubscribeMetadata{{"a", "b", "a"}},
                 {"METADATA * SUB a b a"});
    expect_lines("subscribe nothing", command::SubscribeMetadata{{}}, {"METADATA * SUB"});
    expect_lines("whois", command::Whois{"bob"}, {"WHOIS bob"});
    expect_lines("rename", command::RenameChannel{"#a", "#b", std::nullopt}, {"RENAME #a #b"});
    expect_lines("rename with reason", command::RenameChannel{"#a", "#b", "tidy up"},
                 {"RENAME #a #b :tidy up"});
    expect_lines("invite link", command::CreateInviteLink{std::nullopt, std::nullopt},
                 {"INVITELINK CREATE"});
    expect_lines("invite link for channel", command::CreateInviteLink{"#a", std::nullopt},
                 {"INVITELINK CREATE #a"});
    expect_lines("invite link described", command::CreateInviteLink{std::nullopt, "for friends"},
                 {"INVITELINK CREATE * :for friends"});
    expect_lines("invite link both", command::CreateInviteLink{"#a", "x"},
                 {"INVITELINK CREATE #a x"});
    expect_lines("list invite links", command::ListInviteLinks{}, {"INVITELINK LIST"});
    expect_lines("delete invite link", command::DeleteInviteLink{"s1"}, {"INVITELINK DELETE s1"});
    expect_lines("redeem invite code", command::RedeemInviteCode{"c1"}, {"INVITECODE c1"});
    expect_lines("token", command::GenerateToken{"files"}, {"TOKEN GENERATE files"});
    expect_lines("quit", command::Quit{std::nullopt}, {"QUIT"});
    expect_lines("quit with reason", command::Quit{"bye all"}, {"QUIT :bye all"});
    // A raw line is parsed and written back out. The double space collapses, and the trailer loses
    // its colon when it needs none.
    expect_lines("raw line", command::SendRawLine{"@+x=1 PRIVMSG  #a :hi there"},
                 {"@+x=1 PRIVMSG #a :hi there"});
    // The CRLF ending is removed before parsing. An empty line or one of only spaces sends
    // nothing.
    expect_lines("raw line with its ending", command::SendRawLine{"CAP LS 302\r\n"},
                 {"CAP LS 302"});
    expect_lines("empty raw line", command::SendRawLine{""}, {});
    expect_lines("raw line of spaces", command::SendRawLine{"   "}, {});
}

TEST(Execute, QueuesWhateverTheLinkState) {
    Transcript t;
    t.execute(command::Whois{"bob"});
    t.engine.handle_connected();
    // The command is queued while disconnected and goes out ahead of the registration lines that
    // handle_connected queues.
    EXPECT_EQ(t.sent(), (Lines{"WHOIS bob", "CAP LS 302", "NICK me", "USER me 0 * me"}));
}

TEST(Execute, JoinRemembersOrForgetsTheKeyUnderTheFoldedName) {
    Transcript t;
    // Channel names are folded before use as keys, with "[" folding to "{". So "#Chan[1]" and
    // "#chan{1}" share one entry, and the later key, "k2", replaces the first.
    t.execute(command::Join{"#Chan[1]", "k1"});
    t.execute(command::Join{"#chan{1}", "k2"});
    EXPECT_EQ(t.engine.channel_keys, (std::map<std::string, std::string>{{"#chan{1}", "k2"}}));
    // A join without a key erases the remembered key under the folded name.
    t.execute(command::Join{"#CHAN[1]", std::nullopt});
    EXPECT_TRUE(t.engine.channel_keys.empty());
}

TEST(Execute, SubscribeMetadataRemembersEachKeyOnce) {
    Transcript t;
    // The remembered list keeps each key once, in first-seen order: "avatar" and "status" from the
    // first call, then only "bio" from the second.
    t.execute(command::SubscribeMetadata{{"avatar", "status", "avatar"}});
    t.execute(command::SubscribeMetadata{{"status", "bio"}});
    EXPECT_EQ(t.sent(),
              (Lines{"METADATA * SUB avatar status avatar", "METADATA * SUB status bio"}));
    EXPECT_EQ(t.engine.metadata_subscriptions,
              (std::vector<std::string>{"avatar", "status", "bio"}));
}

TEST(Execute, SetNickWaitsForTheServer) {
    Transcript t;
    // Neither current_nick nor the model's own nick changes when NICK is sent. Both stay "me"
    // until the server confirms the change.
    t.execute(command::SetNick{"other"});
    EXPECT_EQ(t.engine.current_nick, "me");
    EXPECT_EQ(t.engine.model.me.nick, "me");
}

TEST(Execute, EchoesOwnMessagesUnlessTheServerDoes) {
    Transcript t;
    // Without echo-message, each message, notice and action is also run back through the engine as
    // an incoming line whose source is the own nick.
    t.execute(command::SendMessage{"#nowhere", "hi"});
    t.execute(command::SendNotice{"#nowhere", "note"});
    t.execute(command::SendAction{"#nowhere", "waves"});
    EXPECT_EQ(t.sent(), (Lines{"PRIVMSG #nowhere hi", "NOTICE #nowhere note",
                               "PRIVMSG #nowhere :\x01"
                               "ACTION waves\x01"}));
    // No channel holds these, so each local copy ends as a raw line with the own nick.
    EXPECT_EQ(t.events(),
              (Lines{"raw_line :me PRIVMSG #nowhere hi", "raw_line :me NOTICE #nowhere note",
                     "raw_line :me PRIVMSG #nowhere :\x01"
                     "ACTION waves\x01"}));

    t.engine.caps.enabled["echo-message"];
    // With echo-message enabled, only the line is sent and the engine waits for the server's copy.
    t.execute(command::SendMessage{"#nowhere", "hi"});
    EXPECT_EQ(t.sent(), Lines{"PRIVMSG #nowhere hi"});
    EXPECT_EQ(t.events(), Lines{});
}

TEST(Execute, TheLocalCopyIsStoredAsAnOwnMessage) {
    Transcript t;
    t.server(":me!u@h JOIN #a");
    // discard drops what the join queued, so only the local copy's events are compared below.
    t.discard();
    // This sets the clock so the copy is keyed "5000/0", that is, time 5000 and sequence 0.
    t.tick(0, 5000);
    // The target is typed "#A". The event keeps it as typed, but the message is stored in the
    // channel held under "#a".
    t.execute(command::SendAction{"#A", "waves"});
    EXPECT_EQ(t.events(), Lines{"model_changed message_added target=#A key=5000/0"});
    const Channel& channel = t.engine.model.channels.at("#a");
    ASSERT_EQ(channel.log.messages.size(), 1u);
    const ChatMessage stored =
        channel.log.messages.begin()->second.unpacked(channel.log.messages.begin()->first);
    EXPECT_TRUE(stored.own);
    EXPECT_FALSE(stored.historical);
    EXPECT_EQ(stored.sender, "me");
    EXPECT_EQ(stored.text, "waves");
    // An own message leaves the unread count at 0.
    EXPECT_EQ(channel.unread, 0u);
}

TEST(Execute, EchoCarriesTheCurrentOwnNickAndNoLabel) {
    Transcript t;
    t.engine.caps.enabled["labeled-response"];
    t.engine.model.me.nick = "renamed";
    t.execute(command::SendMessage{"#nowhere", "hi"});
    // The label comes from label_counter, so the first labeled command gets "l1".
    EXPECT_EQ(t.sent(), Lines{"@label=l1 PRIVMSG #nowhere hi"});
    // The local copy uses the model's current own nick and carries no label tag.
    EXPECT_EQ(t.events(), Lines{"raw_line :renamed PRIVMSG #nowhere hi"});
}

TEST(Execute, OtherCommandsAreNotEchoed) {
    Transcript t;
    // A raw line is not echoed even when it is a PRIVMSG, and typing notifications are not echoed
    // either.
    t.execute(command::SendRawLine{"PRIVMSG #nowhere hi"});
    t.execute(command::SetTyping{"#nowhere", TypingState::active});
    EXPECT_EQ(t.sent().size(), 2u);
    EXPECT_EQ(t.events(), Lines{});
}

// Executes one command whose line would not keep its shape on the wire, with and without
// labeled responses: nothing may be sent, echoed, remembered or left pending.
void expect_dropped(const char* name, const Command& command) {
    SCOPED_TRACE(name);
    // Each case runs once without and once with labeled-response. label_counter staying 0 shows
    // that a dropped command consumes no label.
    for (const bool labeled : {false, true}) {
        Transcript t;
        if (labeled) t.engine.caps.enabled["labeled-response"];
        t.execute(command);
        EXPECT_EQ(t.sent(), Lines{});
        EXPECT_EQ(t.events(), Lines{});
        EXPECT_TRUE(t.engine.channel_keys.empty());
        EXPECT_TRUE(t.engine.metadata_subscriptions.empty());
        EXPECT_TRUE(t.engine.watched_nicks.empty());
        EXPECT_TRUE(t.engine.pending.empty());
        EXPECT_EQ(t.engine.label_counter, 0u);
    }
}

TEST(Execute, DropsACommandWhoseLineWouldNotKeepItsShape) {
    expect_dropped("line feed in text", command::SendMessage{"#a", "hi\nQUIT"});
    expect_dropped("carriage return in text", command::SendNotice{"#a", "hi\rQUIT"});
    expect_dropped("NUL in text", command::SendAction{"#a", "hi\0there"s});
    // A space in a middle parameter would split it into two parameters on the wire.
    expect_dropped("space in target", command::SendMessage{"#a :x", "hi"});
    expect_dropped("empty target", command::SendMessage{"", "hi"});
    // An empty middle parameter, or one starting with a colon, would also change how the line
    // parses.
    expect_dropped("target beginning with a colon", command::SendMessage{":x", "hi"});
    expect_dropped("line feed in the last parameter", command::SetTopic{"#a", "a\nb"});
    expect_dropped("space in channel", command::Join{"#a b", "key"});
    expect_dropped("line feed in key", command::Join{"#a", "k\n"});
    expect_dropped("NUL in channel", command::Join{"#a\0"s, std::nullopt});
    // The msgid ends up inside a middle parameter ("msgid=<id>"), so a space in it counts as a
    // space in a middle parameter.
    expect_dropped("msgid with a space", command::FetchHistory{"#a", "m 1", 50});
    expect_dropped("msgid with a line feed", command::FetchHistory{"#a", "m\n1", 50});
    expect_dropped("empty history target", command::FetchHistory{"", std::nullopt, 50});
    expect_dropped("NUL in a tag value", command::AddReaction{"#a", "m1", "x\0y"s});
    expect_dropped("empty metadata key", command::SetMetadata{"", "v"});
    expect_dropped("space in a middle key", command::SubscribeMetadata{{"a b", "c"}});
    // With a reason present, the new name is a middle parameter, so its space drops the command.
    // The next test shows a space is allowed in the last parameter.
    expect_dropped("new name with a reason", command::RenameChannel{"#a", "#b c", "why"});
    expect_dropped("invite channel with a space", command::CreateInviteLink{"#a b", "d"});
    expect_dropped("carriage return in a raw line", command::SendRawLine{"PRIVMSG #a :x\rQUIT"});
    expect_dropped("NUL in a raw line", command::SendRawLine{"PRIVMSG #a :x\0y"s});
    expect_dropped("line feed in a watched nick", command::WatchNicks{{"bob", "x\ny"}});
    expect_dropped("NUL in an unwatched nick", command::UnwatchNicks{{"bob\0"s}});
    expect_dropped("line feed in quit reason", command::Quit{"a\nb"});
}

TEST(Execute, LastParameterMayHoldSpacesAndColons) {
    Transcript t;
    // With no key the channel is the last parameter, so its space is carried with a leading colon
    // instead of dropping the command.
    t.execute(command::Join{"#a b", std::nullopt});
    t.execute(command::SendMessage{"#a", ":) ok"});
    t.execute(command::SubscribeMetadata{{"a", ""}});
    // A last parameter that starts with ":", or is empty, also gets a leading colon: "::) ok" and
    // "SUB a :".
    EXPECT_EQ(t.sent(), (Lines{"JOIN :#a b", "PRIVMSG #a ::) ok", "METADATA * SUB a :"}));
}

TEST(LineShape, SendLineDropsALineThatWouldChangeShape) {
    Transcript t;
    t.engine.send_line(IrcMessage::new_2("PRIVMSG", "#a :x", "hi"));
    t.engine.send_line(IrcMessage::new_2("PRIVMSG", "", "hi"));
    // A NUL in any parameter drops the line, even in the last one.
    t.engine.send_line(IrcMessage::new_3("CHATHISTORY", "AFTER", "#a", "msgid=a\0b"s));
    IrcMessage tagged = IrcMessage::new_str("TAGMSG", "#a");
    tagged.set_tag(Tag::new_("+x", "a\0b"s));
    t.engine.send_line(tagged);
    IrcMessage sourced = IrcMessage::new_str("PING", "x");
    // A line feed in the source also drops the line.
    sourced.source = protocol::Source{"a\nb", std::nullopt, std::nullopt};
    t.engine.send_line(sourced);
    EXPECT_EQ(t.sent(), Lines{});

    t.engine.send_line(IrcMessage::new_3("CHATHISTORY", "AFTER", "#a", ":a b"));
    // A colon-led last parameter holding a space is still sent, with one more colon in front.
    EXPECT_EQ(t.sent(), Lines{"CHATHISTORY AFTER #a ::a b"});
}

TEST(LineShape, Rules) {
    EXPECT_TRUE(keeps_line_shape(IrcMessage::new_bare("AWAY")));
    EXPECT_TRUE(keeps_line_shape(IrcMessage::new_2("PRIVMSG", "#a", "")));
    // An empty last parameter passes, but a CR in it fails the shape check.
    EXPECT_FALSE(keeps_line_shape(IrcMessage::new_2("PRIVMSG", "#a", "x\r")));
    EXPECT_FALSE(keeps_line_shape(IrcMessage::new_2("PRIV\nMSG", "#a", "x")));
    IrcMessage escaped = IrcMessage::new_str("TAGMSG", "#a");
    // A tag value may hold CR, LF, space and ";" because the serializer escapes them. A line feed
    // in a tag key has no escape, so it fails.
    escaped.set_tag(Tag::new_("+x", "a\r\n b;"));
    EXPECT_TRUE(keeps_line_shape(escaped));
    IrcMessage bad_key = IrcMessage::new_str("TAGMSG", "#a");
    bad_key.set_tag(Tag::new_("+x\n", "v"));
    EXPECT_FALSE(keeps_line_shape(bad_key));
}

}  // namespace
}  // namespace tamber::engine
