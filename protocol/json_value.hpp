#pragma once

// The compact JSON value carried inside IRC tags (voice signalling frames, bot
// descriptions). Numbers are signed 64-bit integers only, objects keep their entries in
// the order read or built (duplicate keys included), and the writer emits compact text
// with no whitespace. It is separate from the host's JSON and never shown to the host.
// A value owns its strings, elements and entries; copies are deep.
//
// Reading is pure: a text that does not read gives an empty optional, never a partial
// value. Arrays and objects nest at most kJsonMaxDepth levels deep, so a hostile payload
// of any length cannot exhaust the stack.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tamber::protocol {

// Deepest nesting of arrays and objects that the reader accepts; one level more gives
// the absent result.
inline constexpr std::size_t kJsonMaxDepth = 128;

// The reader's position: the text and the byte index of the next byte to read.
// The byte that a one-letter JSON string escape (\" \\ \/ \b \f \n \r \t) stands for, or 0
// for a letter that makes no such escape. Shared by every JSON reader of the project.
char json_simple_escape(char letter);

struct JsonCursor {
    std::string_view text;
    std::size_t pos = 0;
};

struct JsonValue {
    struct Null {
        bool operator==(const Null&) const = default;
    };
    struct Bool {
        bool value = false;
        bool operator==(const Bool&) const = default;
    };
    struct Number {
        std::int64_t value = 0;
        bool operator==(const Number&) const = default;
    };
    struct String {
        std::string value;
        bool operator==(const String&) const = default;
    };
    struct Array {
        std::vector<JsonValue> items;
        bool operator==(const Array&) const = default;
    };
    struct Entry;
    struct Object {
        std::vector<Entry> entries;  // in order; duplicate keys are all kept
        bool operator==(const Object&) const = default;
    };

    using Variant = std::variant<Null, Bool, Number, String, Array, Object>;

    Variant value;

    // Defined below, once Entry is complete: each of them may destroy an Object, and a
    // vector's destructor needs its element type whole.
    JsonValue() = default;
    JsonValue(Null v);
    JsonValue(Bool v);
    JsonValue(Number v);
    JsonValue(String v);
    JsonValue(Array v);
    JsonValue(Object v);

    bool operator==(const JsonValue&) const = default;

    // Reads one value at `cursor`, skipping whitespace (space, TAB, LF, CR) before it. On
    // success `cursor.pos` stands just after the value's last byte; on failure its position
    // is unspecified and the caller drops the cursor.
    static std::optional<JsonValue> parse(JsonCursor& cursor);

    // Reads `text` as a whole JSON text: one value with nothing but whitespace around it.
    static std::optional<JsonValue> parse_whole(std::string_view text);

    // Decodes `text` as canonical padded base64, requires the bytes to be valid UTF-8, and
    // reads them as a whole JSON text.
    static std::optional<JsonValue> parse_base64(std::string_view text);

    // When this is an Object, the value of its first entry with the key `key` (compared
    // byte for byte); otherwise, or without such an entry, null. Later entries with the same
    // key are never consulted. The pointer is valid while this value is unchanged.
    const JsonValue* get(std::string_view key) const;

    // When this is an Object whose first entry with the key `key` (compared byte for byte)
    // holds a String, returns a copy of that string; otherwise nothing. Later entries with
    // the same key are never consulted.
    std::optional<std::string> get_str(std::string_view key) const;

    // Appends the compact JSON text of this value to `out`.
    void write(std::string& out) const;
};

struct JsonValue::Entry {
    std::string key;
    JsonValue value;
    bool operator==(const Entry&) const = default;
};

inline JsonValue::JsonValue(Null v) : value(v) {}
inline JsonValue::JsonValue(Bool v) : value(v) {}
inline JsonValue::JsonValue(Number v) : value(v) {}
inline JsonValue::JsonValue(String v) : value(std::move(v)) {}
inline JsonValue::JsonValue(Array v) : value(std::move(v)) {}
inline JsonValue::JsonValue(Object v) : value(std::move(v)) {}

}  // namespace tamber::protocol
