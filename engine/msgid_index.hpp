#pragma once
// The msgid index of a message log: msgid to the key of the message that carries it.
//
// A busy channel inserts one msgid and evicts one for every message it receives, and the
// index is only ever searched for one exact msgid, so it is an open-addressing hash table
// with linear probing. One control byte per slot (empty, or seven bits of the hash) lets a
// probe skip foreign entries without touching them; deletion shifts the rest of a cluster
// back, so no tombstones pile up. Iteration order is unspecified: whoever needs the msgids in
// byte order sorts them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/message_key.hpp"

namespace tamber::engine {

// The hash of a msgid for `MsgidIndex`.
std::uint64_t hash_msgid(std::string_view msgid) noexcept;

class MsgidIndex {
  public:
    struct Entry {
        std::string msgid;
        MessageKey key;
        std::uint64_t hash = 0;
    };

    MsgidIndex() = default;
    MsgidIndex(const MsgidIndex& other);
    MsgidIndex(MsgidIndex&& other) noexcept;
    MsgidIndex& operator=(const MsgidIndex& other);
    MsgidIndex& operator=(MsgidIndex&& other) noexcept;
    ~MsgidIndex();

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // The key stored for that msgid, or nullptr. Valid until the index next changes.
    const MessageKey* find(std::string_view msgid) const;
    bool contains(std::string_view msgid) const { return find(msgid) != nullptr; }
    // The key stored for that msgid; throws `std::out_of_range` when there is none.
    const MessageKey& at(std::string_view msgid) const;

    // Maps the msgid to the key; false, and no change, when the msgid is already held.
    bool insert(std::string_view msgid, const MessageKey& key);
    // Removes the msgid; false when it was not held.
    bool erase(std::string_view msgid);
    void clear();

    // Calls `visit(msgid, key)` for every entry, in no particular order.
    template <typename Visit>
    void for_each(Visit&& visit) const;

    // The same msgids with the same keys, whatever the order of insertion.
    bool operator==(const MsgidIndex& other) const;

  private:
    // The slot holding the msgid, or else the empty slot that ends its cluster.
    std::size_t probe(std::string_view msgid, std::uint64_t hash) const;
    void grow();
    void place(Entry&& entry);

    // `capacity_` slots, a power of two, or none at all; control byte 0 marks an empty slot.
    std::unique_ptr<std::uint8_t[]> control_;
    std::unique_ptr<Entry[]> entries_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

template <typename Visit>
void MsgidIndex::for_each(Visit&& visit) const {
    for (std::size_t slot = 0; slot < capacity_; ++slot) {
        if (control_[slot] != 0) visit(std::string_view(entries_[slot].msgid), entries_[slot].key);
    }
}

}  // namespace tamber::engine
