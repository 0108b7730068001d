#pragma once
// The keys of the engine's one timer map and its deadline arithmetic. Deadlines are
// instants of the host's monotonic clock in milliseconds; the engine reads no clock.

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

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

// One entry taken off a deadline map because it was due.
template <class Key>
struct DueEntry {
    std::uint64_t deadline;
    Key key;
};

// A map from key to deadline: at most one deadline per key; arming a key that is present
// replaces its deadline, cancelling an absent key does nothing. Beside the entries by key it
// keeps an index ordered by (deadline, key), so the earliest deadline and the due entries
// are read off its front: their cost does not grow with the number of keys armed, and
// arming or cancelling one costs O(log n). A copy holds the same entries with an index of
// its own. Instantiated for `TimerKey` (the engine's timers) and for label texts (the
// deadlines of labeled commands).
template <class Key>
class DeadlineMap {
  public:
    DeadlineMap() = default;
    DeadlineMap(const DeadlineMap& other);
    DeadlineMap& operator=(const DeadlineMap& other);
    DeadlineMap(DeadlineMap&&) = default;
    DeadlineMap& operator=(DeadlineMap&&) = default;

    bool empty() const { return by_key_.empty(); }
    std::size_t size() const { return by_key_.size(); }
    bool contains(const Key& key) const { return by_key_.contains(key); }
    // The deadline armed for `key`; absent when it is not armed.
    std::optional<std::uint64_t> deadline(const Key& key) const;
    // The smallest deadline armed; absent when none is.
    std::optional<std::uint64_t> earliest() const;

    // Arms `key` at `deadline`, replacing the deadline it had.
    void insert_or_assign(Key key, std::uint64_t deadline);
    // Cancels `key`; nothing when it is not armed.
    void erase(const Key& key);
    // What every parsed received line does: arms `Keepalive` at `deadline` and cancels
    // `PongDeadline`. Both lead the key order (a variant orders by alternative first), so
    // neither is searched for.
    void rearm_keepalive(std::uint64_t deadline) requires std::same_as<Key, TimerKey>;
    // Removes every entry whose deadline is at or before `now`, all of them before the
    // caller handles any, and returns them by deadline; equal deadlines keep key order.
    std::vector<DueEntry<Key>> take_due(std::uint64_t now);

  private:
    struct Slot;
    using Entry = std::pair<const Key, Slot>;
    struct ByDeadline {
        bool operator()(const Entry* a, const Entry* b) const;
    };
    // Points at the entries of `by_key_`, whose nodes never move.
    using Index = std::set<const Entry*, ByDeadline>;
    struct Slot {
        std::uint64_t deadline;
        typename Index::iterator position;  // this entry in `by_deadline_`
    };

    void add_to_index(Entry& entry);
    void move_deadline(Slot& slot, std::uint64_t deadline);
    void erase_entry(typename std::map<Key, Slot>::iterator entry);
    void rebuild_index();

    std::map<Key, Slot> by_key_;
    Index by_deadline_;
};

// The engine's one timer map.
using TimerMap = DeadlineMap<TimerKey>;
using DueTimer = DueEntry<TimerKey>;

// Both instances are compiled once, in timers.cpp.
extern template class DeadlineMap<TimerKey>;
extern template class DeadlineMap<std::string>;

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
