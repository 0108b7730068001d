/*
 * Tests for Fifo's memory handling after a drain. A buffer that held a large burst is released
 * once emptied from the front or by erase or clear, and stays released if it is refilled. A buffer
 * within kept_bytes is kept, and a partial erase leaving few items moves them into a smaller
 * buffer in order.
 */
#include "engine/fifo.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamber::engine {
namespace {

// Items of 32 bytes, so that a queue past its kept capacity holds a little over 16,384.
using Queue = Fifo<std::string>;
// One hundred thousand items is far past the kept capacity, so each fill forces a buffer that the
// drain must give back.
constexpr std::size_t burst = 100'000;

void fill(Queue& queue, std::size_t n) {
    // Each item is its index in decimal, so order can be checked after pops and erases.
    for (std::size_t i = 0; i < n; ++i) queue.push_back(std::to_string(i));
}

TEST(Fifo, ABurstDrainedFromTheFrontGivesItsBufferBack) {
    Queue queue;
    fill(queue, burst);
    for (std::size_t i = 0; i < burst; ++i) {
        ASSERT_EQ(queue.front(), std::to_string(i));
        queue.pop_front();
    }
    EXPECT_TRUE(queue.empty());
    // The remaining buffer is measured in bytes, as capacity times sizeof(std::string), against
    // kept_bytes.
    EXPECT_LE(queue.capacity() * sizeof(std::string), Queue::kept_bytes);

    fill(queue, burst);
    // Erasing the whole range frees the buffer, as clear does below.
    queue.erase(queue.begin(), queue.end());
    EXPECT_EQ(queue.capacity(), 0u);

    fill(queue, burst);
    queue.clear();
    EXPECT_EQ(queue.capacity(), 0u);
}

TEST(Fifo, ADrainedQueueWithinItsKeptCapacityKeepsItsBuffer) {
    Queue queue;
    // A thousand items stay within the kept capacity, so emptying by erase or clear leaves the
    // capacity unchanged.
    fill(queue, 1000);
    const std::size_t capacity = queue.capacity();
    queue.erase(queue.begin(), queue.end());
    EXPECT_EQ(queue.capacity(), capacity);
    fill(queue, 1000);
    queue.clear();
    EXPECT_EQ(queue.capacity(), capacity);
}

TEST(Fifo, ADrainInPartsMovesAFewLeftoversIntoASmallerBuffer) {
    Queue queue;
    fill(queue, burst);
    // The first 99,000 items are erased, leaving 1000, which fit in at most 2000 slots, and the
    // loop checks they keep their order.
    queue.erase(queue.begin(), queue.begin() + (burst - 1000));
    EXPECT_LE(queue.capacity(), 2000u);
    ASSERT_EQ(queue.size(), 1000u);
    for (std::size_t i = 0; i < 1000; ++i) EXPECT_EQ(queue[i], std::to_string(burst - 1000 + i));

    // Leftovers filling half of the buffer keep it.
    Queue half;
    fill(half, burst);
    const std::size_t capacity = half.capacity();
    // Half of the items remain, which fills half of the buffer, so the capacity is unchanged.
    half.erase(half.begin(), half.begin() + burst / 2);
    EXPECT_EQ(half.capacity(), capacity);
    EXPECT_EQ(half.front(), std::to_string(burst / 2));
}

}  // namespace
}  // namespace tamber::engine
