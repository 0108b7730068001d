/*
 * Parses JSON text into JsonValue trees and writes them back compactly. A JsonCursor carries the
 * text and a position through recursive-descent helpers: parse_value picks a reader by the first
 * non-space character, arrays and objects call back into it with a depth count, and every failure
 * returns an empty result that unwinds the whole parse. Strings decode escapes to UTF-8, and
 * numbers keep only their integer part as a 64-bit value. Writing visits the variant with Writer,
 * which recurses through write for nested values.
 */
#include "protocol/json_value.hpp"

#include <charconv>

#include "protocol/base64.hpp"
#include "protocol/unicode.hpp"
#include "protocol/utf8.hpp"

namespace tamber::protocol {
namespace {

bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

void skip_space(JsonCursor& cur) {
    while (cur.pos < cur.text.size() && is_json_space(cur.text[cur.pos])) ++cur.pos;
}

bool at_end(const JsonCursor& cur) {
    return cur.pos >= cur.text.size();
}

char peek(const JsonCursor& cur) {
    // Reads the byte at the cursor with no bounds check, so each caller checks at_end first.
    return cur.text[cur.pos];
}

// Consumes `literal` when the text continues with it.
bool take_literal(JsonCursor& cur, std::string_view literal) {
    // substr clamps at the end of the text, so a literal cut short there compares unequal and is
    // refused.
    if (cur.text.substr(cur.pos, literal.size()) != literal) return false;
    cur.pos += literal.size();
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the four characters after "\u": four hexadecimal digits, or '+' and three.
std::optional<char32_t> json_parse_hex4(JsonCursor& cur) {
    if (cur.text.size() - cur.pos < 4) return std::nullopt;
    const std::string_view four = cur.text.substr(cur.pos, 4);
    // A leading '+' is accepted in place of the first digit, so "+041" reads as 0x41 just like
    // "0041".
    const std::size_t first_digit = four[0] == '+' ? 1 : 0;
    char32_t value = 0;
    for (std::size_t i = first_digit; i < 4; ++i) {
        const int digit = hex_digit(four[i]);
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<char32_t>(digit);
    }
    cur.pos += 4;
    return value;
}

bool is_high_surrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool is_low_surrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Reads the code point of a "\u" escape, the 'u' already consumed; a high surrogate
// must be followed at once by the escape of a low one, and the pair gives one character.
std::optional<char32_t> parse_unicode_escape(JsonCursor& cur) {
    const auto unit = json_parse_hex4(cur);
    // A low surrogate on its own is refused; any unit that is not a high surrogate is the
    // character itself.
    if (!unit || is_low_surrogate(*unit)) return std::nullopt;
    if (!is_high_surrogate(*unit)) return unit;
    if (!take_literal(cur, "\\u")) return std::nullopt;
    const auto low = json_parse_hex4(cur);
    if (!low || !is_low_surrogate(*low)) return std::nullopt;
    return 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
}

// Reads one string literal at the cursor, which stands on its opening quotation mark.
std::optional<std::string> json_parse_string(JsonCursor& cur) {
    if (at_end(cur) || peek(cur) != '"') return std::nullopt;
    ++cur.pos;
    std::string out;
    while (!at_end(cur)) {
        const char c = peek(cur);
        if (c == '"') {
            ++cur.pos;
            return out;
        }
        if (c == '\\') {
            // A backslash as the last byte leaves the string unterminated and is refused.
            if (++cur.pos >= cur.text.size()) return std::nullopt;
            const char letter = cur.text[cur.pos++];
            if (letter == 'u') {
                const auto code_point = parse_unicode_escape(cur);
                if (!code_point) return std::nullopt;
                append_utf8(out, *code_point);
            } else if (const char escaped = json_simple_escape(letter)) {
                out += escaped;
            } else {
                return std::nullopt;
            }
            continue;
        }
        // Raw bytes are taken as they are, but must form valid UTF-8.
        const Utf8Step step = decode_utf8(cur.text, cur.pos);
        if (!step.valid) return std::nullopt;
        out.append(cur.text.substr(cur.pos, step.length));
        cur.pos += step.length;
    }
    // Running out of text before the closing quote refuses the string.
    return std::nullopt;
}

// Reads a number: only its integer part counts; a fraction and an exponent are consumed
// and ignored.
std::optional<JsonValue> parse_number(JsonCursor& cur) {
    const std::size_t start = cur.pos;
    const auto skip_digits = [&] {
        while (!at_end(cur) && is_digit(peek(cur))) ++cur.pos;
    };
    // Callers enter only on '-' or a digit, so this peek is within the text.
    if (peek(cur) == '-') ++cur.pos;
    const std::size_t digits_start = cur.pos;
    skip_digits();
    const std::size_t integer_end = cur.pos;
    if (!at_end(cur) && peek(cur) == '.') {
        ++cur.pos;
        skip_digits();
    }
    if (!at_end(cur) && (peek(cur) == 'e' || peek(cur) == 'E')) {
        ++cur.pos;
        if (!at_end(cur) && (peek(cur) == '+' || peek(cur) == '-')) ++cur.pos;
        skip_digits();
    }
    // A '-' with no digits after it is refused. For "-12.5e3" the integer digits end before '.',
    // so the value is -12 while the cursor moves past "e3".
    if (integer_end == digits_start) return std::nullopt;
    std::int64_t value = 0;
    const char* first = cur.text.data() + start;
    const char* last = cur.text.data() + integer_end;
    // Parsing from `start` keeps the sign; a value outside int64 gives an error and the number is
    // refused. Leading zeros pass, "007" giving 7.
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc{} || end != last) return std::nullopt;
    return JsonValue::Number{value};
}

std::optional<JsonValue> parse_value(JsonCursor& cur, std::size_t depth);

// Skips whitespace and consumes `c` when it comes next.
bool take_after_space(JsonCursor& cur, char c) {
    skip_space(cur);
    if (at_end(cur) || peek(cur) != c) return false;
    ++cur.pos;
    return true;
}

enum class AfterItem { Another, Closed, Broken };

// What follows an element or an entry: ',' for another, `close` for the end.
AfterItem after_item(JsonCursor& cur, char close) {
    if (take_after_space(cur, ',')) return AfterItem::Another;
    // Whitespace is skipped before each check, so " , " and " ]" both read.
    if (take_after_space(cur, close)) return AfterItem::Closed;
    return AfterItem::Broken;
}

std::optional<JsonValue> parse_array(JsonCursor& cur, std::size_t depth) {
    ++cur.pos;  // '['
    JsonValue::Array array;
    // An empty container is taken only right after the opener; "[1,]" fails because parse_value
    // finds ']' where a value must stand.
    if (take_after_space(cur, ']')) return array;
    while (true) {
        auto item = parse_value(cur, depth);
        if (!item) return std::nullopt;
        array.items.push_back(std::move(*item));
        const AfterItem next = after_item(cur, ']');
        if (next == AfterItem::Closed) return array;
        if (next == AfterItem::Broken) return std::nullopt;
    }
}

std::optional<JsonValue> parse_object(JsonCursor& cur, std::size_t depth) {
    ++cur.pos;  // '{'
    JsonValue::Object object;
    if (take_after_space(cur, '}')) return object;
    while (true) {
        skip_space(cur);
        // Keys must be string literals; duplicate keys are kept as separate entries in their
        // order.
        auto key = json_parse_string(cur);
        if (!key || !take_after_space(cur, ':')) return std::nullopt;
        auto value = parse_value(cur, depth);
        if (!value) return std::nullopt;
        object.entries.push_back({std::move(*key), std::move(*value)});
        const AfterItem next = after_item(cur, '}');
        if (next == AfterItem::Closed) return object;
        if (next == AfterItem::Broken) return std::nullopt;
    }
}

// Reads one value; `depth` counts the arrays and objects that enclose it, and one more
// than kJsonMaxDepth refuses the text before recursing further.
std::optional<JsonValue> parse_value(JsonCursor& cur, std::size_t depth) {
    skip_space(cur);
    if (at_end(cur)) return std::nullopt;
    const char c = peek(cur);
    switch (c) {
        case 'n':
            return take_literal(cur, "null") ? std::optional<JsonValue>(JsonValue::Null{})
                                             : std::nullopt;
        case 't':
            return take_literal(cur, "true") ? std::optional<JsonValue>(JsonValue::Bool{true})
                                             : std::nullopt;
        case 'f':
            return take_literal(cur, "false") ? std::optional<JsonValue>(JsonValue::Bool{false})
                                              : std::nullopt;
        case '"': {
            auto text = json_parse_string(cur);
            if (!text) return std::nullopt;
            return JsonValue::String{std::move(*text)};
        }
        case '[':
        case '{':
            // A top-level '[' at depth 0 reads its items at depth 1, so kJsonMaxDepth nested
            // containers are accepted and one more is refused.
            if (depth >= kJsonMaxDepth) return std::nullopt;
            return c == '[' ? parse_array(cur, depth + 1) : parse_object(cur, depth + 1);
        default:
            if (c == '-' || is_digit(c)) return parse_number(cur);
            return std::nullopt;
    }
}

// Appends one string literal: quotation mark, backslash, LF, CR and TAB as two-character
// escapes, other control characters as \u00XX, everything else as its own bytes.
void json_write_string(std::string_view text, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0x0F];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// Visitor over the JsonValue alternatives; arrays and objects write commas only between items, so
// empty ones come out as [] and {}.
struct Writer {
    std::string& out;

    void operator()(const JsonValue::Null&) const { out += "null"; }
    void operator()(const JsonValue::Bool& b) const { out += b.value ? "true" : "false"; }
    void operator()(const JsonValue::Number& n) const {
        // 24 bytes hold the longest int64 text, "-9223372036854775808", with room to spare.
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, n.value);
        out.append(buffer, result.ptr);
    }
    void operator()(const JsonValue::String& s) const { json_write_string(s.value, out); }
    void operator()(const JsonValue::Array& a) const {
        out += '[';
        for (std::size_t i = 0; i < a.items.size(); ++i) {
            if (i > 0) out += ',';
            a.items[i].write(out);
        }
        out += ']';
    }
    void operator()(const JsonValue::Object& o) const {
        out += '{';
        for (std::size_t i = 0; i < o.entries.size(); ++i) {
            if (i > 0) out += ',';
            json_write_string(o.entries[i].key, out);
            out += ':';
            o.entries[i].value.write(out);
        }
        out += '}';
    }
};

}  // namespace

// Gives the byte an escape letter stands for, or 0 when it is none of the eight simple escapes,
// 'u' included.
char json_simple_escape(char letter) {
    switch (letter) {
        case '"':
            return '"';
        case '\\':
            return '\\';
        case '/':
            return '/';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return 0;
    }
}

std::optional<JsonValue> JsonValue::parse(JsonCursor& cursor) {
    // Depth starts at 0; the cursor is left just after the value, so a caller may go on reading
    // what follows.
    return parse_value(cursor, 0);
}

std::optional<JsonValue> JsonValue::parse_whole(std::string_view text) {
    JsonCursor cursor{text, 0};
    auto value = parse(cursor);
    if (!value) return std::nullopt;
    skip_space(cursor);
    // Trailing whitespace is allowed; any other text after the value refuses the whole.
    if (!at_end(cursor)) return std::nullopt;
    return value;
}

std::optional<JsonValue> JsonValue::parse_base64(std::string_view text) {
    const auto bytes = base64_decode(text);
    // Bytes that are not valid UTF-8 are refused before being parsed as JSON text.
    if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
    return parse_whole(*bytes);
}

const JsonValue* JsonValue::get(std::string_view key) const {
    const auto* object = std::get_if<Object>(&value);
    if (object == nullptr) return nullptr;
    // A linear scan that returns the first entry with the key, so among duplicates the earliest
    // wins; a value that is not an object gives null.
    for (const Entry& entry : object->entries) {
        if (entry.key == key) return &entry.value;
    }
    return nullptr;
}

std::optional<std::string> JsonValue::get_str(std::string_view key) const {
    const JsonValue* found = get(key);
    if (found == nullptr) return std::nullopt;
    const auto* text = std::get_if<String>(&found->value);
    // A key whose value is not a string, a number say, gives an empty result just as a missing key
    // does.
    if (text == nullptr) return std::nullopt;
    return text->value;
}

void JsonValue::write(std::string& out) const {
    std::visit(Writer{out}, value);
}

}  // namespace tamber::protocol
