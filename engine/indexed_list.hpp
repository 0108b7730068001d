#pragma once
// Entries in the order they were added, found by key: searched in place while there are few
// (the usual case, one or two), through an index ordered by the key once there are more, so
// that finding stays cheap however many a hostile line brings, whatever keys it chose.

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

namespace tamber::engine {

// Up to this many entries a linear search costs less than an index: the bound of every list
// of the engine that is searched in place while short and indexed past it, and of how far a
// hashed index walks from a key's home before it falls back to an order of the keys.
inline constexpr std::size_t searched_in_place = 16;

template <class Key, class Value>
class IndexedList {
  public:
    using Entry = std::pair<Key, Value>;

    // The value under the key; nullptr when absent.
    Value* find(const Key& key) {
        return const_cast<Value*>(static_cast<const IndexedList&>(*this).find(key));
    }
    const Value* find(const Key& key) const {
        if (!index_.empty()) {
            const auto found = index_.find(key);
            return found == index_.end() ? nullptr : &entries_[found->second].second;
        }
        for (const Entry& entry : entries_)
            if (entry.first == key) return &entry.second;
        return nullptr;
    }
    // Adds the key, which must be absent, with its value; returns the value.
    Value& add(Key key, Value value) {
        entries_.emplace_back(std::move(key), std::move(value));
        if (!index_.empty()) {
            index_.emplace(entries_.back().first, entries_.size() - 1);
        } else if (entries_.size() > searched_in_place) {
            for (std::size_t at = 0; at < entries_.size(); ++at)
                index_.emplace(entries_[at].first, at);
        }
        return entries_.back().second;
    }

    std::vector<Entry>& entries() { return entries_; }
    const std::vector<Entry>& entries() const { return entries_; }

  private:
    std::vector<Entry> entries_;
    std::map<Key, std::size_t> index_;  // key -> place in `entries_`
};

}  // namespace tamber::engine
