#pragma once

// The primitives of every writer of the host's JSON. Writers append compact JSON to a
// std::string that the caller owns and cannot fail; the buffer grows as needed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamber::host_json {

// Appends `text` as a JSON string: the quote, the backslash and the control bytes escaped
// (\b \t \n \f \r, others as \u00xx); every other byte, the slash, 0x7F and all bytes of
// non-ASCII characters included, copied as it is.
void write_string(std::string& out, std::string_view text);
// Appends the string, or null when absent.
void write_optional_string(std::string& out, std::optional<std::string_view> text);
// Appends an array of strings in order; any range of texts (a vector, a reaction list).
template <std::ranges::input_range Texts = std::span<const std::string>>
void write_string_list(std::string& out, const Texts& texts) {
    out.push_back('[');
    bool first = true;
    for (const auto& text : texts) {
        if (!first) out.push_back(',');
        first = false;
        write_string(out, text);
    }
    out.push_back(']');
}
// Appends an unsigned integer in decimal.
void write_u64(std::string& out, std::uint64_t n);
inline void write_bool(std::string& out, bool b) {
    out.append(b ? "true" : "false");
}
inline void write_null(std::string& out) {
    out.append("null");
}

// Writes one object: "{", members each preceded by "," but the first, "}". The keys given to
// key() are written between quotes as they are: they are the writers' own constant names.
class ObjectWriter {
  public:
    explicit ObjectWriter(std::string& out) : out_(out) { out_.push_back('{'); }
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    // Starts a member and returns the buffer, for its value to be appended.
    std::string& key(std::string_view name) {
        if (!first_) out_.push_back(',');
        first_ = false;
        out_.push_back('"');
        out_.append(name);
        out_.append("\":", 2);
        return out_;
    }
    // Starts a member whose key is any text (a map's key), escaped as every string is.
    std::string& key_string(std::string_view text) {
        if (!first_) out_.push_back(',');
        first_ = false;
        write_string(out_, text);
        out_.push_back(':');
        return out_;
    }
    // The "type" member of a union variant, which comes first.
    void type(std::string_view name) { write_string(key("type"), name); }
    void close() { out_.push_back('}'); }

  private:
    std::string& out_;
    bool first_ = true;
};

}  // namespace tamber::host_json
