#pragma once
// The reactions of one stored message: emoji to the folded nicks that reacted with it, in the
// order in which they reacted. `Reactions::add` and `Reactions::remove` hold the one rule of
// how a reaction is added and taken back.
//
// A hostile server may bring thousands of nicks onto one emoji, so a nick is found without
// walking its list: a short list (the usual case) is searched in place, a longer one through
// an index of places ordered by the hash of their nick and then by the nick itself, so that no
// choice of nicks makes it slow. A nick taken back from a long list leaves a hole instead of
// shifting the nicks after it; the holes are squeezed out once they outnumber the nicks, so
// each change costs an amortized logarithm and the memory stays proportional to the nicks
// held.

#include <cstddef>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tamber::engine {

// Reactions as a record holds them: emoji to folded nicks, in the order in which they reacted.
using ReactionMap = std::map<std::string, std::vector<std::string>>;

// The folded nicks of one emoji, in the order in which they reacted. Iterates the nicks in
// that order; iterators and references stay valid until the list next changes.
class ReactionNicks {
  public:
    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string*;
        using reference = const std::string&;

        const_iterator() = default;
        reference operator*() const { return list_->nicks_[place_]; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++() {
            place_ = list_->live_from(place_ + 1);
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return place_ == other.place_; }

      private:
        friend class ReactionNicks;
        const_iterator(const ReactionNicks* list, std::size_t place) : list_(list), place_(place) {}
        const ReactionNicks* list_ = nullptr;
        std::size_t place_ = 0;
    };

    ReactionNicks();
    // The nicks as given, in that order, repeats included.
    explicit ReactionNicks(const std::vector<std::string>& nicks);
    ReactionNicks(const ReactionNicks& other);
    ReactionNicks& operator=(const ReactionNicks& other);
    ReactionNicks(ReactionNicks&&) noexcept;
    ReactionNicks& operator=(ReactionNicks&&) noexcept;
    ~ReactionNicks();

    const_iterator begin() const { return {this, live_from(0)}; }
    const_iterator end() const { return {this, nicks_.size()}; }
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    bool contains(std::string_view nick) const;

    // Appends the nick unless the list holds it; false when it does.
    bool add(std::string nick);
    // Removes every entry equal to the nick; the others keep their order.
    void remove(std::string_view nick);

    std::vector<std::string> list() const { return {begin(), end()}; }
    // The same nicks in the same order.
    bool operator==(const ReactionNicks& other) const;

  private:
    struct Index;

    void append(std::string nick);
    // The first place at or after `place` that holds a nick (not a hole), or the end.
    std::size_t live_from(std::size_t place) const;
    void build_index();
    // Drops the holes, and the index when the list has become short again.
    void squeeze();

    // The nicks at their places; a long list may have holes among them (see `Index`).
    std::vector<std::string> nicks_;
    std::unique_ptr<Index> index_;  // only for a long list
};

// The reactions of one message: emoji, in byte order, to their nicks.
class Reactions {
  public:
    using Map = std::map<std::string, ReactionNicks, std::less<>>;

    Reactions() = default;
    // As the record gives them, emoji with empty lists and repeated nicks included.
    explicit Reactions(const ReactionMap& reactions);

    bool empty() const { return by_emoji_.empty(); }
    Map::const_iterator begin() const { return by_emoji_.begin(); }
    Map::const_iterator end() const { return by_emoji_.end(); }

    // The nick reacts with the emoji: appended to the emoji's list unless the list holds it
    // already; an emoji without a list gets one.
    void add(std::string_view emoji, std::string nick);
    // The nick takes its reaction back: every entry of it goes from the emoji's list, the
    // others keep their order; an emoji whose list is then empty goes from the map.
    void remove(std::string_view emoji, std::string_view nick);

    // The record form.
    ReactionMap map() const;
    bool operator==(const Reactions& other) const = default;

  private:
    Map by_emoji_;
};

}  // namespace tamber::engine
