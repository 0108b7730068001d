#include "engine/msgid_index.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>

#include "engine/message_log.hpp"

namespace tamber::engine {
namespace {

using Messages = std::map<MessageKey, StoredMessage>;

StoredMessage with_msgid(std::string_view msgid) {
    return StoredMessage(0, MessageTexts{msgid, "alice", {}, "hi", {}, {}}, false, false);
}

std::map<std::string, MessageKey> contents(const MsgidIndex& index) {
    std::map<std::string, MessageKey> seen;
    index.for_each([&](const MsgidIndex::Entry& entry) {
        const std::string msgid(*entry.second.msgid());
        EXPECT_TRUE(seen.emplace(msgid, entry.first).second) << msgid;
    });
    return seen;
}

// Random inserts and erases over a small id space, checked against an ordered map after
// every step: collisions, growth and the shifting of clusters on erase all get exercised.
TEST(MsgidIndex, AgreesWithAnOrderedMapThroughInsertsAndErases) {
    std::mt19937_64 random(7);
    MsgidIndex index;
    Messages messages;  // every message ever made, so that entries stay where they are
    std::map<std::string, MessageKey> expected;
    for (std::uint64_t step = 0; step < 20000; ++step) {
        // Ids of varied length, some past eight bytes and past the short-string size.
        const std::uint64_t n = random() % 600;
        const std::string id =
            std::string(n % 3 == 0 ? "a-much-longer-message-id-" : "m") + std::to_string(n);
        if (random() % 3 == 0) {
            const auto held = expected.find(id);
            if (held != expected.end()) {
                EXPECT_TRUE(index.erase(*messages.find(held->second)));
                expected.erase(held);
            }
        } else {
            const MessageKey key{step, n};
            auto& entry = *messages.emplace(key, with_msgid(id)).first;
            EXPECT_EQ(index.insert(entry), expected.emplace(id, key).second) << id;
        }
        ASSERT_EQ(index.size(), expected.size());
        const auto probe = "m" + std::to_string(random() % 600);
        const auto held = expected.find(probe);
        const MsgidIndex::Entry* found = index.find(probe);
        ASSERT_EQ(found != nullptr, held != expected.end()) << probe;
        if (found != nullptr) {
            EXPECT_EQ(found->first, held->second);
        }
    }
    EXPECT_EQ(contents(index), expected);
}

TEST(MsgidIndex, KeepsTheFirstEntryOfAMsgidAndHoldsAnyBytes) {
    Messages messages;
    auto& nul = *messages.emplace(MessageKey{1, 1}, with_msgid(std::string("a\0b", 3))).first;
    auto& empty = *messages.emplace(MessageKey{2, 2}, with_msgid("")).first;
    auto& again = *messages.emplace(MessageKey{3, 3}, with_msgid("")).first;
    MsgidIndex index;
    EXPECT_EQ(index.find(""), nullptr);
    EXPECT_FALSE(index.erase(nul));
    EXPECT_TRUE(index.insert(nul));
    EXPECT_TRUE(index.insert(empty));
    EXPECT_FALSE(index.insert(again));
    EXPECT_EQ(index.find(""), &empty);
    EXPECT_EQ(index.find("a"), nullptr);
    EXPECT_EQ(index.find(std::string("a\0b", 3)), &nul);
    EXPECT_FALSE(index.erase(again));  // its msgid is held, by another entry
    EXPECT_EQ(index.size(), 2u);

    MsgidIndex moved = std::move(index);
    EXPECT_EQ(moved.find(""), &empty);
    moved.clear();
    EXPECT_TRUE(moved.empty());
}

}  // namespace
}  // namespace tamber::engine
