#include "engine/message_log.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/same_hash_texts.hpp"

namespace tamber::engine {
namespace {

using protocol::IrcMessage;

ChatMessage message(std::uint64_t time_ms, std::uint64_t seq,
                    std::optional<std::string> msgid = std::nullopt, std::string text = "hi",
                    MessageKind kind = message_kind::privmsg{}) {
    ChatMessage m;
    m.key = {time_ms, seq};
    m.msgid = std::move(msgid);
    m.sender = "alice";
    m.kind = std::move(kind);
    m.text = std::move(text);
    return m;
}

TEST(MessageLogInsert, AKnownMsgidIsADuplicateWhateverElseDiffers) {
    MessageLog log(10);
    EXPECT_TRUE(log.insert(message(1, 0, "m1")));
    ChatMessage other = message(99, 1, "m1", "other text");
    other.sender = "bob";
    EXPECT_FALSE(log.insert(other));
    EXPECT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.find_msgid("m1")->first, (MessageKey{1, 0}));
}

TEST(MessageLogInsert, WithoutMsgidEqualContentInOneMillisecondIsADuplicate) {
    MessageLog log(10);
    EXPECT_TRUE(log.insert(message(5, 0, "m1")));
    EXPECT_FALSE(log.insert(message(5, 1)));       // equal to a stored message with a msgid
    EXPECT_TRUE(log.insert(message(6, 2)));        // a millisecond later
    EXPECT_FALSE(log.insert(message(6, 3)));       // same millisecond, other seq
    EXPECT_TRUE(log.insert(message(6, 4, "m2")));  // a new msgid is never compared by content
    EXPECT_TRUE(log.insert(message(6, 5, std::nullopt, "hi", message_kind::notice{})));
    EXPECT_TRUE(log.insert(message(6, 6, std::nullopt, "hi", message_kind::ctcp{"ACTION"})));
    EXPECT_TRUE(log.insert(message(6, 7, std::nullopt, "hi", message_kind::ctcp{"VERSION"})));
    EXPECT_FALSE(log.insert(message(6, 8, std::nullopt, "hi", message_kind::ctcp{"ACTION"})));
    EXPECT_EQ(log.messages.size(), 6u);
}

TEST(MessageLogInsert, TheMsgidOnlyTestKeepsEqualMessagesWithoutMsgid) {
    MessageLog log(10);
    EXPECT_TRUE(log.insert(message(5, 0), DuplicateTest::msgid_only));
    EXPECT_TRUE(log.insert(message(5, 1), DuplicateTest::msgid_only));
    EXPECT_TRUE(log.insert(message(5, 2, "m"), DuplicateTest::msgid_only));
    EXPECT_FALSE(log.insert(message(5, 3, "m"), DuplicateTest::msgid_only));
    EXPECT_EQ(log.messages.size(), 3u);
}

TEST(MessageLogInsert, EvictsTheOldestBeyondRetention) {
    MessageLog log(3);
    for (std::uint64_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(log.insert(message(i, i, "m" + std::to_string(i))));
    }
    ASSERT_EQ(log.messages.size(), 3u);
    EXPECT_EQ(log.messages.begin()->first, (MessageKey{2, 2}));
    EXPECT_EQ(log.by_msgid.size(), 3u);
    EXPECT_EQ(log.get_by_msgid("m1"), nullptr);
    EXPECT_TRUE(log.insert(message(10, 10, "m1")));  // an evicted msgid is stored again
}

TEST(MessageLogInsert, AnOlderMessageAtRetentionOneIsStoredAndEvictedAtOnce) {
    MessageLog log(1);
    EXPECT_TRUE(log.insert(message(10, 1, "new")));
    EXPECT_TRUE(log.insert(message(5, 2, "old")));
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages.begin()->second.msgid(), "new");
    EXPECT_EQ(log.get_by_msgid("old"), nullptr);
}

TEST(MessageLogInsert, ARepeatedKeyDoesNotLeaveAStaleIndexEntry) {
    MessageLog log(10);
    EXPECT_TRUE(log.insert(message(1, 0, "first")));
    EXPECT_TRUE(log.insert(message(1, 0, "second", "other")));
    EXPECT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.get_by_msgid("first"), nullptr);
    EXPECT_EQ(log.get_by_msgid("second")->text(), "other");
}

// Past a few messages a millisecond is searched through its content index: the outcome is
// the same as for a few, before and after eviction, and in a copy of the log.
TEST(MessageLogInsert, ACrowdedMillisecondFindsTheSameDuplicates) {
    MessageLog log(40);
    std::uint64_t seq = 0;
    const auto insert = [&](MessageLog& into, std::optional<std::string> msgid, std::string text,
                            MessageKind kind = message_kind::privmsg{},
                            DuplicateTest test = DuplicateTest::msgid_or_content) {
        return into.insert(message(7, seq++, std::move(msgid), std::move(text), std::move(kind)),
                           test);
    };
    EXPECT_TRUE(insert(log, "m0", "first"));
    for (int i = 1; i < 30; ++i) EXPECT_TRUE(insert(log, std::nullopt, "t" + std::to_string(i)));
    EXPECT_TRUE(insert(log, std::nullopt, "hi", message_kind::ctcp{"ACTION"}));
    EXPECT_TRUE(insert(log, std::nullopt, "same", {}, DuplicateTest::msgid_only));
    EXPECT_TRUE(insert(log, std::nullopt, "same", {}, DuplicateTest::msgid_only));
    EXPECT_TRUE(log.insert(message(8, seq++)));  // the next millisecond
    ASSERT_EQ(log.messages.size(), 34u);

    const auto duplicates = [&](MessageLog& in) {
        std::vector<bool> found;
        for (const char* text : {"first", "t1", "t29", "same", "t30", "hi"})
            found.push_back(!insert(in, std::nullopt, text));
        found.push_back(!insert(in, std::nullopt, "hi", message_kind::ctcp{"ACTION"}));
        found.push_back(!insert(in, std::nullopt, "hi", message_kind::ctcp{"VERSION"}));
        ChatMessage other_sender = message(7, seq++, std::nullopt, "t2");
        other_sender.sender = "bob";
        found.push_back(!in.insert(other_sender));
        return found;
    };
    MessageLog copy(log);
    const std::vector<bool> expected{true, true, true, true, false, false, true, false, false};
    EXPECT_EQ(duplicates(log), expected);
    EXPECT_EQ(duplicates(copy), expected);  // its own index: the original's stored nothing new
    EXPECT_EQ(copy.messages.size(), log.messages.size());

    // Evicting "first" and "t1" (the two oldest) forgets their content; "t2" is still held.
    ChatMessage later = message(9, seq++, "m9", "later");
    for (const char* msgid : {"a", "b"}) {
        later.msgid = msgid;
        later.key.seq = seq++;
        log.retention = log.messages.size();
        EXPECT_TRUE(log.insert(later));
    }
    log.retention = 100;
    EXPECT_TRUE(insert(log, std::nullopt, "first"));
    EXPECT_TRUE(insert(log, std::nullopt, "t1"));
    EXPECT_FALSE(insert(log, std::nullopt, "t2"));
}

// The content index orders messages by their texts: contents that differ only at the end of
// a long shared prefix, or by one being a prefix of another, in any of the compared fields,
// are all told apart, and each is found again.
TEST(MessageLogInsert, ACrowdedMillisecondTellsApartContentsThatShareLongPrefixes) {
    const std::string prefix(300, 'p');
    struct Content {
        std::string sender;
        MessageKind kind;
        std::string text;
    };
    const std::vector<Content> contents{
        {"alice", message_kind::privmsg{}, ""},
        {"alice", message_kind::privmsg{}, "a"},
        {"alice", message_kind::privmsg{}, "aa"},
        {"alice", message_kind::privmsg{}, "ab"},
        {"alice", message_kind::privmsg{}, prefix},
        {"alice", message_kind::privmsg{}, prefix + "x"},
        {"alice", message_kind::privmsg{}, prefix + "y"},
        {"alic", message_kind::privmsg{}, prefix + "x"},
        {"alicex", message_kind::privmsg{}, prefix + "x"},
        {"alice", message_kind::notice{}, prefix + "x"},
        {"alice", message_kind::ctcp{"ACTION"}, prefix + "x"},
        {"alice", message_kind::ctcp{"ACTIONS"}, prefix + "x"},
        {"alice", message_kind::ctcp{"ACTIO"}, prefix + "x"},
    };
    MessageLog log(100);
    std::uint64_t seq = 0;
    const auto insert = [&](const Content& content) {
        ChatMessage m = message(7, seq++, std::nullopt, content.text, content.kind);
        m.sender = content.sender;
        return log.insert(m);
    };
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(log.insert(message(7, seq++, std::nullopt, prefix + std::to_string(i))));
    for (const Content& content : contents) EXPECT_TRUE(insert(content)) << content.text.size();
    for (const Content& content : contents) EXPECT_FALSE(insert(content)) << content.text.size();
    EXPECT_EQ(log.messages.size(), 20 + contents.size());
    // Down to the last few: the evicted contents are new again, the kept ones are not.
    log.retention = 3;
    EXPECT_TRUE(log.insert(message(7, seq++, std::nullopt, "last")));
    EXPECT_FALSE(insert(contents.back()));
    EXPECT_FALSE(insert(contents[contents.size() - 2]));
    EXPECT_TRUE(insert(contents.front()));
}

// Texts made to share the standard library's string hash: a crowded millisecond still tells
// them apart, by their content.
TEST(MessageLogInsert, ACrowdedMillisecondTellsApartTextsOfOneHash) {
    const std::vector<std::string> texts = testing_texts::same_hash_texts(3);
    if (!testing_texts::share_one_hash(texts)) GTEST_SKIP() << testing_texts::other_hash;
    MessageLog log(100);
    std::uint64_t seq = 0;
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(log.insert(message(7, seq++, std::nullopt, "filler " + std::to_string(i))));
    for (const std::string& text : texts)
        EXPECT_TRUE(log.insert(message(7, seq++, std::nullopt, text)));
    for (const std::string& text : texts)
        EXPECT_FALSE(log.insert(message(7, seq++, std::nullopt, text)));
    EXPECT_EQ(log.messages.size(), 20 + texts.size());
}

// A long list of nicks made to share the standard library's string hash: each is found,
// refused again, taken back and told apart from the others, through the squeeze of its holes.
TEST(ReactionNicks, TellsApartNicksOfOneHash) {
    const std::vector<std::string> nicks = testing_texts::same_hash_texts(6);
    if (!testing_texts::share_one_hash(nicks)) GTEST_SKIP() << testing_texts::other_hash;
    ReactionNicks list;
    for (const std::string& nick : nicks) EXPECT_TRUE(list.add(nick));
    for (const std::string& nick : nicks) EXPECT_FALSE(list.add(nick));
    // Every other nick goes, then all but the last few: the holes are squeezed out on the way.
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < nicks.size(); ++i) {
        if (i % 2 == 0) {
            list.remove(nicks[i]);
        } else {
            expected.push_back(nicks[i]);
        }
    }
    EXPECT_EQ(list.list(), expected);
    for (const std::string& nick : nicks)
        EXPECT_EQ(list.contains(nick), std::ranges::find(expected, nick) != expected.end());
    while (expected.size() > 3) {
        list.remove(expected.front());
        expected.erase(expected.begin());
    }
    EXPECT_EQ(list.list(), expected);
    EXPECT_TRUE(list.add(nicks.front()));
    expected.push_back(nicks.front());
    EXPECT_EQ(list.list(), expected);
}

TEST(StoredMessage, ReactionsReadBackAsTheRecordGaveThem) {
    ChatMessage m = message(1, 0, "m1");
    m.reactions["empty"] = {};
    m.reactions["short"] = {"b", "a", "b"};
    for (int i = 0; i < 30; ++i) m.reactions["long"].push_back("n" + std::to_string(i % 20));
    const StoredMessage stored(m);
    EXPECT_EQ(stored.unpacked(m.key), m);
    EXPECT_EQ(StoredMessage(stored).unpacked(m.key), m);

    // Every entry of a nick goes, from a short list and from a long one.
    StoredMessage changed(stored);
    changed.remove_reaction("short", "b");
    changed.remove_reaction("long", "n3");
    changed.remove_reaction("empty", "nobody");
    std::erase(m.reactions["long"], "n3");
    m.reactions["short"] = {"a"};
    m.reactions.erase("empty");
    EXPECT_EQ(changed.unpacked(m.key), m);
    EXPECT_NE(changed, stored);

    // The same nicks in the same order compare equal, however each list got them.
    StoredMessage rebuilt(message(1, 0, "m1"));
    ChatMessage plain = message(1, 0, "m1");
    rebuilt.add_reaction("short", "a");
    plain.reactions["short"] = {"a"};
    for (int i = 0; i < 20; ++i) {
        rebuilt.add_reaction("long", "n" + std::to_string(i));
        if (i != 3) plain.reactions["long"].push_back("n" + std::to_string(i));
    }
    rebuilt.add_reaction("long", "n4");  // held already
    rebuilt.remove_reaction("long", "n3");
    EXPECT_EQ(rebuilt, StoredMessage(plain));
    EXPECT_EQ(rebuilt.unpacked(m.key), plain);
}

TEST(MessageLogGetByMsgid, FindsTheMessageForChange) {
    MessageLog log(10);
    log.insert(message(1, 0, "m1"));
    StoredMessage* found = log.get_by_msgid("m1");
    ASSERT_NE(found, nullptr);
    found->redacted = true;
    EXPECT_TRUE(log.messages.begin()->second.redacted);
    EXPECT_EQ(log.get_by_msgid("m2"), nullptr);
}

TEST(LinkPreviewFromTags, NeedsATitleAndAReply) {
    struct Case {
        const char* line;
        std::optional<LinkPreviewTags> expected;
    };
    const Case cases[] = {
        {"@flintline/link-preview-title=T;+draft/reply=m1 TAGMSG #c",
         LinkPreviewTags{"m1", "T", std::nullopt, std::nullopt}},
        {"@flintline/link-preview-title=T TAGMSG #c", std::nullopt},
        {"@flintline/link-preview-title=T;+reply;+draft/reply=m1 TAGMSG #c",
         LinkPreviewTags{"m1", "T", std::nullopt, std::nullopt}},
        {"@flintline/link-preview-title=T;+reply=m2;+draft/reply=m1 TAGMSG #c",
         LinkPreviewTags{"m2", "T", std::nullopt, std::nullopt}},
        {"@flintline/link-preview-title;+reply=m2 TAGMSG #c", std::nullopt},
        {"@flintline/link-preview-title=A;flintline/link-preview-title;+reply=m2 TAGMSG #c",
         std::nullopt},
        {"@+reply=m;flintline/link-preview-title=T\\sx;flintline/link-preview-snippet=S;"
         "flintline/link-preview-meta=I TAGMSG #c",
         LinkPreviewTags{"m", "T x", "S", "I"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(link_preview_from_tags(*IrcMessage::parse(c.line)), c.expected) << c.line;
    }
}

}  // namespace
}  // namespace tamber::engine
