#pragma once

// The failure value of every reader of the host's JSON, and the one place where the texts of
// its data errors are composed. Syntax errors are made by the tokenizer (reader.hpp); the
// texts here are the ones that name what a reader expected and what it found instead.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tamber::host_json {

// One failed read: a message and, unless `line` is 0, the position in the text at which the
// reader stood (1-based line, byte column counted from the start of that line).
struct JsonError {
    std::string message;
    std::uint64_t line = 0;
    std::uint64_t column = 0;

    bool has_position() const { return line != 0; }
    // The message alone without a position, else the message followed by
    // " at line {line} column {column}".
    std::string display() const;

    // An error at byte offset `offset` of `text`: line = 1 + the LF bytes before it, column =
    // the bytes from the start of that line up to it.
    static JsonError at(std::string_view text, std::size_t offset, std::string message);
    // An error without a position.
    static JsonError bare(std::string message);
};

// The same type, under the name the engine's side of the interface uses for it.
using HostJsonError = JsonError;

// "`a` or `b`" for two names; "one of `a`, `b`, `c`" for three or more.
std::string expected_names(std::span<const std::string_view> names);

// The composed texts of the data errors. `found` is a found-value text (value.hpp).
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t count, std::string_view expected);
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);

// "{n} elements in sequence", or "1 element in sequence".
std::string elements_in_sequence(std::size_t n);
// "struct variant {union_name}::{Variant} with {n} elements" (" element" when n is 1), the
// variant's name made from its JSON name by capitalising each word and dropping the
// underscores.
std::string struct_variant(std::string_view union_name, std::string_view json_name, std::size_t n);
// "struct {name} with {n} elements" (" element" when n is 1).
std::string struct_record(std::string_view name, std::size_t n);

}  // namespace tamber::host_json
