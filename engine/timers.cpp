/*
 * Keeps deadlines keyed by timer or label in a map paired with an index ordered by deadline, and
 * drives the engine's timers from the host's clock. Each index element points at a map entry, and
 * each entry holds its own index position, so arming, moving and cancelling update both sides
 * together. Engine::tick records the clock, takes every due timer off at once and then acts on
 * each by kind, while handle_typing arms or cancels a typing timer as typing notes arrive.
 */
#include "engine/timers.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/engine.hpp"

namespace tamber::engine {

template <class Key>
bool DeadlineMap<Key>::ByDeadline::operator()(const Entry* a, const Entry* b) const {
    // Ties on deadline fall to the key, so no two entries compare equal in the set and equal
    // deadlines come out in key order.
    if (a->second.deadline != b->second.deadline) return a->second.deadline < b->second.deadline;
    return a->first < b->first;
}

template <class Key>
DeadlineMap<Key>::DeadlineMap(const DeadlineMap& other) : by_key_(other.by_key_) {
    rebuild_index();
}

template <class Key>
DeadlineMap<Key>& DeadlineMap<Key>::operator=(const DeadlineMap& other) {
    if (this != &other) {
        by_key_ = other.by_key_;
        rebuild_index();
    }
    return *this;
}

// The copied slots still point into the other map's index.
template <class Key>
void DeadlineMap<Key>::rebuild_index() {
    by_deadline_.clear();
    for (Entry& entry : by_key_) add_to_index(entry);
}

template <class Key>
std::optional<std::uint64_t> DeadlineMap<Key>::deadline(const Key& key) const {
    const auto entry = by_key_.find(key);
    if (entry == by_key_.end()) return std::nullopt;
    return entry->second.deadline;
}

template <class Key>
std::optional<std::uint64_t> DeadlineMap<Key>::earliest() const {
    if (by_deadline_.empty()) return std::nullopt;
    return (*by_deadline_.begin())->second.deadline;
}

template <class Key>
void DeadlineMap<Key>::insert_or_assign(Key key, std::uint64_t deadline) {
    // The position is left empty here and filled by add_to_index; for a key already armed,
    // try_emplace leaves the key and slot untouched and only the deadline moves.
    const auto [entry, inserted] = by_key_.try_emplace(std::move(key), Slot{deadline, {}});
    if (inserted) {
        add_to_index(*entry);
    } else {
        move_deadline(entry->second, deadline);
    }
}

template <class Key>
void DeadlineMap<Key>::add_to_index(Entry& entry) {
    entry.second.position = by_deadline_.insert(&entry).first;
}

// The index node is taken out before its order changes and put back without allocating.
template <class Key>
void DeadlineMap<Key>::move_deadline(Slot& slot, std::uint64_t deadline) {
    if (slot.deadline == deadline) return;
    auto node = by_deadline_.extract(slot.position);
    slot.deadline = deadline;
    slot.position = by_deadline_.insert(std::move(node)).position;
}

template <class Key>
void DeadlineMap<Key>::erase(const Key& key) {
    const auto entry = by_key_.find(key);
    if (entry != by_key_.end()) erase_entry(entry);
}

template <class Key>
void DeadlineMap<Key>::erase_entry(typename std::map<Key, Slot>::iterator entry) {
    by_deadline_.erase(entry->second.position);
    by_key_.erase(entry);
}

static_assert(std::is_same_v<std::variant_alternative_t<0, TimerKey>, timer::Keepalive> &&
                  std::is_same_v<std::variant_alternative_t<1, TimerKey>, timer::PongDeadline>,
              "the keep-alive timers lead the key order");

template <class Key>
void DeadlineMap<Key>::rearm_keepalive(
    std::uint64_t deadline) requires std::same_as<Key, TimerKey> {
    auto entry = by_key_.begin();
    // Keepalive is the first alternative, so when armed it is the map's first entry; the
    // static_assert above holds that order.
    if (entry != by_key_.end() && std::holds_alternative<timer::Keepalive>(entry->first)) {
        move_deadline(entry->second, deadline);
    } else {
        entry = by_key_.emplace_hint(entry, timer::Keepalive{}, Slot{deadline, {}});
        add_to_index(*entry);
    }
    // PongDeadline, the second alternative, can only be the entry right after Keepalive.
    if (++entry != by_key_.end() && std::holds_alternative<timer::PongDeadline>(entry->first))
        erase_entry(entry);
}

template <class Key>
std::vector<DueEntry<Key>> DeadlineMap<Key>::take_due(std::uint64_t now) {
    std::vector<DueEntry<Key>> due;
    while (!by_deadline_.empty()) {
        const auto first = by_deadline_.begin();
        const Entry& entry = **first;
        // The index runs by deadline, so the first entry later than now ends the pass: with
        // deadlines 5000 and 7000 and now 6000, only the first is taken.
        if (entry.second.deadline > now) break;
        // The index element is erased before its entry is extracted, so no index pointer outlives
        // its entry.
        by_deadline_.erase(first);
        auto node = by_key_.extract(entry.first);
        due.push_back({node.mapped().deadline, std::move(node.key())});
    }
    return due;
}

template class DeadlineMap<TimerKey>;
template class DeadlineMap<std::string>;

void Engine::tick(std::uint64_t monotonic, std::uint64_t unix) {
    monotonic_ms = monotonic;
    // The wall clock kept never moves backward, even when the host's reading does.
    unix_ms = std::max(unix_ms, unix);

    // Every due timer is taken before any is handled, so the PongDeadline armed below, 10000 ms
    // later, cannot fire in this tick.
    const std::vector<DueTimer> due = timers.take_due(monotonic_ms);

    for (const DueTimer& entry : due) {
        std::visit(
            [this](const auto& key) {
                using Key = std::decay_t<decltype(key)>;
                if constexpr (std::is_same_v<Key, timer::Keepalive>) {
                    // Keepalive is not armed again here; it stays off until rearm_keepalive arms
                    // it.
                    send_line(protocol::IrcMessage::new_1("PING", current_nick));
                    timers.insert_or_assign(timer::PongDeadline{},
                                            saturating_add(monotonic_ms, pong_wait_ms));
                } else if constexpr (std::is_same_v<Key, timer::PongDeadline>) {
                    events.push_back(event::link_dead{});
                } else if constexpr (std::is_same_v<Key, timer::Reconnect>) {
                    events.push_back(event::reconnect_after{0});
                } else {
                    if (model.set_typing(key.target, key.nick, false)) {
                        events.push_back(event::typing_changed{key.target, key.nick, false});
                    }
                }
            },
            entry.key);
    }

    expire_labels();
}

void Engine::handle_typing(const protocol::IrcMessage& message, std::string_view value) {
    const std::string& sender = message.source->name;
    // A typing note to a channel is filed under the channel, and any other under its sender.
    const std::string& target = isupport.is_channel(message.params[0]) ? message.params[0] : sender;
    const protocol::CaseMapping mapping = isupport.casemapping;
    std::string folded_target = mapping.fold(target);
    std::string folded_nick = mapping.fold(sender);
    // Only active arms the expiry, at monotonic_ms plus 6000 (1000 gives 7000); any other value
    // cancels it at once.
    const bool active = value == "active";

    timer::Typing key{folded_target, folded_nick};
    if (active) {
        timers.insert_or_assign(std::move(key), saturating_add(monotonic_ms, typing_expiry_ms));
    } else {
        timers.erase(key);
    }
    if (model.set_typing(folded_target, std::move(folded_nick), active)) {
        // The timer and the model use folded names, while the event carries the names as received.
        events.push_back(event::typing_changed{target, sender, active});
    }
}

}  // namespace tamber::engine
