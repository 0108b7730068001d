/*
 * Tokenizes one JSON text in place and either builds Values from it or steps over it. parse
 * handles nesting with an explicit stack: enter, next_key, colon and next_element deal with
 * container punctuation, and read_scalar handles leaves. read_scalar passes work on to
 * read_string, read_literal and read_number, and read_string passes escapes to read_escape and
 * read_hex4. All of these share the cursor pos_, which only moves forward, and the nesting budget,
 * which only the building path spends and returns. Every fault becomes a positioned JsonError
 * where it is found and is returned at once, with no recovery.
 */
#include "host_json/reader.hpp"

#include <charconv>
#include <limits>
#include <vector>

#include "protocol/json_value.hpp"
#include "protocol/utf8.hpp"

namespace tamber::host_json {
namespace {

// Messages shared by several paths, so the same fault reads the same wherever it is met.
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kEndOfHexEscape = "unexpected end of hex escape";

bool is_whitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// -1 marks a byte that is not a hex digit; read_hex4 turns that into "invalid escape".
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes that end a plain run inside a string: the quote, the backslash, control bytes.
constexpr bool stops_string(unsigned char c) {
    // The test is on unsigned char, so bytes 0x80 and above never stop a run and are copied
    // unchanged. Bytes below 0x20 stop it so that read_string can reject them.
    return c == '"' || c == '\\' || c < 0x20;
}

// Whether a number whose conversion left the double range is at least 1 in magnitude (it
// overflowed) rather than below it (it underflowed). `literal` is a well-formed JSON number.
bool magnitude_at_least_one(std::string_view literal) {
    // Called only from read_number, after from_chars has reported the literal out of range. A
    // leading minus sign plays no part in the magnitude.
    std::size_t i = literal.front() == '-' ? 1 : 0;
    long long integer_digits = 0;
    long long leading_fraction_zeros = 0;
    bool seen_nonzero = false;
    // Integer digits count from the first nonzero one, so a lone leading 0 adds nothing; "120.5"
    // gives 3.
    for (; i < literal.size() && is_digit(literal[i]); ++i) {
        if (literal[i] != '0') seen_nonzero = true;
        if (seen_nonzero) ++integer_digits;
    }
    // The fraction matters only when the integer part was all zeros. Then the zeros before its
    // first nonzero digit set a negative scale: "0.0012" gives 2, read as 0.12 x 10^-2. Later
    // digits cannot change the scale.
    if (i < literal.size() && literal[i] == '.') {
        for (++i; i < literal.size() && is_digit(literal[i]); ++i) {
            if (seen_nonzero) continue;
            if (literal[i] != '0')
                seen_nonzero = true;
            else
                ++leading_fraction_zeros;
        }
    }
    long long exponent = 0;
    bool negative_exponent = false;
    if (i < literal.size() && (literal[i] == 'e' || literal[i] == 'E')) {
        ++i;
        // In a well-formed literal a digit always follows 'e' and any sign, so this index stays in
        // range.
        if (literal[i] == '+' || literal[i] == '-') negative_exponent = literal[i++] == '-';
        // The clamp at 10^12 keeps the running value from overflowing long long on an absurdly
        // long exponent, while staying far beyond any exponent that could matter.
        for (; i < literal.size(); ++i)
            exponent = std::min(exponent * 10 + (literal[i] - '0'), 1'000'000'000'000LL);
    }
    if (negative_exponent) exponent = -exponent;
    // The value is 0.d... x 10^scale.
    long long scale = integer_digits > 0 ? integer_digits : -leading_fraction_zeros;
    // Examples: "0.0012e3" gives -2 + 3 = 1, so 1.2 counts as at least one. "1e-400" gives 1 -
    // 400, an underflow. "1e400" gives 401, an overflow.
    return scale + exponent >= 1;
}

}  // namespace

// Bytes come back as values 0 to 255, so none can be mistaken for the end marker -1.
int Reader::peek() {
    while (pos_ < text_.size() && is_whitespace(text_[pos_])) ++pos_;
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
}

JsonError Reader::error_here(std::string message) const {
    return JsonError::at(text_, pos_, std::move(message));
}

JsonError Reader::error_at_next(std::string message) const {
    return JsonError::at(text_, pos_ + 1, std::move(message));
}

JsonError Reader::place(JsonError error) const {
    if (error.has_position()) return error;
    return error_here(std::move(error.message));
}

Result<void> Reader::finish() {
    // The first byte that is not whitespace is named by the error, not the one before it.
    if (peek() != -1) return std::unexpected(error_at_next(std::string(kTrailingCharacters)));
    return {};
}

// With a budget of 128, the 128th bracket open at once takes it to 0 and fails, so at most 127
// containers can nest. The unit is given back before failing to keep the count balanced. The
// bracket stays unconsumed, so the error points at it.
Result<void> Reader::enter() {
    if (--budget_ == 0) {
        ++budget_;
        return std::unexpected(error_at_next("recursion limit exceeded"));
    }
    bump();
    return {};
}

Result<std::optional<std::string>> Reader::next_key(bool first) {
    int c = peek();
    if (c == -1) return std::unexpected(error_here(std::string(kEofObject)));
    // A closing brace ends the object whether or not members came before it. For first this is the
    // empty object.
    if (c == '}') {
        bump();
        return std::optional<std::string>();
    }
    // After a member a comma is required. A '}' or ']' straight after it is reported as a trailing
    // comma rather than as a key that is not a string.
    if (!first) {
        if (c != ',') return std::unexpected(error_at_next("expected `,` or `}`"));
        bump();
        c = peek();
        if (c == -1) return std::unexpected(error_here(std::string(kEofValue)));
        if (c == '}' || c == ']') return std::unexpected(error_at_next("trailing comma"));
    }
    if (c != '"') return std::unexpected(error_at_next("key must be a string"));
    auto key = read_string();
    if (!key) return std::unexpected(std::move(key.error()));
    return std::optional<std::string>(std::move(*key));
}

Result<void> Reader::colon() {
    int c = peek();
    if (c == -1) return std::unexpected(error_here(std::string(kEofObject)));
    if (c != ':') return std::unexpected(error_at_next("expected `:`"));
    bump();
    return {};
}

Result<bool> Reader::next_element(bool first) {
    int c = peek();
    if (c == -1) return std::unexpected(error_here(std::string(kEofList)));
    if (c == ']') {
        bump();
        return false;
    }
    // For the first element nothing is consumed: the reader stays in front of the element for the
    // caller to read.
    if (first) return true;
    if (c != ',') return std::unexpected(error_at_next("expected `,` or `]`"));
    bump();
    c = peek();
    if (c == -1) return std::unexpected(error_here(std::string(kEofValue)));
    if (c == ']' || c == '}') return std::unexpected(error_at_next("trailing comma"));
    return true;
}

Result<void> Reader::close_array() {
    // next_element has already consumed the comma when it finds an extra element, so the error
    // lands on that element's first byte. "[1,2,3]" read as a pair fails at the 3.
    auto more = next_element(false);
    if (!more) return std::unexpected(std::move(more.error()));
    if (*more) return std::unexpected(error_at_next(std::string(kTrailingCharacters)));
    return {};
}

Result<Value> Reader::read_value() {
    Value value;
    // out is written only on success, so value stays default on failure.
    if (auto parsed = parse<true>(&value); !parsed) return std::unexpected(parsed.error());
    return value;
}

Result<void> Reader::skip_value() {
    return parse<false>(nullptr);
}

// One value, containers walked with an explicit stack. With kBuild the value is built into
// *out and every container takes a unit of the budget; without, it is only checked.
template <bool kBuild>
Result<void> Reader::parse(Value* out) {
    // The key is set when a member's key is read. It is moved out into the member when that
    // member's value completes, so each frame holds at most one pending key.
    struct Frame {
        Value container;
        std::string key;
    };
    std::vector<Frame> frames;       // the open containers being built (kBuild only)
    // Kept in both modes: skip_value has no frames but still must know whether '}' or ']' closes
    // the innermost container.
    std::vector<bool> open_objects;  // for every open container: whether it is an object
    Value done;                      // the value just completed

    for (;;) {
        // A value starts here.
        int c = peek();
        if (c == -1) return std::unexpected(error_here(std::string(kEofValue)));
        bool completed = false;
        if (c == '[' || c == '{') {
            bool object = c == '{';
            if constexpr (kBuild) {
                // A failed enter returns before anything is pushed, so both stacks stay as they
                // were.
                if (auto entered = enter(); !entered) return entered;
                frames.push_back(
                    Frame{object ? Value{Value::Object{}} : Value{Value::Array{}}, {}});
            } else {
                // Skipping consumes the bracket directly and spends no budget, so any depth can be
                // skipped.
                bump();
            }
            open_objects.push_back(object);
            if (object) {
                auto key = next_key(true);
                if (!key) return std::unexpected(std::move(key.error()));
                if (*key) {
                    if (auto sep = colon(); !sep) return sep;
                    if constexpr (kBuild) frames.back().key = std::move(**key);
                } else {
                    completed = true;
                }
            } else {
                auto more = next_element(true);
                if (!more) return std::unexpected(std::move(more.error()));
                completed = !*more;
            }
            // An empty object or array is complete at once and goes straight to delivery, just
            // like a scalar.
            if (completed) {
                open_objects.pop_back();
                if constexpr (kBuild) {
                    done = std::move(frames.back().container);
                    frames.pop_back();
                    leave();
                }
            }
        } else {
            auto scalar = read_scalar();
            if (!scalar) return std::unexpected(std::move(scalar.error()));
            if constexpr (kBuild) done = std::move(*scalar);
            completed = true;
        }
        // An open container with a first key or element pending: loop back to read that value.
        if (!completed) continue;

        // A value is complete: hand it to its container, and close every container that ends
        // after it, until one wants another value or the outermost value is done.
        for (;;) {
            // No open container means the completed value is the outermost one, and parsing stops
            // right after it.
            if (open_objects.empty()) {
                if constexpr (kBuild) *out = std::move(done);
                return {};
            }
            bool object = open_objects.back();
            if constexpr (kBuild) {
                Frame& frame = frames.back();
                // Members are appended in text order, duplicate keys included; nothing here checks
                // for repeats.
                if (object)
                    frame.container.object()->push_back(
                        Member{std::move(frame.key), std::move(done)});
                else
                    frame.container.array()->push_back(std::move(done));
            }
            bool more;
            if (object) {
                auto key = next_key(false);
                if (!key) return std::unexpected(std::move(key.error()));
                more = key->has_value();
                if (more) {
                    if (auto sep = colon(); !sep) return sep;
                    if constexpr (kBuild) frames.back().key = std::move(**key);
                }
            } else {
                auto next = next_element(false);
                if (!next) return std::unexpected(std::move(next.error()));
                more = *next;
            }
            // Another value is wanted, so return to the outer loop. Otherwise this container has
            // closed and becomes the completed value for its parent.
            if (more) break;
            open_objects.pop_back();
            if constexpr (kBuild) {
                done = std::move(frames.back().container);
                frames.pop_back();
                leave();
            }
        }
    }
}

Result<Value> Reader::read_scalar() {
    int c = peek();
    switch (c) {
        case -1:
            return std::unexpected(error_here(std::string(kEofValue)));
        case '"': {
            auto text = read_string();
            if (!text) return std::unexpected(std::move(text.error()));
            return Value{std::move(*text)};
        }
        case 't':
            return read_literal("true", Value{true});
        case 'f':
            return read_literal("false", Value{false});
        case 'n':
            return read_literal("null", Value{nullptr});
        default:
            // A value starting with '+' or '.' matches no case and fails here.
            if (c == '-' || is_digit(c)) return read_number();
            return std::unexpected(error_at_next("expected value"));
    }
}

JsonError Reader::refuse(std::string_view expected) {
    int c = peek();
    // Containers are named from their bracket and left unread, so the error points at the bracket.
    if (c == '[') return error_at_next(invalid_type("sequence", expected));
    if (c == '{') return error_at_next(invalid_type("map", expected));
    auto value = read_scalar();
    if (!value) return std::move(value.error());
    // The scalar has been read whole, so this error sits just past its end.
    return error_here(invalid_type(found_text(*value), expected));
}

Result<Value> Reader::read_literal(std::string_view word, Value value) {
    // read_scalar has matched the first letter, so only the rest is compared. "nul" at the end of
    // the text fails with EOF; "nulx" fails with "expected ident" just after the x.
    bump();
    for (char expected : word.substr(1)) {
        if (pos_ == text_.size()) return std::unexpected(error_here(std::string(kEofValue)));
        char c = text_[pos_++];
        if (c != expected) return std::unexpected(error_here("expected ident"));
    }
    return value;
}

Result<Value> Reader::read_number() {
    // start keeps the literal's first byte so the whole text can go to from_chars when a double is
    // needed.
    std::size_t start = pos_;
    auto next = [&]() -> int {
        return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
    };
    auto digits_after = [&]() -> Result<void> {
        int c = next();
        if (c == -1) return std::unexpected(error_here(std::string(kEofValue)));
        if (!is_digit(c)) return std::unexpected(error_at_next(std::string(kInvalidNumber)));
        while (is_digit(next())) ++pos_;
        return {};
    };

    bool negative = next() == '-';
    if (negative) ++pos_;
    int c = next();
    if (c == -1) return std::unexpected(error_here(std::string(kEofValue)));
    if (!is_digit(c)) return std::unexpected(error_at_next(std::string(kInvalidNumber)));
    std::uint64_t magnitude = 0;
    bool overflow = false;
    // JSON allows no leading zeros: "01" fails at the 1, while "0", "0.5" and "0e3" pass.
    if (c == '0') {
        ++pos_;
        if (is_digit(next())) return std::unexpected(error_at_next(std::string(kInvalidNumber)));
    } else {
        while (is_digit(c = next())) {
            auto digit = static_cast<std::uint64_t>(c - '0');
            // Tests whether magnitude * 10 + digit would exceed the uint64 range. Once overflow is
            // set, magnitude stops growing but digits are still consumed, and the value is
            // produced as a double.
            if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                overflow = true;
            else
                magnitude = magnitude * 10 + digit;
            ++pos_;
        }
    }
    bool integer = true;
    if (next() == '.') {
        integer = false;
        ++pos_;
        if (auto digits = digits_after(); !digits) return std::unexpected(digits.error());
    }
    if (next() == 'e' || next() == 'E') {
        integer = false;
        ++pos_;
        if (next() == '+' || next() == '-') ++pos_;
        if (auto digits = digits_after(); !digits) return std::unexpected(digits.error());
    }

    // The integer kinds cover 0 to 2^64 - 1 as uint64 and -2^63 to -1 as int64.
    // "-9223372036854775808" gives -(2^63 - 1) - 1, so 2^63 is never negated in int64. "-0" has
    // magnitude 0 and so becomes the double -0.0.
    constexpr std::uint64_t kNegativeLimit = std::uint64_t{1} << 63;
    if (integer && !overflow) {
        if (!negative) return Value{magnitude};
        if (magnitude != 0 && magnitude <= kNegativeLimit)
            return Value{static_cast<std::int64_t>(-static_cast<std::int64_t>(magnitude - 1) - 1)};
    }
    std::string_view literal = text_.substr(start, pos_ - start);
    double x = 0;
    auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), x);
    // from_chars leaves x untouched when out of range, so an underflow is set to a zero of the
    // literal's sign. Only an overflow, judged by magnitude_at_least_one, or an infinite result
    // fails.
    if (ec == std::errc::result_out_of_range || x == std::numeric_limits<double>::infinity() ||
        x == -std::numeric_limits<double>::infinity()) {
        if (ec != std::errc::result_out_of_range || magnitude_at_least_one(literal))
            return std::unexpected(error_here("number out of range"));
        x = negative ? -0.0 : 0.0;
    }
    return Value{x};
}

Result<std::uint32_t> Reader::read_hex4() {
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
        // Running out of text inside the four digits is reported as EOF in a string.
        if (pos_ == text_.size()) return std::unexpected(error_here(std::string(kEofString)));
        int digit = hex_value(text_[pos_]);
        if (digit < 0) return std::unexpected(error_at_next(std::string(kInvalidEscape)));
        code = code * 16 + static_cast<std::uint32_t>(digit);
        ++pos_;
    }
    return code;
}

// After the backslash of an escape: decodes it into out.
Result<void> Reader::read_escape(std::string& out) {
    if (pos_ == text_.size()) return std::unexpected(error_here(std::string(kEofString)));
    char letter = text_[pos_];
    // A nonzero byte from json_simple_escape means the letter is a simple escape; zero means it is
    // not, and only 'u' remains valid.
    if (const char byte = protocol::json_simple_escape(letter); byte != 0) {
        out.push_back(static_cast<char>(byte));
        ++pos_;
        return {};
    }
    if (letter != 'u') return std::unexpected(error_at_next(std::string(kInvalidEscape)));
    ++pos_;
    auto code = read_hex4();
    if (!code) return std::unexpected(std::move(code.error()));
    // A low surrogate with no high one before it is rejected.
    if (*code >= 0xDC00 && *code <= 0xDFFF)
        return std::unexpected(error_here(std::string(kLoneSurrogate)));
    if (*code >= 0xD800 && *code <= 0xDBFF) {
        for (char expected : {'\\', 'u'}) {
            if (pos_ == text_.size()) return std::unexpected(error_here(std::string(kEofString)));
            if (text_[pos_] != expected)
                return std::unexpected(error_at_next(std::string(kEndOfHexEscape)));
            ++pos_;
        }
        auto low = read_hex4();
        if (!low) return std::unexpected(std::move(low.error()));
        if (*low < 0xDC00 || *low > 0xDFFF)
            return std::unexpected(error_here(std::string(kLoneSurrogate)));
        *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
    }
    protocol::append_utf8(out, *code);
    return {};
}

Result<std::string> Reader::read_string() {
    bump();  // the opening quote
    std::string out;
    for (;;) {
        // Plain bytes are appended as whole runs. Only quotes, backslashes and control bytes are
        // handled one at a time.
        std::size_t run = pos_;
        while (run < text_.size() && !stops_string(static_cast<unsigned char>(text_[run]))) ++run;
        out.append(text_.data() + pos_, run - pos_);
        pos_ = run;
        if (pos_ == text_.size()) return std::unexpected(error_here(std::string(kEofString)));
        char c = text_[pos_];
        if (c == '"') {
            ++pos_;
            return out;
        }
        // A raw byte below 0x20 is refused; such characters must be escaped.
        if (c != '\\')
            return std::unexpected(
                error_at_next("control character (\\u0000-\\u001F) found while parsing a string"));
        ++pos_;
        if (auto escape = read_escape(out); !escape) return std::unexpected(escape.error());
    }
}

}  // namespace tamber::host_json
