#pragma once

#include <compare>
#include <cstdint>

namespace tamber::engine {

// The place of a stored message: its time in Unix milliseconds, then the model's sequence
// number when it arrived. Keys are unique within a model.
struct MessageKey {
    std::uint64_t time_ms = 0;
    std::uint64_t seq = 0;
    auto operator<=>(const MessageKey&) const = default;
};

}  // namespace tamber::engine
