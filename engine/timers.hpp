#pragma once
// The keys of the engine's one timer map and its deadline arithmetic. Deadlines are
// instants of the host's monotonic clock in milliseconds; the engine reads no clock.

#include <compare>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>

namespace tamber::engine {

namespace timer {
// Sends the keep-alive PING after silence.
struct Keepalive {
    auto operator<=>(const Keepalive&) const = default;
};
// Reports a dead link when nothing arrived after the keep-alive PING.
struct PongDeadline {
    auto operator<=>(const PongDeadline&) const = default;
};
// The host's cue to open the transport again.
struct Reconnect {
    auto operator<=>(const Reconnect&) const = default;
};
// Clears a received typing mark; both texts folded.
struct Typing {
    std::string target;
    std::string nick;
    auto operator<=>(const Typing&) const = default;
};
}  // namespace timer

// Ordered by variant first, then (for `Typing`) by target and nick as bytes.
using TimerKey =
    std::variant<timer::Keepalive, timer::PongDeadline, timer::Reconnect, timer::Typing>;

inline constexpr std::uint64_t keepalive_delay_ms = 30000;
inline constexpr std::uint64_t pong_wait_ms = 10000;
inline constexpr std::uint64_t typing_expiry_ms = 6000;
inline constexpr std::uint64_t labeled_command_wait_ms = 30000;

// a + b, or the largest unsigned 64-bit value when that would wrap.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// a * b, or the largest unsigned 64-bit value when that would wrap.
constexpr std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    if (a == 0 || b == 0) return 0;
    return a > std::numeric_limits<std::uint64_t>::max() / b
               ? std::numeric_limits<std::uint64_t>::max()
               : a * b;
}

}  // namespace tamber::engine
