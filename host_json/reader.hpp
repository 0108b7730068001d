#pragma once

// The tokenizer under every reader of the host's JSON. It reads one UTF-8 text front to back
// and makes every positioned error, so that a syntax error reads the same from every form.
//
// Positions: an error found on looking at the next byte points at that byte (offset + 1); one
// found after consuming a token points just after it; at the end of the text, at its length.
// JsonError::at turns the offset into a line and a byte column.
//
// The nesting budget starts at 128 for each top-level read: every '[' or '{' the reader enters
// while building or walking a value takes one and gives it back at its closing bracket, and
// the read fails with "recursion limit exceeded" when the budget would reach 0. Only
// skip_value walks without a budget. Nothing here recurses: nested values are read with an
// explicit stack.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "host_json/error.hpp"
#include "host_json/value.hpp"

namespace tamber::host_json {

template <typename T>
using Result = std::expected<T, JsonError>;

class Reader {
  public:
    static constexpr std::uint32_t kNestingBudget = 128;

    // The reader keeps a view of `text`, which must outlive it.
    explicit Reader(std::string_view text, std::uint32_t budget = kNestingBudget)
        : text_(text), budget_(budget) {}

    std::string_view text() const { return text_; }
    std::size_t offset() const { return pos_; }

    // Skips space, TAB, LF and CR and returns the next byte without consuming it, or -1 at
    // the end of the text.
    int peek();
    // Consumes one byte; only after peek returned one.
    void bump() { ++pos_; }

    // An error just after what was consumed.
    JsonError error_here(std::string message) const;
    // An error at the next byte (offset + 1, at most the text's length).
    JsonError error_at_next(std::string message) const;
    // `error` unchanged when it has a position, else positioned where the reader stands.
    JsonError place(JsonError error) const;

    // The end of a top-level read: only whitespace may follow, else "trailing characters".
    Result<void> finish();

    // Consumes the '[' or '{' at the reader, taking one unit of the nesting budget.
    Result<void> enter();
    // Gives back the unit that enter took, once the container has closed.
    void leave() { ++budget_; }
    // Inside an object: the key of the next member, the reader left just after the key's
    // closing quote, or none once the closing brace has been consumed. `first` is true
    // straight after '{'.
    Result<std::optional<std::string>> next_key(bool first);
    // The ':' after a member's key.
    Result<void> colon();
    // Inside an array: true when an element follows (the reader before it), false once the
    // closing bracket has been consumed. `first` is true straight after '['.
    Result<bool> next_element(bool first);
    // Inside an array whose last allowed element has been read: consumes the closing bracket.
    // An element beyond fails with "trailing characters" at its first byte; every other fault
    // reads as it does from next_element.
    Result<void> close_array();

    // One whole value of any kind, buffered, within the nesting budget.
    Result<Value> read_value();
    // Steps over one whole well-formed value without building it and without a budget,
    // however deeply it nests.
    Result<void> skip_value();
    // One string, number, true, false or null; the next byte must not be '[' or '{'.
    Result<Value> read_scalar();
    // A string; the next byte must be '"'.
    Result<std::string> read_string();
    // The error for a value of the wrong kind at the reader: an array or an object is named
    // from its opening bracket ("sequence", "map") and not read; any other value is read
    // whole and named (a syntax error met meanwhile is returned instead).
    JsonError refuse(std::string_view expected);

  private:
    template <bool kBuild>
    Result<void> parse(Value* out);
    Result<Value> read_number();
    Result<Value> read_literal(std::string_view word, Value value);
    Result<std::uint32_t> read_hex4();
    Result<void> read_escape(std::string& out);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::uint32_t budget_;
};

// Reads one top-level value of text with `read_form` (a callable taking Reader& and
// returning Result<T>), then checks that only whitespace follows.
template <typename F>
auto read_whole(std::string_view text, F&& read_form)
    -> decltype(read_form(std::declval<Reader&>())) {
    Reader reader(text);
    auto value = read_form(reader);
    if (!value) return value;
    if (auto end = reader.finish(); !end) return std::unexpected(std::move(end.error()));
    return value;
}

}  // namespace tamber::host_json
