#pragma once
// A first-in first-out queue in one contiguous buffer, for the engine's event queue.
//
// An event is larger than the block a std::deque allocates, so a deque of events allocated
// and freed once per event. Here the host's drain (taken from the front, or cleared) keeps
// the buffer, and a busy connection queues events without allocating. A buffer grown past
// `kept_bytes` by a burst is given back once the queue no longer needs it: when the queue
// runs dry, or when what is left fills less than a quarter of it.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace tamber::engine {

template <typename T>
class Fifo {
  public:
    using value_type = T;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    // Capacity, in bytes, that a drained queue keeps for the next burst.
    static constexpr std::size_t kept_bytes = 512 * 1024;

    bool empty() const { return head_ == items_.size(); }
    std::size_t size() const { return items_.size() - head_; }
    std::size_t capacity() const { return items_.capacity(); }

    T& front() { return items_[head_]; }
    const T& front() const { return items_[head_]; }
    T& back() { return items_.back(); }
    const T& back() const { return items_.back(); }
    T& operator[](std::size_t i) { return items_[head_ + i]; }
    const T& operator[](std::size_t i) const { return items_[head_ + i]; }

    iterator begin() { return items_.begin() + static_cast<std::ptrdiff_t>(head_); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin() + static_cast<std::ptrdiff_t>(head_); }
    const_iterator end() const { return items_.end(); }

    void push_back(const T& item) { items_.push_back(item); }
    void push_back(T&& item) { items_.push_back(std::move(item)); }
    template <typename... Args>
    T& emplace_back(Args&&... args) {
        return items_.emplace_back(std::forward<Args>(args)...);
    }

    void pop_front() { drop_front(1); }

    // Removes [first, last); removing from the front costs no moves.
    iterator erase(const_iterator first, const_iterator last) {
        if (first == begin()) {
            drop_front(static_cast<std::size_t>(last - first));
            return begin();
        }
        return items_.erase(first, last);
    }

    void clear() {
        items_.clear();
        head_ = 0;
        if (oversized()) std::vector<T>().swap(items_);
    }

    bool operator==(const Fifo& other) const {
        return size() == other.size() && std::equal(begin(), end(), other.begin());
    }

  private:
    void drop_front(std::size_t n) {
        for (std::size_t i = head_; i < head_ + n; ++i) items_[i] = T();  // frees what it held
        head_ += n;
        if (head_ == items_.size()) {
            clear();
        } else if (head_ >= 64 && head_ * 2 >= items_.size()) {
            // Taken in parts without ever running dry: move the rest to the front, into a
            // smaller buffer when the rest would leave most of this one unused.
            const auto rest = items_.begin() + static_cast<std::ptrdiff_t>(head_);
            if (oversized() && size() < items_.capacity() / 4) {
                std::vector<T> smaller;
                smaller.reserve(size() * 2);
                std::move(rest, items_.end(), std::back_inserter(smaller));
                items_.swap(smaller);
            } else {
                items_.erase(items_.begin(), rest);
            }
            head_ = 0;
        }
    }

    bool oversized() const { return items_.capacity() * sizeof(T) > kept_bytes; }

    std::vector<T> items_;
    std::size_t head_ = 0;
};

}  // namespace tamber::engine
