#pragma once
// The msgid index of a message log: msgid to the stored message that carries it.
//
// A busy channel inserts one msgid and evicts one for every message it receives, and the
// index is only ever searched for one exact msgid, so it is an open-addressing hash table
// with linear probing. It keeps no copy of a msgid: a slot points at the log's entry, whose
// message holds the msgid, and keeps the msgid's hash. One control byte per slot (empty, or
// seven bits of the hash) lets a probe skip foreign entries without touching them; deletion
// shifts the rest of a cluster back, so no tombstones pile up.
//
// Msgids come from the server, and a hash without a secret can be steered: a hostile server
// finds at will msgids that share a home slot, or the whole hash. So the table never walks
// far. An entry lies at most `searched_in_place` slots past its home; one that finds no room
// there is spilled into a tree ordered by the msgid itself, and its home slot counts it, so
// that only a search from a home that spilled looks in the tree. Each operation then costs
// at most `searched_in_place` slots and a logarithm of the spilled entries, whatever the
// keys; ordinary traffic never spills and never touches the tree.
//
// Iteration order is unspecified: whoever needs the msgids in byte order sorts them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "engine/indexed_list.hpp"
#include "engine/message_key.hpp"

namespace tamber::engine {

class StoredMessage;

// The hash of a msgid for `MsgidIndex`: eight bytes a step, then a final mix that spreads
// every input bit over the slot bits (low) and the control bits (high).
inline std::uint64_t hash_msgid(std::string_view msgid) noexcept {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ msgid.size();
    std::size_t i = 0;
    for (; i + 8 <= msgid.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, msgid.data() + i, 8);
        h = (h ^ word) * 0x9fb21c651e98df25ULL;
        h ^= h >> 29;
    }
    if (i < msgid.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, msgid.data() + i, msgid.size() - i);
        h = (h ^ word) * 0x9fb21c651e98df25ULL;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

struct MsgidHash {
    std::uint64_t operator()(std::string_view msgid) const noexcept { return hash_msgid(msgid); }
};

// `Entry` is a pair whose `second` has `msgid()`, an optional text. `Hash` maps a msgid to
// 64 bits; a test may give one that sends every msgid to the same value.
template <class EntryType, class Hash = MsgidHash>
class BasicMsgidIndex {
  public:
    using Entry = EntryType;

    BasicMsgidIndex() = default;
    // The slots point into one log's map, so an index is moved with its log, never copied.
    BasicMsgidIndex(const BasicMsgidIndex&) = delete;
    BasicMsgidIndex& operator=(const BasicMsgidIndex&) = delete;
    BasicMsgidIndex(BasicMsgidIndex&& other) noexcept { swap(other); }
    BasicMsgidIndex& operator=(BasicMsgidIndex&& other) noexcept {
        BasicMsgidIndex taken;
        taken.swap(other);
        swap(taken);
        return *this;
    }
    ~BasicMsgidIndex() = default;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // The indexed entry whose message carries that msgid, or nullptr.
    Entry* find(std::string_view msgid) const;

    // Indexes the entry under its message's msgid, which it must have; false, and no
    // change, when an entry with that msgid is held. The entry must stay where it is until
    // it is erased.
    bool insert(Entry& entry);
    // Removes this entry; false when it is not indexed.
    bool erase(const Entry& entry);
    void clear() { *this = BasicMsgidIndex(); }

    // Calls `visit(entry)` for every indexed entry, in no particular order.
    template <typename Visit>
    void for_each(Visit&& visit) const;

  private:
    struct Slot {
        Entry* entry = nullptr;
        std::uint64_t hash = 0;
    };
    // Where a probe ended: at the slot holding the msgid, at the free slot where it would go,
    // or with no free slot within reach of its home.
    struct Probe {
        std::size_t slot;
        bool found;
        bool room;
    };
    // The spilled entries, ordered by msgid; a msgid alone finds its entry.
    struct ByMsgid {
        using is_transparent = void;
        static std::string_view key(const Entry* entry) { return msgid_of(*entry); }
        static std::string_view key(std::string_view msgid) { return msgid; }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            return key(a) < key(b);
        }
    };
    // A home slot's count of spilled entries stops here and then stays, until the table is
    // rebuilt: it only has to tell "none" from "some".
    static constexpr std::uint8_t spill_count_cap = 0xff;

    static std::string_view msgid_of(const Entry& entry) { return *entry.second.msgid(); }
    // The control byte of an occupied slot: the top seven bits of the hash, never 0.
    static std::uint8_t tag_of(std::uint64_t hash) {
        return static_cast<std::uint8_t>(0x80 | (hash >> 57));
    }
    std::size_t home_of(std::uint64_t hash) const { return hash & (capacity_ - 1); }
    bool may_have_spilled(std::size_t home) const { return spilled_ && spilled_[home] != 0; }

    Probe probe(std::string_view msgid, std::uint64_t hash) const;
    // Stores the entry in the free slot the probe found, or else in the spill tree.
    void place(Entry& entry, std::uint64_t hash, const Probe& probe);
    void spill(Entry& entry, std::uint64_t hash);
    bool erase_spilled(const Entry& entry, std::size_t home);
    void grow();
    void swap(BasicMsgidIndex& other) noexcept;

    // `capacity_` slots, a power of two, or none at all; control byte 0 marks an empty slot.
    std::unique_ptr<std::uint8_t[]> control_;
    std::unique_ptr<Slot[]> slots_;
    // Per home slot, how many spilled entries have it as home (capped); null while none is.
    std::unique_ptr<std::uint8_t[]> spilled_;
    std::set<Entry*, ByMsgid> spill_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;    // every entry indexed
    std::size_t placed_ = 0;  // those in the table
};

template <class E, class H>
void BasicMsgidIndex<E, H>::swap(BasicMsgidIndex& other) noexcept {
    std::swap(control_, other.control_);
    std::swap(slots_, other.slots_);
    std::swap(spilled_, other.spilled_);
    spill_.swap(other.spill_);
    std::swap(capacity_, other.capacity_);
    std::swap(size_, other.size_);
    std::swap(placed_, other.placed_);
}

template <class E, class H>
auto BasicMsgidIndex<E, H>::probe(std::string_view msgid, std::uint64_t hash) const -> Probe {
    const std::size_t mask = capacity_ - 1;
    const std::uint8_t tag = tag_of(hash);
    std::size_t slot = hash & mask;
    // The table is at most three quarters full, so an empty slot ends the walk before it
    // could come round to its start, even in a table smaller than the reach.
    for (std::size_t step = 0; step < searched_in_place; ++step, slot = (slot + 1) & mask) {
        if (control_[slot] == 0) return {slot, false, true};
        if (control_[slot] == tag && slots_[slot].hash == hash &&
            msgid_of(*slots_[slot].entry) == msgid)
            return {slot, true, true};
    }
    return {slot, false, false};
}

template <class E, class H>
auto BasicMsgidIndex<E, H>::find(std::string_view msgid) const -> Entry* {
    if (size_ == 0) return nullptr;
    const std::uint64_t hash = H{}(msgid);
    const Probe found = probe(msgid, hash);
    if (found.found) return slots_[found.slot].entry;
    if (!may_have_spilled(home_of(hash))) return nullptr;
    const auto spilled = spill_.find(msgid);
    return spilled == spill_.end() ? nullptr : *spilled;
}

template <class E, class H>
void BasicMsgidIndex<E, H>::place(Entry& entry, std::uint64_t hash, const Probe& probe) {
    if (!probe.room) {
        spill(entry, hash);
        return;
    }
    control_[probe.slot] = tag_of(hash);
    slots_[probe.slot] = Slot{&entry, hash};
    ++placed_;
}

template <class E, class H>
void BasicMsgidIndex<E, H>::spill(Entry& entry, std::uint64_t hash) {
    if (!spilled_) spilled_ = std::make_unique<std::uint8_t[]>(capacity_);
    std::uint8_t& count = spilled_[home_of(hash)];
    if (count != spill_count_cap) ++count;
    spill_.insert(&entry);
}

template <class E, class H>
void BasicMsgidIndex<E, H>::grow() {
    BasicMsgidIndex bigger;
    bigger.capacity_ = capacity_ == 0 ? 8 : capacity_ * 2;
    bigger.control_ = std::make_unique<std::uint8_t[]>(bigger.capacity_);
    bigger.slots_ = std::make_unique<Slot[]>(bigger.capacity_);
    // No two entries share a msgid, so each goes to the first free slot within reach.
    const auto replace = [&](Entry& entry, std::uint64_t hash) {
        const std::size_t mask = bigger.capacity_ - 1;
        std::size_t slot = hash & mask;
        std::size_t step = 0;
        for (; step < searched_in_place && bigger.control_[slot] != 0; ++step)
            slot = (slot + 1) & mask;
        bigger.place(entry, hash, Probe{slot, false, step < searched_in_place});
    };
    for (std::size_t slot = 0; slot < capacity_; ++slot) {
        if (control_[slot] != 0) replace(*slots_[slot].entry, slots_[slot].hash);
    }
    // A spilled entry may find room in the wider table; the counts are made anew.
    for (Entry* entry : spill_) replace(*entry, H{}(msgid_of(*entry)));
    bigger.size_ = size_;
    *this = std::move(bigger);
}

template <class E, class H>
bool BasicMsgidIndex<E, H>::insert(Entry& entry) {
    const std::string_view msgid = msgid_of(entry);
    // At most three quarters full, so that probes stay short. Growing before the search lets
    // one walk both find a held msgid and end at the free slot.
    if ((placed_ + 1) * 4 > capacity_ * 3) grow();
    const std::uint64_t hash = H{}(msgid);
    const Probe found = probe(msgid, hash);
    if (found.found) return false;
    if (may_have_spilled(home_of(hash)) && spill_.contains(msgid)) return false;
    place(entry, hash, found);
    ++size_;
    return true;
}

template <class E, class H>
bool BasicMsgidIndex<E, H>::erase_spilled(const Entry& entry, std::size_t home) {
    if (!may_have_spilled(home)) return false;
    const auto spilled = spill_.find(msgid_of(entry));
    if (spilled == spill_.end() || *spilled != &entry) return false;
    spill_.erase(spilled);
    if (spilled_[home] != spill_count_cap) --spilled_[home];
    // With no spilled entry left every count is zero: drop them all at once.
    if (spill_.empty()) spilled_.reset();
    --size_;
    return true;
}

template <class E, class H>
bool BasicMsgidIndex<E, H>::erase(const Entry& entry) {
    if (size_ == 0) return false;
    const std::uint64_t hash = H{}(msgid_of(entry));
    const std::size_t mask = capacity_ - 1;
    // The entry itself, found by its address within reach of its home: no text compared.
    std::size_t hole = hash & mask;
    std::size_t step = 0;
    for (; step < searched_in_place && control_[hole] != 0 && slots_[hole].entry != &entry; ++step)
        hole = (hole + 1) & mask;
    if (step == searched_in_place || control_[hole] == 0) return erase_spilled(entry, hash & mask);
    // Shift back every later entry of the cluster whose home slot is not between the hole
    // and itself, so that each entry stays reachable from its home without a gap. An entry
    // `searched_in_place` or more past the hole lies nearer than that to its home, so its home
    // is past the hole: the walk stops there.
    for (std::size_t next = (hole + 1) & mask; control_[next] != 0; next = (next + 1) & mask) {
        const std::size_t distance = (next - hole) & mask;
        if (distance >= searched_in_place) break;
        if (((next - home_of(slots_[next].hash)) & mask) >= distance) {
            control_[hole] = control_[next];
            slots_[hole] = slots_[next];
            hole = next;
        }
    }
    control_[hole] = 0;
    slots_[hole] = Slot{};
    --placed_;
    --size_;
    return true;
}

template <class E, class H>
template <typename Visit>
void BasicMsgidIndex<E, H>::for_each(Visit&& visit) const {
    for (std::size_t slot = 0; slot < capacity_; ++slot) {
        if (control_[slot] != 0) visit(std::as_const(*slots_[slot].entry));
    }
    for (const Entry* entry : spill_) visit(*entry);
}

// A stored message under its key, as the log's map holds it.
using MsgidIndex = BasicMsgidIndex<std::pair<const MessageKey, StoredMessage>>;

}  // namespace tamber::engine
