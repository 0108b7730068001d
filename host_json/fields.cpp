/*
 * Reads typed field values out of buffered JSON Values and returns each failure as a bare
 * JsonError. read_text moves the string out of its value, and the optional and list readers reuse
 * it through the read_optional and read_list templates. read_unsigned checks a number against a
 * maximum that the caller supplies. read_choice resolves either a bare string or a single-member
 * object to an index in a table of names.
 */
#include "host_json/fields.hpp"

namespace tamber::host_json {

Result<std::string> read_text(Value&& value) {
    // The string is moved out, so the Value keeps only moved-from contents and must not be read
    // for its text again.
    if (std::string* text = value.string()) return std::move(*text);
    return std::unexpected(JsonError::bare(invalid_type(found_text(value), "a string")));
}

Result<std::optional<std::string>> read_optional_text(Value&& value) {
    return read_optional<&read_text>(std::move(value));
}

Result<std::vector<std::string>> read_text_list(Value&& value) {
    return read_list<&read_text>(std::move(value));
}

Result<std::uint64_t> read_unsigned(const Value& value, std::uint64_t max, std::string_view name) {
    // An unsigned number within max is returned. An unsigned number above max, and every
    // std::int64_t alternative, fall through to an invalid value, so 70000 read as u16 with max
    // 65535 fails there. Any other kind of value is an invalid type.
    if (auto* n = std::get_if<std::uint64_t>(&value.data)) {
        if (*n <= max) return *n;
    } else if (!std::holds_alternative<std::int64_t>(value.data)) {
        return std::unexpected(JsonError::bare(invalid_type(found_text(value), name)));
    }
    return std::unexpected(JsonError::bare(invalid_value(found_text(value), name)));
}

Result<std::size_t> read_choice(const Value& value, std::span<const std::string_view> names) {
    const std::string* name = value.string();
    const Value* inner = nullptr;
    // In the object form, the single member's key is the name and its value is checked after the
    // lookup.
    if (const Value::Object* members = value.object()) {
        if (members->size() != 1)
            return std::unexpected(JsonError::bare(invalid_value("map", "map with a single key")));
        name = &members->front().key;
        inner = &members->front().value;
    } else if (!name) {
        return std::unexpected(JsonError::bare(invalid_type(found_text(value), "string or map")));
    }
    std::size_t index = 0;
    while (index < names.size() && names[index] != *name) ++index;
    if (index == names.size())
        return std::unexpected(JsonError::bare(unknown_variant(*name, names)));
    // A bare string has no inner value and skips this check. {"a":null} and {"a":{}} are accepted,
    // while {"a":1} is rejected as an invalid type with "unit" expected.
    if (inner && !inner->is_null()) {
        const Value::Object* members = inner->object();
        if (!members || !members->empty())
            return std::unexpected(JsonError::bare(invalid_type(found_text(*inner), "unit")));
    }
    return index;
}

}  // namespace tamber::host_json
