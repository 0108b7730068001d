#include "engine/msgid_index.hpp"

#include "engine/message_log.hpp"

#include <cstring>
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

MsgidIndex::MsgidIndex(MsgidIndex&& other) noexcept
    : control_(std::move(other.control_)),
      slots_(std::move(other.slots_)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)) {}

MsgidIndex& MsgidIndex::operator=(MsgidIndex&& other) noexcept {
    control_ = std::move(other.control_);
    slots_ = std::move(other.slots_);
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
        if (control_[slot] == tag && slots_[slot].hash == hash &&
            slots_[slot].entry->second.msgid() == msgid)
            break;
    }
    return slot;
}

MsgidIndex::Entry* MsgidIndex::find(std::string_view msgid) const {
    if (size_ == 0) return nullptr;
    const std::size_t slot = probe(msgid, hash_msgid(msgid));
    return control_[slot] == 0 ? nullptr : slots_[slot].entry;
}

void MsgidIndex::place(const Slot& moved) {
    const std::size_t mask = capacity_ - 1;
    std::size_t slot = moved.hash & mask;
    while (control_[slot] != 0) slot = (slot + 1) & mask;
    control_[slot] = tag_of(moved.hash);
    slots_[slot] = moved;
}

void MsgidIndex::grow() {
    MsgidIndex bigger;
    bigger.capacity_ = capacity_ == 0 ? 8 : capacity_ * 2;
    bigger.control_ = std::make_unique<std::uint8_t[]>(bigger.capacity_);
    bigger.slots_ = std::make_unique<Slot[]>(bigger.capacity_);
    for (std::size_t slot = 0; slot < capacity_; ++slot) {
        if (control_[slot] != 0) bigger.place(slots_[slot]);
    }
    bigger.size_ = size_;
    *this = std::move(bigger);
}

bool MsgidIndex::insert(Entry& entry) {
    const std::string_view msgid = *entry.second.msgid();
    // At most three quarters full, so that probes stay short. Growing before the search
    // lets one walk of the cluster both find a held msgid and end at the free slot.
    if ((size_ + 1) * 4 > capacity_ * 3) grow();
    const std::uint64_t hash = hash_msgid(msgid);
    const std::size_t slot = probe(msgid, hash);
    if (control_[slot] != 0) return false;
    control_[slot] = tag_of(hash);
    slots_[slot] = Slot{&entry, hash};
    ++size_;
    return true;
}

bool MsgidIndex::erase(const Entry& entry) {
    if (size_ == 0) return false;
    const std::uint64_t hash = hash_msgid(*entry.second.msgid());
    const std::size_t mask = capacity_ - 1;
    // The entry itself, found by its address along its msgid's cluster: no text compared.
    std::size_t hole = hash & mask;
    for (; control_[hole] != 0 && slots_[hole].entry != &entry; hole = (hole + 1) & mask) {
    }
    if (control_[hole] == 0) return false;
    // Shift back every later entry of the cluster whose home slot is not between the hole
    // and itself, so that each entry stays reachable from its home without a gap.
    for (std::size_t next = (hole + 1) & mask; control_[next] != 0; next = (next + 1) & mask) {
        const std::size_t home = slots_[next].hash & mask;
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            control_[hole] = control_[next];
            slots_[hole] = slots_[next];
            hole = next;
        }
    }
    control_[hole] = 0;
    slots_[hole] = Slot{};
    --size_;
    return true;
}

void MsgidIndex::clear() {
    *this = MsgidIndex();
}

}  // namespace tamber::engine
