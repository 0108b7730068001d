#pragma once

// The buffered tree: a parsed JSON value as a reader keeps it between the reading of a union's
// tag and the reading of its variant's fields. Objects keep their members in document order,
// a repeated key kept as often as it occurs; numbers keep the class they were parsed as.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tamber::host_json {

struct Member;

// An integer literal without a minus sign up to 2^64 - 1 is `std::uint64_t`; one with a minus
// sign from -2^63 to -1 is `std::int64_t`; every other number ("-0" included) is `double`.
struct Value {
    using Array = std::vector<Value>;
    using Object = std::vector<Member>;
    std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string, Array,
                 Object>
        data;

    bool is_null() const { return std::holds_alternative<std::nullptr_t>(data); }
    const std::string* string() const { return std::get_if<std::string>(&data); }
    std::string* string() { return std::get_if<std::string>(&data); }
    const Array* array() const { return std::get_if<Array>(&data); }
    Array* array() { return std::get_if<Array>(&data); }
    const Object* object() const { return std::get_if<Object>(&data); }
    Object* object() { return std::get_if<Object>(&data); }
};

struct Member {
    std::string key;
    Value value;
};

// The text that names a value in an error ("null", "boolean `true`", "integer `-5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map").
std::string found_text(const Value& value);
// "floating point `{x}`": x in the shortest digits that read back as the same double,
// positional from 1e-5 up to 1e16 with at least one digit after the point, else as
// mantissa, "e" and exponent ("1e20", "1.5e-7").
std::string found_float(double x);
// "string \"...\"" with quote and backslash escaped, LF, CR, TAB and NUL as \n, \r, \t, \0,
// and other control characters (DEL included) as \u{hex}.
std::string found_string(std::string_view text);

}  // namespace tamber::host_json
