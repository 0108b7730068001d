#pragma once
// A text of symbols, one character each, changed one symbol at a time: a member's status
// symbols, the own user modes. Adding a symbol the text does not hold appends it and then
// orders all symbols stably by their rank; with one rank for every symbol that only appends.
// Removing a symbol takes every occurrence out and keeps the order of the others.
//
// A short text is kept as text alone, and a change reads it afresh. A longer one keeps an
// index of its symbols, by place and by symbol, from change to change, and writes its text
// only when it is read: a change then costs a logarithm of the symbols held, not a pass over
// them, however many a server has given.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "protocol/isupport.hpp"

namespace tamber::engine {

class SymbolText {
  public:
    SymbolText();
    // A text as it was received: its symbols in their order, repeats included.
    SymbolText(std::string text);  // NOLINT(google-explicit-constructor): a record's text
    SymbolText(const char* text) : SymbolText(std::string(text)) {}  // NOLINT
    SymbolText(const SymbolText& other);
    SymbolText& operator=(const SymbolText& other);
    SymbolText(SymbolText&& other) noexcept;
    SymbolText& operator=(SymbolText&& other) noexcept;
    ~SymbolText();

    // The text. The view stays valid until the text next changes.
    std::string_view text() const;
    operator std::string_view() const { return text(); }  // NOLINT: read as its text

    // Adds the symbol unless the text holds it, then orders every symbol stably by its rank
    // in `ranks`. False, and nothing changed, when the symbol was held.
    bool add(char32_t symbol, const protocol::SymbolRanks& ranks);
    // Takes every occurrence of the symbol out. False when there was none.
    bool remove(char32_t symbol);

    bool operator==(const SymbolText& other) const { return text() == other.text(); }
    // Compared with a text of each kind directly, not through a conversion to either side.
    bool operator==(std::string_view other) const { return text() == other; }
    bool operator==(const std::string& other) const { return text() == other; }
    bool operator==(const char* other) const { return text() == other; }
    friend std::ostream& operator<<(std::ostream& out, const SymbolText& text);

  private:
    struct Index;
    // The index, made from the text when there is none.
    Index& index();
    // Ends a change: a text short enough goes back to text alone.
    void settle();

    // The text; while there is an index, only as of the index's last writing of it.
    mutable std::string text_;
    std::unique_ptr<Index> index_;  // kept while the text is long
};

}  // namespace tamber::engine
