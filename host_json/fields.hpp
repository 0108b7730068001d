#pragma once

// The value rules by which a field is read from a buffered value: texts, optional texts,
// lists of texts, unsigned integers of a fixed width, and choices among named values. Every
// error here is bare (without a position); a reader that reads straight from the text gives
// it the position at which it stands.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host_json/reader.hpp"
#include "host_json/value.hpp"

namespace tamber::host_json {

// A JSON string: "invalid type: {found}, expected a string" otherwise.
Result<std::string> read_text(Value&& value);
// Null is none; anything else read as a text.
Result<std::optional<std::string>> read_optional_text(Value&& value);
// A JSON array of strings: "invalid type: {found}, expected a sequence" for a non-array; an
// element that is not a string as for a text.
Result<std::vector<std::string>> read_text_list(Value&& value);

// The value rule `Read` of an optional field: null is none, anything else is read by `Read`.
template <auto Read>
auto read_optional(Value&& value)
    -> Result<std::optional<typename decltype(Read(std::declval<Value&&>()))::value_type>> {
    using T = typename decltype(Read(std::declval<Value&&>()))::value_type;
    if (value.is_null()) return std::optional<T>();
    auto read = Read(std::move(value));
    if (!read) return std::unexpected(std::move(read.error()));
    return std::optional<T>(std::move(*read));
}

// A JSON array whose elements are read in order by `Read`, the first failing element's error
// ending the reading: "invalid type: {found}, expected a sequence" for a non-array.
template <auto Read>
auto read_list(Value&& value)
    -> Result<std::vector<typename decltype(Read(std::declval<Value&&>()))::value_type>> {
    using T = typename decltype(Read(std::declval<Value&&>()))::value_type;
    Value::Array* elements = value.array();
    if (!elements)
        return std::unexpected(JsonError::bare(invalid_type(found_text(value), "a sequence")));
    std::vector<T> list;
    list.reserve(elements->size());
    for (Value& element : *elements) {
        auto read = Read(std::move(element));
        if (!read) return std::unexpected(std::move(read.error()));
        list.push_back(std::move(*read));
    }
    return list;
}

// An unsigned or signed integer from 0 to `max`; "invalid value: integer `{n}`, expected
// {name}" for one outside, "invalid type: {found}, expected {name}" for anything else.
Result<std::uint64_t> read_unsigned(const Value& value, std::uint64_t max, std::string_view name);

template <typename T>
Result<T> read_unsigned_as(const Value& value, std::string_view name) {
    auto n = read_unsigned(value, std::numeric_limits<T>::max(), name);
    if (!n) return std::unexpected(std::move(n.error()));
    return static_cast<T>(*n);
}
inline Result<std::uint16_t> read_u16(Value&& value) {
    return read_unsigned_as<std::uint16_t>(value, "u16");
}
inline Result<std::uint32_t> read_u32(Value&& value) {
    return read_unsigned_as<std::uint32_t>(value, "u32");
}
inline Result<std::uint64_t> read_u64(Value&& value) {
    return read_unsigned_as<std::uint64_t>(value, "u64");
}

// A choice among named values (a union whose variants carry nothing): a JSON string naming
// it, or an object with exactly one member whose key names it and whose value is null or an
// empty object. Returns the index of the name in `names`.
Result<std::size_t> read_choice(const Value& value, std::span<const std::string_view> names);

}  // namespace tamber::host_json
