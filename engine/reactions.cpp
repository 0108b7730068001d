#include "engine/reactions.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "engine/indexed_list.hpp"

namespace tamber::engine {

// The index of a long list: every nick held, found in a logarithm whatever nicks a server
// sends; a place whose nick was taken back is a hole, left out of the index and skipped by
// iteration, until `squeeze`.
struct ReactionNicks::Index {
    // A place of the list under the hash of its nick. Ordered by the hash, a number at hand,
    // then by the nick: ordinary nicks are told apart by their hashes alone, and nicks made to
    // share one hash cost a logarithm of compared texts, not a walk. The nicks stay in the
    // list: the order reads them from there.
    struct Entry {
        std::size_t hash;
        std::size_t place;
    };
    struct Probe {
        std::size_t hash;
        std::string_view nick;
    };
    struct Order {
        using is_transparent = void;
        const Index* index;
        std::string_view nick_of(const Entry& entry) const { return (*index->nicks)[entry.place]; }
        static std::string_view nick_of(const Probe& probe) { return probe.nick; }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            if (a.hash != b.hash) return a.hash < b.hash;
            return nick_of(a) < nick_of(b);
        }
    };
    static Probe probe(std::string_view nick) {
        return {std::hash<std::string_view>{}(nick), nick};
    }

    // Built for one list and kept with it: the order points at the index, the index at the
    // list, which the list keeps current when it moves.
    explicit Index(const std::vector<std::string>& list) : nicks(&list), places(Order{this}) {}
    Index(const Index&) = delete;
    Index& operator=(const Index&) = delete;

    void add(std::size_t place) { places.insert(Entry{probe((*nicks)[place]).hash, place}); }

    const std::vector<std::string>* nicks;
    std::vector<bool> holes;  // per place of `nicks_`
    std::size_t hole_count = 0;
    // More than one entry of a nick only where the record repeated it.
    std::multiset<Entry, Order> places;
};

ReactionNicks::ReactionNicks(const std::vector<std::string>& nicks) {
    for (const std::string& nick : nicks) append(nick);
}

// The copy holds the live nicks alone, in their order: its holes are squeezed out.
ReactionNicks::ReactionNicks(const ReactionNicks& other) {
    for (const std::string& nick : other) append(nick);
}

ReactionNicks& ReactionNicks::operator=(const ReactionNicks& other) {
    if (this != &other) *this = ReactionNicks(other);
    return *this;
}

ReactionNicks::ReactionNicks() = default;

ReactionNicks::ReactionNicks(ReactionNicks&& other) noexcept
    : nicks_(std::move(other.nicks_)), index_(std::move(other.index_)) {
    if (index_) index_->nicks = &nicks_;
    other.nicks_.clear();
}

ReactionNicks& ReactionNicks::operator=(ReactionNicks&& other) noexcept {
    if (this != &other) {
        nicks_ = std::move(other.nicks_);
        index_ = std::move(other.index_);
        if (index_) index_->nicks = &nicks_;
        other.nicks_.clear();
    }
    return *this;
}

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
        index_->add(nicks_.size() - 1);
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
        index_->holes[entry->place] = true;
        ++index_->hole_count;
    }
    index_->places.erase(first, last);
    if (index_->hole_count > size()) squeeze();
}

void ReactionNicks::build_index() {
    index_ = std::make_unique<Index>(nicks_);
    index_->holes.assign(nicks_.size(), false);
    for (std::size_t place = 0; place < nicks_.size(); ++place) index_->add(place);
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
