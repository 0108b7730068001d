/*
 * Gathers additions and removals of symbols against the text read at construction, then writes the
 * result once. The constructor splits the text into UTF-8 pieces and marks each symbol original in
 * `held_`; `add` and `remove` change only that per-symbol state and the `added_` slots, and the
 * writers join the kept pieces with the surviving additions.
 */
#include "engine/symbol_edit.hpp"

#include <algorithm>

#include "protocol/unicode.hpp"
#include "protocol/utf8.hpp"

namespace tamber::engine {

SymbolEdit::Held& SymbolEdit::entry(char32_t symbol) {
    if (Held* held = held_.find(symbol)) return *held;
    return held_.add(symbol, Held{});
}

SymbolEdit::SymbolEdit(std::string_view text) : text_(text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const protocol::Utf8Step step = protocol::decode_utf8(text, pos);
        pieces_.push_back({step.code_point, pos, step.length});
        entry(step.code_point).original = true;
        pos += step.length;
    }
}

void SymbolEdit::add(char32_t symbol) {
    Held& held = entry(symbol);
    // A symbol already held, from the text or an earlier add, is not appended again; `added`
    // stores the new size, so 0 always means not added.
    if (held.original || held.added != 0) return;
    added_.emplace_back(symbol);
    held.added = added_.size();
    changed_ = true;
    added_any_ = true;
}

void SymbolEdit::remove(char32_t symbol) {
    Held* held = held_.find(symbol);
    if (held == nullptr) return;
    changed_ |= held->original;
    held->original = false;
    // The slot is emptied rather than erased, so the positions other entries hold stay valid; a
    // later add of this symbol appends a fresh slot at the end.
    if (held->added != 0) added_[held->added - 1].reset();
    held->added = 0;
}

std::string SymbolEdit::in_order() const {
    std::string text;
    for (const Piece& piece : pieces_)
        if (kept(piece)) text.append(text_.substr(piece.offset, piece.length));
    for (const auto& symbol : added_)
        if (symbol) protocol::append_utf8(text, *symbol);
    return text;
}

std::string SymbolEdit::by_rank(const protocol::SymbolRanks& ranks) const {
    std::vector<char32_t> symbols;
    for (const Piece& piece : pieces_)
        if (kept(piece)) symbols.push_back(piece.symbol);
    for (const auto& symbol : added_)
        if (symbol) symbols.push_back(*symbol);
    if (symbols.size() > 1)
        std::ranges::stable_sort(symbols, {}, [&](char32_t c) { return ranks.rank(c); });
    std::string text;
    for (const char32_t c : symbols) protocol::append_utf8(text, c);
    return text;
}

}  // namespace tamber::engine
