#pragma once
// A run of additions and removals of characters in a text that holds each character as a
// symbol of a set (status symbols, user-mode letters), collected and written at once. The
// outcome is what making each change in turn gives: an addition of a character not held
// appends it, a removal takes every occurrence; yet the cost grows with the text plus the
// changes, not with their product.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/indexed_list.hpp"
#include "protocol/isupport.hpp"

namespace tamber::engine {

class SymbolEdit {
  public:
    // Reads the characters of the text, which must stay unchanged and alive while the edit
    // is used.
    explicit SymbolEdit(std::string_view text);

    // Appends the character unless the text holds it by now.
    void add(char32_t symbol);
    // Takes every occurrence of the character out.
    void remove(char32_t symbol);

    // True when the changes so far give a text other than the one read.
    bool changed() const { return changed_; }
    // True when some change appended a character, even one removed again afterwards.
    bool added_any() const { return added_any_; }

    // The kept occurrences with their bytes as they were, then the added characters in the
    // order of their last adding.
    std::string in_order() const;
    // The characters of `in_order`, sorted stably by their rank: what sorting after every
    // addition gives, since a character appended later sits after every one of equal rank
    // that was there before it.
    std::string by_rank(const protocol::SymbolRanks& ranks) const;

  private:
    struct Held {
        bool original = false;  // the text's own occurrences are still there
        std::size_t added = 0;  // 1 + its place in `added_` while held through `add`
    };
    struct Piece {
        char32_t symbol;
        std::size_t offset;  // where its bytes start in the text
        std::size_t length;
    };
    // The entry of the character, made when absent.
    Held& entry(char32_t symbol);
    bool kept(const Piece& piece) const { return held_.find(piece.symbol)->original; }

    std::string_view text_;
    std::vector<Piece> pieces_;                   // the text's characters as they were
    IndexedList<char32_t, Held> held_;            // the characters read or changed
    std::vector<std::optional<char32_t>> added_;  // in order of adding; empty once removed
    bool changed_ = false;
    bool added_any_ = false;
};

}  // namespace tamber::engine
