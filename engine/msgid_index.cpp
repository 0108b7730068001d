#include "engine/msgid_index.hpp"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace tamber::engine {
namespace {

// The control byte of an occupied slot: the top seven bits of the hash, never 0.
std::uint8_t tag_of(std::uint64_t hash) {
    return static_cast<std::uint8_t>(0x80 | (hash >> 57));
}

std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

}  // namespace

std::uint64_t hash_msgid(std::string_view msgid) noexcept {
    // Eight bytes a step; the final mix spreads every input bit over the slot bits (low)
    // and the control bits (high).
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
    return mix(h);
}

MsgidIndex::MsgidIndex(const MsgidIndex& other) : capacity_(other.capacity_), size_(other.size_) {
    if (capacity_ == 0) return;
    control_ = std::make_unique<std::uint8_t[]>(capacity_);
    entries_ = std::make_unique<Entry[]>(capacity_);
    std::memcpy(control_.get(), other.control_.get(), capacity_);
    for (std::size_t slot = 0; slot < capacity_; ++slot) {
        if (control_[slot] != 0) entries_[slot] = other.entries_[slot];
    }
}

MsgidIndex::MsgidIndex(MsgidIndex&& other) noexcept
    : control_(std::move(other.control_)),
      entries_(std::move(other.entries_)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)) {}

MsgidIndex& MsgidIndex::operator=(const MsgidIndex& other) {
    if (this != &other) *this = MsgidIndex(other);
    return *this;
}

MsgidIndex& MsgidIndex::operator=(MsgidIndex&& other) noexcept {
    control_ = std::move(other.control_);
    entries_ = std::move(other.entries_);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
    return *this;
}

MsgidIndex::~MsgidIndex() = default;

std::size_t MsgidIndex::probe(std::string_view msgid, std::uint64_t hash) const {
    const std::size_t mask = capacity_ - 1;
    const std::uint8_t tag = tag_of(hash);
    std::size_t slot = hash & mask;
    for (; control_[slot] != 0; slot = (slot + 1) & mask) {
        if (control_[slot] == tag && entries_[slot].hash == hash && entries_[slot].msgid == msgid)
            break;
    }
    return slot;
}

const MessageKey* MsgidIndex::find(std::string_view msgid) const {
    if (size_ == 0) return nullptr;
    const std::size_t slot = probe(msgid, hash_msgid(msgid));
    return control_[slot] == 0 ? nullptr : &entries_[slot].key;
}

const MessageKey& MsgidIndex::at(std::string_view msgid) const {
    const MessageKey* key = find(msgid);
    if (key == nullptr) throw std::out_of_range("msgid not in the index");
    return *key;
}

void MsgidIndex::place(Entry&& entry) {
    const std::size_t mask = capacity_ - 1;
    std::size_t slot = entry.hash & mask;
    while (control_[slot] != 0) slot = (slot + 1) & mask;
    control_[slot] = tag_of(entry.hash);
    entries_[slot] = std::move(entry);
}

void MsgidIndex::grow() {
    MsgidIndex bigger;
    bigger.capacity_ = capacity_ == 0 ? 8 : capacity_ * 2;
    bigger.control_ = std::make_unique<std::uint8_t[]>(bigger.capacity_);
    bigger.entries_ = std::make_unique<Entry[]>(bigger.capacity_);
    for (std::size_t slot = 0; slot < capacity_; ++slot) {
        if (control_[slot] != 0) bigger.place(std::move(entries_[slot]));
    }
    bigger.size_ = size_;
    *this = std::move(bigger);
}

bool MsgidIndex::insert(std::string_view msgid, const MessageKey& key) {
    // At most three quarters full, so that probes stay short. Growing before the search
    // lets one walk of the cluster both find a held msgid and end at the free slot.
    if ((size_ + 1) * 4 > capacity_ * 3) grow();
    const std::uint64_t hash = hash_msgid(msgid);
    const std::size_t slot = probe(msgid, hash);
    if (control_[slot] != 0) return false;
    control_[slot] = tag_of(hash);
    entries_[slot] = Entry{std::string(msgid), key, hash};
    ++size_;
    return true;
}

bool MsgidIndex::erase(std::string_view msgid) {
    if (size_ == 0) return false;
    std::size_t hole = probe(msgid, hash_msgid(msgid));
    if (control_[hole] == 0) return false;
    // Shift back every later entry of the cluster whose home slot is not between the hole
    // and itself, so that each entry stays reachable from its home without a gap.
    const std::size_t mask = capacity_ - 1;
    for (std::size_t next = (hole + 1) & mask; control_[next] != 0; next = (next + 1) & mask) {
        const std::size_t home = entries_[next].hash & mask;
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            control_[hole] = control_[next];
            entries_[hole] = std::move(entries_[next]);
            hole = next;
        }
    }
    control_[hole] = 0;
    entries_[hole] = Entry{};
    --size_;
    return true;
}

void MsgidIndex::clear() {
    *this = MsgidIndex();
}

bool MsgidIndex::operator==(const MsgidIndex& other) const {
    if (size_ != other.size_) return false;
    bool same = true;
    for_each([&](std::string_view msgid, const MessageKey& key) {
        const MessageKey* found = other.find(msgid);
        same = same && found != nullptr && *found == key;
    });
    return same;
}

}  // namespace tamber::engine
