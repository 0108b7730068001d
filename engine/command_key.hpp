#pragma once
// Command words as integers, for the tables that route received lines. A word of up to 16
// bytes, its ASCII letters upper-cased, is packed big-endian into two 64-bit numbers with
// its length, so that a table lookup compares integers instead of texts. Keys of words
// without NUL bytes order as the upper-cased words do.

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace tamber::engine {

struct CommandKey {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::size_t size = 0;
    auto operator<=>(const CommandKey&) const = default;
};

inline constexpr std::size_t kLongestKeyedCommand = 16;

// The key of a command word; empty for a word longer than 16 bytes, which no table holds.
constexpr std::optional<CommandKey> command_key(std::string_view word) {
    if (word.size() > kLongestKeyedCommand) return std::nullopt;
    CommandKey key;
    key.size = word.size();
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        const auto byte = static_cast<std::uint64_t>(static_cast<unsigned char>(c));
        if (i < 8) {
            key.high |= byte << (56 - 8 * i);
        } else {
            key.low |= byte << (56 - 8 * (i - 8));
        }
    }
    return key;
}

// The keys of a table's rows, in row order; every command must be keyable.
template <typename Row, std::size_t N>
constexpr std::array<CommandKey, N> command_keys(const std::array<Row, N>& rows) {
    std::array<CommandKey, N> keys{};
    for (std::size_t i = 0; i < N; ++i) keys[i] = command_key(rows[i].command).value();
    return keys;
}

// True when every key is greater than the one before: the order that lookups need, with
// one row per command.
constexpr bool strictly_ascending(std::span<const CommandKey> keys) {
    return std::ranges::adjacent_find(keys, std::greater_equal<>{}) == keys.end();
}

// The index of the word's key among sorted keys; empty when it is not there.
inline std::optional<std::size_t> find_command_key(std::span<const CommandKey> keys,
                                                   std::string_view word) {
    const auto key = command_key(word);
    if (!key) return std::nullopt;
    const auto found = std::ranges::lower_bound(keys, *key);
    if (found == keys.end() || *found != *key) return std::nullopt;
    return static_cast<std::size_t>(found - keys.begin());
}

}  // namespace tamber::engine
