#include "engine/msgid_index.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

namespace tamber::engine {
namespace {

std::map<std::string, MessageKey> contents(const MsgidIndex& index) {
    std::map<std::string, MessageKey> seen;
    index.for_each([&](std::string_view msgid, const MessageKey& key) {
        EXPECT_TRUE(seen.emplace(std::string(msgid), key).second) << msgid;
    });
    return seen;
}

// Random inserts and erases over a small id space, checked against an ordered map after
// every step: collisions, growth and the shifting of clusters on erase all get exercised.
TEST(MsgidIndex, AgreesWithAnOrderedMapThroughInsertsAndErases) {
    std::mt19937_64 random(7);
    MsgidIndex index;
    std::map<std::string, MessageKey> expected;
    for (std::uint64_t step = 0; step < 20000; ++step) {
        // Ids of varied length, some past eight bytes and past the short-string size.
        const std::uint64_t n = random() % 600;
        const std::string id =
            std::string(n % 3 == 0 ? "a-much-longer-message-id-" : "m") + std::to_string(n);
        if (random() % 3 == 0) {
            EXPECT_EQ(index.erase(id), expected.erase(id) == 1) << id;
        } else {
            const MessageKey key{step, n};
            EXPECT_EQ(index.insert(id, key), expected.emplace(id, key).second) << id;
        }
        ASSERT_EQ(index.size(), expected.size());
        const auto probe = "m" + std::to_string(random() % 600);
        const auto held = expected.find(probe);
        const MessageKey* found = index.find(probe);
        ASSERT_EQ(found != nullptr, held != expected.end()) << probe;
        if (found != nullptr) EXPECT_EQ(*found, held->second);
    }
    EXPECT_EQ(contents(index), expected);
    for (const auto& [id, key] : expected) EXPECT_EQ(index.at(id), key);
}

TEST(MsgidIndex, KeepsTheFirstKeyOfAMsgidAndHoldsAnyBytes) {
    MsgidIndex index;
    EXPECT_FALSE(index.contains(""));
    EXPECT_FALSE(index.erase("x"));
    EXPECT_TRUE(index.insert(std::string("a\0b", 3), MessageKey{1, 1}));
    EXPECT_TRUE(index.insert("", MessageKey{2, 2}));
    EXPECT_FALSE(index.insert("", MessageKey{3, 3}));
    EXPECT_EQ(index.at(""), (MessageKey{2, 2}));
    EXPECT_FALSE(index.contains("a"));
    EXPECT_EQ(index.at(std::string("a\0b", 3)), (MessageKey{1, 1}));
    EXPECT_THROW((void)index.at("missing"), std::out_of_range);
}

TEST(MsgidIndex, CopiesAreIndependentAndEqualityIgnoresOrder) {
    MsgidIndex forward;
    MsgidIndex backward;
    for (int i = 0; i < 100; ++i) forward.insert("id" + std::to_string(i), MessageKey{1, 0});
    for (int i = 99; i >= 0; --i) backward.insert("id" + std::to_string(i), MessageKey{1, 0});
    EXPECT_EQ(forward, backward);

    MsgidIndex copy = forward;
    copy.erase("id5");
    EXPECT_TRUE(forward.contains("id5"));
    EXPECT_FALSE(copy == forward);
    copy.insert("id5", MessageKey{2, 0});
    EXPECT_FALSE(copy == forward);  // same msgids, another key

    MsgidIndex moved = std::move(copy);
    EXPECT_EQ(moved.size(), 100u);
    forward.clear();
    EXPECT_TRUE(forward.empty());
    EXPECT_EQ(forward, MsgidIndex());
}

}  // namespace
}  // namespace tamber::engine
