#include "engine/symbol_text.hpp"

#include <compare>
#include <map>
#include <ostream>
#include <utility>

#include "engine/indexed_list.hpp"
#include "protocol/utf8.hpp"

namespace tamber::engine {
namespace {

// Where a symbol stands: by its rank, then by when it came. Symbols read from a text, or
// ordered afresh, come in text order.
struct Place {
    std::size_t rank;
    std::uint64_t order;
    auto operator<=>(const Place&) const = default;
};

}  // namespace

struct SymbolText::Index {
    std::map<Place, char32_t> symbols;      // in text order
    std::multimap<char32_t, Place> places;  // every occurrence of each symbol
    std::uint64_t next_order = 0;
    // The identity of the ranks the places were given by. A text read as it came carries
    // one rank for all, the ranks of identity 0.
    std::uint64_t ranked_by = 0;
    bool stale = false;  // changed since the text was last written

    explicit Index(std::string_view text) {
        for (std::size_t pos = 0; pos < text.size();)
            push({0, next_order++}, protocol::next_utf8_char(text, pos));
    }

    void push(Place place, char32_t symbol) {
        symbols.emplace_hint(symbols.end(), place, symbol);
        places.emplace(symbol, place);
    }

    // Gives every symbol its place under `ranks`, keeping the text order among equal ranks:
    // a stable sort, done only when the places were given by other ranks.
    void rank_by(const protocol::SymbolRanks& ranks) {
        if (ranked_by == ranks.identity()) return;
        auto held = std::move(symbols);
        symbols.clear();
        places.clear();
        next_order = 0;
        for (const auto& [place, symbol] : held) push({ranks.rank(symbol), next_order++}, symbol);
        ranked_by = ranks.identity();
    }

    std::string text() const {
        std::string out;
        for (const auto& [place, symbol] : symbols) protocol::append_utf8(out, symbol);
        return out;
    }
};

SymbolText::SymbolText() = default;
SymbolText::SymbolText(std::string text) : text_(std::move(text)) {}
// A copy holds the text alone; its index is made again at its first change, and orders the
// symbols as the original's would.
SymbolText::SymbolText(const SymbolText& other) : text_(other.text()) {}
SymbolText& SymbolText::operator=(const SymbolText& other) {
    if (this != &other) *this = SymbolText(other);
    return *this;
}
SymbolText::SymbolText(SymbolText&& other) noexcept = default;
SymbolText& SymbolText::operator=(SymbolText&& other) noexcept = default;
SymbolText::~SymbolText() = default;

std::string_view SymbolText::text() const {
    if (index_ && index_->stale) {
        text_ = index_->text();
        index_->stale = false;
    }
    return text_;
}

SymbolText::Index& SymbolText::index() {
    if (!index_) index_ = std::make_unique<Index>(text_);
    return *index_;
}

void SymbolText::settle() {
    if (index_->symbols.size() > searched_in_place) return;
    text();  // written from the index before the index goes
    index_.reset();
}

bool SymbolText::add(char32_t symbol, const protocol::SymbolRanks& ranks) {
    Index& index = this->index();
    const bool added = !index.places.contains(symbol);
    if (added) {
        index.rank_by(ranks);
        index.push({ranks.rank(symbol), index.next_order++}, symbol);
        index.stale = true;
    }
    settle();
    return added;
}

bool SymbolText::remove(char32_t symbol) {
    Index& index = this->index();
    const auto [first, last] = index.places.equal_range(symbol);
    const bool removed = first != last;
    for (auto it = first; it != last; ++it) index.symbols.erase(it->second);
    index.places.erase(first, last);
    index.stale |= removed;
    settle();
    return removed;
}

std::ostream& operator<<(std::ostream& out, const SymbolText& text) {
    return out << text.text();
}

}  // namespace tamber::engine
