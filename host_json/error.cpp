/*
 * Formats the errors of the host JSON readers. JsonError::at turns a byte offset into a line and
 * column, and display appends them to the message. The helper functions compose the fixed message
 * texts from the names and counts they are given.
 */
#include "host_json/error.hpp"

#include <algorithm>

namespace tamber::host_json {

std::string JsonError::display() const {
    if (line == 0) return message;
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

JsonError JsonError::at(std::string_view text, std::size_t offset, std::string message) {
    offset = std::min(offset, text.size());
    std::string_view before = text.substr(0, offset);
    std::size_t last_lf = before.rfind('\n');
    std::size_t line_start = last_lf == std::string_view::npos ? 0 : last_lf + 1;
    auto lines = static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n'));
    return JsonError{std::move(message), 1 + lines, offset - line_start};
}

JsonError JsonError::bare(std::string message) {
    return JsonError{std::move(message), 0, 0};
}

std::string expected_names(std::span<const std::string_view> names) {
    std::string text;
    // Exactly two names give "`a` or `b`". Any other count, one included, gives the "one of" list.
    if (names.size() == 2) {
        text.append("`").append(names[0]).append("` or `").append(names[1]).append("`");
        return text;
    }
    text = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) text.append(", ");
        text.append("`").append(names[i]).append("`");
    }
    return text;
}

std::string invalid_type(std::string_view found, std::string_view expected) {
    return std::string("invalid type: ").append(found).append(", expected ").append(expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
    return std::string("invalid value: ").append(found).append(", expected ").append(expected);
}

std::string invalid_length(std::size_t count, std::string_view expected) {
    return "invalid length " + std::to_string(count) + ", expected " + std::string(expected);
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
    return std::string("unknown variant `")
        .append(name)
        .append("`, expected ")
        .append(expected_names(names));
}

std::string missing_field(std::string_view key) {
    return std::string("missing field `").append(key).append("`");
}

std::string duplicate_field(std::string_view key) {
    return std::string("duplicate field `").append(key).append("`");
}

// Uses the singular only when n is 1, so 0 gives "0 elements in sequence".
std::string elements_in_sequence(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " element in sequence" : " elements in sequence");
}

namespace {

std::string with_elements(std::string text, std::size_t n) {
    return text.append(" with ")
        .append(std::to_string(n))
        .append(n == 1 ? " element" : " elements");
}

}  // namespace

std::string struct_record(std::string_view name, std::size_t n) {
    return with_elements(std::string("struct ").append(name), n);
}

// Builds the variant's name from its JSON name. "send_raw_line" becomes "SendRawLine": each
// underscore is dropped, and the next byte is capitalised only if it is an ASCII lowercase letter.
std::string struct_variant(std::string_view union_name, std::string_view json_name, std::size_t n) {
    std::string text = "struct variant ";
    text.append(union_name).append("::");
    bool word_start = true;
    for (char c : json_name) {
        if (c == '_') {
            word_start = true;
            continue;
        }
        text.push_back(word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        word_start = false;
    }
    return with_elements(std::move(text), n);
}

}  // namespace tamber::host_json
