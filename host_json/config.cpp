/*
 * Reads an engine Config token by token, without buffering the value. read_config enters the outer
 * object or array, and read_record or read_array passes each member's index in kConfigKeys to
 * read_field. read_field writes into a default-constructed Config, so fields that are not read
 * keep their defaults. Record members with unknown keys are skipped, and repeated known keys are
 * refused. Every leave pairs with the enter in read_config or in the alt_nicks branch.
 */
#include "host_json/config.hpp"

#include <array>
#include <limits>

#include "host_json/credentials.hpp"
#include "host_json/fields.hpp"

namespace tamber::host_json {
namespace {

// The order is both the array form's order and the index read_field switches on. Index 6,
// alt_nicks, falls to the default branch.
constexpr std::array<std::string_view, 7> kConfigKeys{"nick", "username",  "realname", "password",
                                                      "sasl", "retention", "alt_nicks"};
// The retention is read as the unsigned machine-size integer.
constexpr std::string_view kSizeName = "size_t";

// Each field is read straight from the text: strings and numbers as tokens, arrays element by
// element; a value of the wrong kind is named and refused where it stands.
Result<std::string> read_text_here(Reader& reader) {
    // Only the first byte is checked. Anything else is refused where it stands, with "a string" as
    // the expectation.
    if (reader.peek() != '"') return std::unexpected(reader.refuse("a string"));
    return reader.read_string();
}

// Consumes a null at the reader; false (nothing consumed) when the value is something else.
Result<bool> read_null_here(Reader& reader) {
    // Only the first byte decides. On 'n' the whole scalar is consumed and any error from
    // read_scalar is passed on.
    if (reader.peek() != 'n') return false;
    auto value = reader.read_scalar();
    if (!value) return std::unexpected(std::move(value.error()));
    return true;
}

Result<void> read_field(Reader& reader, std::size_t index, engine::Config& config) {
    // The read value is moved into the target only on success, so a failed field leaves the Config
    // untouched.
    auto store = [](auto& target, auto&& read) -> Result<void> {
        if (!read) return std::unexpected(std::move(read.error()));
        target = std::move(*read);
        return {};
    };
    switch (index) {
        case 0:
            return store(config.nick, read_text_here(reader));
        case 1:
            return store(config.username, read_text_here(reader));
        case 2:
            return store(config.realname, read_text_here(reader));
        // A null consumes the value and leaves password at its default. An explicit null and a
        // missing key therefore give the same Config.
        case 3: {
            auto null = read_null_here(reader);
            if (!null) return std::unexpected(std::move(null.error()));
            if (*null) return {};
            return store(config.password, read_text_here(reader));
        }
        case 4: {
            auto null = read_null_here(reader);
            if (!null) return std::unexpected(std::move(null.error()));
            if (*null) return {};
            // Errors of the credential fields come without a position, and reader.place gives them
            // the reader's current one. The credentials are read with the reader's remaining
            // nesting budget.
            auto credentials = deserialize_credentials(reader);
            if (!credentials) return std::unexpected(reader.place(std::move(credentials.error())));
            config.sasl = std::move(*credentials);
            return {};
        }
        case 5: {
            // Arrays and objects are refused by the name "size_t" before read_scalar sees them. A
            // scalar such as 5000 then goes through read_unsigned with the uint64 maximum as its
            // limit, and a failure there is placed at the reader.
            int c = reader.peek();
            if (c == '[' || c == '{') return std::unexpected(reader.refuse(kSizeName));
            auto value = reader.read_scalar();
            if (!value) return std::unexpected(std::move(value.error()));
            auto n = read_unsigned(*value, std::numeric_limits<std::uint64_t>::max(), kSizeName);
            if (!n) return std::unexpected(reader.place(std::move(n.error())));
            config.retention = *n;
            return {};
        }
        default: {
            // Every element must be a string. The first flag tells next_element whether a comma is
            // expected before the next element.
            if (reader.peek() != '[') return std::unexpected(reader.refuse("a sequence"));
            if (auto entered = reader.enter(); !entered) return entered;
            config.alt_nicks.clear();
            for (bool first = true;; first = false) {
                auto more = reader.next_element(first);
                if (!more) return std::unexpected(std::move(more.error()));
                if (!*more) break;
                auto nick = read_text_here(reader);
                if (!nick) return std::unexpected(std::move(nick.error()));
                config.alt_nicks.push_back(std::move(*nick));
            }
            reader.leave();
            return {};
        }
    }
}

Result<void> read_record(Reader& reader, engine::Config& config) {
    // Marks only known keys, so an unknown key may repeat without error.
    std::array<bool, kConfigKeys.size()> seen{};
    for (bool first = true;; first = false) {
        auto key = reader.next_key(first);
        if (!key) return std::unexpected(std::move(key.error()));
        if (!*key) break;
        std::size_t index = 0;
        while (index < kConfigKeys.size() && kConfigKeys[index] != **key) ++index;
        // The duplicate is refused before its colon is read, at the reader's position just after
        // the key.
        if (index < kConfigKeys.size() && seen[index])
            return std::unexpected(reader.error_here(duplicate_field(**key)));
        if (auto colon = reader.colon(); !colon) return colon;
        // An index equal to the table size means no known key matched.
        if (index == kConfigKeys.size()) {
            // Unknown members are stepped over, however deep, without taking any budget.
            if (auto skipped = reader.skip_value(); !skipped) return skipped;
            continue;
        }
        seen[index] = true;
        if (auto read = read_field(reader, index, config); !read) return read;
    }
    // Balances the enter made by read_config, once next_key reports the end of the object.
    reader.leave();
    return {};
}

Result<void> read_array(Reader& reader, engine::Config& config) {
    // At most seven values are read, in table order. If the array ends early, the remaining fields
    // keep their defaults.
    for (std::size_t index = 0; index < kConfigKeys.size(); ++index) {
        auto more = reader.next_element(index == 0);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) {
            reader.leave();
            return {};
        }
        if (auto read = read_field(reader, index, config); !read) return read;
    }
    // Reached after the seventh value, so the array must close there.
    if (auto closed = reader.close_array(); !closed) return closed;
    reader.leave();
    return {};
}

Result<engine::Config> read_config(Reader& reader) {
    int c = reader.peek();
    // A peek of -1 means the text ended before any value.
    if (c == -1) return std::unexpected(reader.error_here("EOF while parsing a value"));
    if (c != '{' && c != '[') return std::unexpected(reader.refuse("struct Config"));
    // enter can fail, for instance when the nesting budget of 128 is spent. Its error is passed
    // on.
    if (auto entered = reader.enter(); !entered) return std::unexpected(entered.error());
    engine::Config config;
    auto read = c == '{' ? read_record(reader, config) : read_array(reader, config);
    if (!read) return std::unexpected(std::move(read.error()));
    return config;
}

}  // namespace

// read_whole supplies the reader and requires that only whitespace follows the Config.
Result<engine::Config> parse_config(std::string_view text) {
    return read_whole(text, read_config);
}

}  // namespace tamber::host_json
