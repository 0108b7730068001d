#pragma once
// The msgid index of a message log: msgid to the stored message that carries it.
//
// A busy channel inserts one msgid and evicts one for every message it receives, and the
// index is only ever searched for one exact msgid, so it is an open-addressing hash table
// with linear probing. It keeps no copy of a msgid: a slot points at the log's entry, whose
// message holds the msgid, and keeps the msgid's hash. One control byte per slot (empty, or
// seven bits of the hash) lets a probe skip foreign entries without touching them; deletion
// shifts the rest of a cluster back, so no tombstones pile up. Iteration order is
// unspecified: whoever needs the msgids in byte order sorts them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "engine/message_key.hpp"

namespace tamber::engine {

class StoredMessage;

// The hash of a msgid for `MsgidIndex`.
std::uint64_t hash_msgid(std::string_view msgid) noexcept;

class MsgidIndex {
  public:
    // A stored message under its key, as the log's map holds it.
    using Entry = std::pair<const MessageKey, StoredMessage>;

    MsgidIndex() = default;
    // The slots point into one log's map, so an index is moved with its log, never copied.
    MsgidIndex(const MsgidIndex&) = delete;
    MsgidIndex& operator=(const MsgidIndex&) = delete;
    MsgidIndex(MsgidIndex&& other) noexcept;
    MsgidIndex& operator=(MsgidIndex&& other) noexcept;
    ~MsgidIndex();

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
    void clear();

    // Calls `visit(entry)` for every indexed entry, in no particular order.
    template <typename Visit>
    void for_each(Visit&& visit) const;

  private:
    struct Slot {
        Entry* entry = nullptr;
        std::uint64_t hash = 0;
    };

    // The slot holding an entry with that msgid, or else the empty slot that ends its cluster.
    std::size_t probe(std::string_view msgid, std::uint64_t hash) const;
    void grow();
    void place(const Slot& slot);

    // `capacity_` slots, a power of two, or none at all; control byte 0 marks an empty slot.
    std::unique_ptr<std::uint8_t[]> control_;
    std::unique_ptr<Slot[]> slots_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

template <typename Visit>
void MsgidIndex::for_each(Visit&& visit) const {
    for (std::size_t slot = 0; slot < capacity_; ++slot) {
        if (control_[slot] != 0) visit(std::as_const(*slots_[slot].entry));
    }
}

}  // namespace tamber::engine
