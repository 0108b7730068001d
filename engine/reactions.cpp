#include "engine/reactions.hpp"

#include <algorithm>
#include <utility>

#include "engine/indexed_list.hpp"

namespace tamber::engine {

// The index of a long list: every nick held, found in a logarithm whatever nicks a server
// sends; a place whose nick was taken back is a hole, left out of the index and skipped by
// iteration, until `squeeze`.
struct ReactionNicks::Index {
    // A nick under its hash. Ordered by the hash, a number at hand, then by the nick: ordinary
    // nicks are told apart by their hashes alone, and nicks made to share one hash cost a
    // logarithm of compared texts, not a walk. Keeps its own copy of the nick: the list's
    // strings move whenever it grows.
    struct Key {
        std::size_t hash;
        std::string nick;
    };
    struct Probe {
        std::size_t hash;
        std::string_view nick;
    };
    struct ByHashThenNick {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            if (a.hash != b.hash) return a.hash < b.hash;
            return std::string_view(a.nick) < std::string_view(b.nick);
        }
    };
    static Probe probe(std::string_view nick) {
        return {std::hash<std::string_view>{}(nick), nick};
    }

    std::vector<bool> holes;  // per place of `nicks_`
    std::size_t hole_count = 0;
    // Nick -> its places (more than one only where the record repeated it).
    std::multimap<Key, std::size_t, ByHashThenNick> places;

    void add(const std::string& nick, std::size_t place) {
        places.emplace(Key{probe(nick).hash, nick}, place);
    }
};

ReactionNicks::ReactionNicks(const std::vector<std::string>& nicks) {
    for (const std::string& nick : nicks) append(nick);
}

ReactionNicks::ReactionNicks(const ReactionNicks& other)
    : nicks_(other.nicks_),
      index_(other.index_ ? std::make_unique<Index>(*other.index_) : nullptr) {}

ReactionNicks& ReactionNicks::operator=(const ReactionNicks& other) {
    if (this != &other) *this = ReactionNicks(other);
    return *this;
}

ReactionNicks::ReactionNicks() = default;
ReactionNicks::ReactionNicks(ReactionNicks&&) noexcept = default;
ReactionNicks& ReactionNicks::operator=(ReactionNicks&&) noexcept = default;
ReactionNicks::~ReactionNicks() = default;

std::size_t ReactionNicks::size() const {
    return nicks_.size() - (index_ ? index_->hole_count : 0);
}

std::size_t ReactionNicks::live_from(std::size_t place) const {
    if (index_) {
        while (place < nicks_.size() && index_->holes[place]) ++place;
    }
    return place;
}

bool ReactionNicks::contains(std::string_view nick) const {
    if (!index_) return std::ranges::find(nicks_, nick) != nicks_.end();
    return index_->places.contains(Index::probe(nick));
}

bool ReactionNicks::add(std::string nick) {
    if (contains(nick)) return false;
    append(std::move(nick));
    return true;
}

void ReactionNicks::append(std::string nick) {
    nicks_.push_back(std::move(nick));
    if (index_) {
        index_->holes.push_back(false);
        index_->add(nicks_.back(), nicks_.size() - 1);
    } else if (nicks_.size() > searched_in_place) {
        build_index();
    }
}

void ReactionNicks::remove(std::string_view nick) {
    if (!index_) {
        std::erase(nicks_, nick);
        return;
    }
    // A hole keeps its text until `squeeze`, so `nick` may even view the list itself.
    const auto [first, last] = index_->places.equal_range(Index::probe(nick));
    for (auto entry = first; entry != last; ++entry) {
        index_->holes[entry->second] = true;
        ++index_->hole_count;
    }
    index_->places.erase(first, last);
    if (index_->hole_count > size()) squeeze();
}

void ReactionNicks::build_index() {
    index_ = std::make_unique<Index>();
    index_->holes.assign(nicks_.size(), false);
    for (std::size_t place = 0; place < nicks_.size(); ++place) index_->add(nicks_[place], place);
}

void ReactionNicks::squeeze() {
    std::vector<std::string> kept;
    kept.reserve(size());
    for (std::size_t place = 0; place < nicks_.size(); ++place)
        if (!index_->holes[place]) kept.push_back(std::move(nicks_[place]));
    nicks_ = std::move(kept);
    index_.reset();
    if (nicks_.size() > searched_in_place) build_index();
}

bool ReactionNicks::operator==(const ReactionNicks& other) const {
    return size() == other.size() && std::equal(begin(), end(), other.begin());
}

Reactions::Reactions(const ReactionMap& reactions) {
    for (const auto& [emoji, nicks] : reactions) by_emoji_.emplace(emoji, ReactionNicks(nicks));
}

void Reactions::add(std::string_view emoji, std::string nick) {
    auto entry = by_emoji_.find(emoji);
    if (entry == by_emoji_.end())
        entry = by_emoji_.emplace(std::string(emoji), ReactionNicks()).first;
    entry->second.add(std::move(nick));
}

void Reactions::remove(std::string_view emoji, std::string_view nick) {
    const auto entry = by_emoji_.find(emoji);
    if (entry == by_emoji_.end()) return;
    entry->second.remove(nick);
    if (entry->second.empty()) by_emoji_.erase(entry);
}

ReactionMap Reactions::map() const {
    ReactionMap record;
    for (const auto& [emoji, nicks] : by_emoji_) record.emplace(emoji, nicks.list());
    return record;
}

}  // namespace tamber::engine
