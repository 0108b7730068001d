#include "engine/msgid_index.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/message_log.hpp"

namespace tamber::engine {
namespace {

using Messages = std::map<MessageKey, StoredMessage>;

// Hashes that a hostile server could force: every msgid on one value; on one of five values,
// so that clusters of neighbouring homes run into each other; on one of 64 values, which
// share homes in a small table and part in a larger one. The index must behave the same
// under them as under its own hash.
struct OneValue {
    std::uint64_t operator()(std::string_view) const { return 0x5bd1e9955bd1e995ULL; }
};
template <std::uint64_t values>
struct FewValues {
    std::uint64_t operator()(std::string_view msgid) const { return hash_msgid(msgid) % values; }
};

template <class Hash>
using IndexOf = BasicMsgidIndex<MsgidIndex::Entry, Hash>;

template <class Index>
class AnyHash : public testing::Test {};
using Indexes =
    testing::Types<MsgidIndex, IndexOf<OneValue>, IndexOf<FewValues<5>>, IndexOf<FewValues<64>>>;
TYPED_TEST_SUITE(AnyHash, Indexes);

StoredMessage with_msgid(std::string_view msgid) {
    return StoredMessage(0, MessageTexts{msgid, "alice", {}, "hi", {}, {}}, false, false);
}

template <class Index>
std::map<std::string, MessageKey> contents(const Index& index) {
    std::map<std::string, MessageKey> seen;
    index.for_each([&](const MsgidIndex::Entry& entry) {
        const std::string msgid(*entry.second.msgid());
        EXPECT_TRUE(seen.emplace(msgid, entry.first).second) << msgid;
    });
    return seen;
}

// Random inserts and erases over a small id space, checked against an ordered map after
// every step: collisions, growth, spilling and the shifting of clusters on erase all get
// exercised.
TYPED_TEST(AnyHash, AgreesWithAnOrderedMapThroughInsertsAndErases) {
    std::mt19937_64 random(7);
    TypeParam index;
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
        const auto* found = index.find(probe);
        ASSERT_EQ(found != nullptr, held != expected.end()) << probe;
        if (found != nullptr) {
            EXPECT_EQ(found->first, held->second);
        }
    }
    EXPECT_EQ(contents(index), expected);
}

TYPED_TEST(AnyHash, KeepsTheFirstEntryOfAMsgidAndHoldsAnyBytes) {
    Messages messages;
    auto& nul = *messages.emplace(MessageKey{1, 1}, with_msgid(std::string("a\0b", 3))).first;
    auto& empty = *messages.emplace(MessageKey{2, 2}, with_msgid("")).first;
    auto& again = *messages.emplace(MessageKey{3, 3}, with_msgid("")).first;
    TypeParam index;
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

    TypeParam moved = std::move(index);
    EXPECT_EQ(moved.find(""), &empty);
    moved.clear();
    EXPECT_TRUE(moved.empty());
}

// Many entries in, all out (from both ends and the middle), and in again: nothing is left
// behind, and what comes back is found.
TYPED_TEST(AnyHash, EmptiesAndFillsAgain) {
    Messages messages;
    std::vector<MsgidIndex::Entry*> entries;
    for (std::uint64_t i = 0; i < 1000; ++i)
        entries.push_back(
            &*messages.emplace(MessageKey{i, i}, with_msgid(std::to_string(i))).first);
    TypeParam index;
    for (int round = 0; round < 2; ++round) {
        for (MsgidIndex::Entry* entry : entries) ASSERT_TRUE(index.insert(*entry));
        for (MsgidIndex::Entry* entry : entries) ASSERT_FALSE(index.insert(*entry));
        for (std::size_t i = 0; i < entries.size(); ++i)
            EXPECT_EQ(index.find(std::to_string(i)), entries[i]);
        for (std::size_t i = 0; i < entries.size() / 2; ++i) {
            for (const std::size_t at : {i, entries.size() - 1 - i}) {
                ASSERT_TRUE(index.erase(*entries[at]));
                ASSERT_FALSE(index.erase(*entries[at]));
                ASSERT_EQ(index.find(std::to_string(at)), nullptr);
            }
        }
        EXPECT_TRUE(index.empty());
        EXPECT_TRUE(contents(index).empty());
    }
}

}  // namespace
}  // namespace tamber::engine
