#pragma once
// Texts that share one value of the standard library's string hash (that of GCC's library on
// a 64-bit machine), made as a hostile server could make them. The hash mixes each 8-byte word
// w into its state h as h = (h ^ mix(w)) * m. A word whose mix differs from another's only in
// the top bit is that word's twin: the top bit survives the multiplication alone, so two words
// followed by two words, or their two twins, leave the same state behind. Every 16 bytes
// double the number of texts; their bytes are arbitrary, NUL included.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamber::testing_texts {

inline std::uint64_t inverse_of(std::uint64_t odd) {
    std::uint64_t inverse = odd;  // right in the lowest 3 bits; each step doubles that
    for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
    return inverse;
}

// 2^doublings distinct texts of 16 * doublings bytes.
inline std::vector<std::string> same_hash_texts(std::size_t doublings) {
    constexpr std::uint64_t m = 0xc6a4a7935bd1e995ULL;
    // Flipping these bits of w * m flips the top bit of mix(w) = shift_mix(w * m) * m alone.
    constexpr std::uint64_t flip = (1ULL << 63) | (1ULL << 16);
    const std::uint64_t m_inverse = inverse_of(m);
    const auto bytes_of = [](std::uint64_t word) {
        std::string bytes(8, '\0');
        std::memcpy(bytes.data(), &word, 8);
        return bytes;
    };
    std::vector<std::string> texts{""};
    for (std::size_t d = 0; d < doublings; ++d) {
        std::string pair, twins;
        for (std::uint64_t k = 0; k < 2; ++k) {
            const std::uint64_t word = 0x9e3779b97f4a7c15ULL * (2 * d + k + 1);
            pair += bytes_of(word);
            twins += bytes_of(((word * m) ^ flip) * m_inverse);
        }
        std::vector<std::string> longer;
        for (const std::string& text : texts) {
            longer.push_back(text + pair);
            longer.push_back(text + twins);
        }
        texts = std::move(longer);
    }
    return texts;
}

// Whether the texts do share one hash here: a test of them is moot under another library.
inline bool share_one_hash(const std::vector<std::string>& texts) {
    const std::hash<std::string_view> hash;
    for (const std::string& text : texts)
        if (hash(text) != hash(texts.front())) return false;
    return true;
}
inline constexpr const char* other_hash = "this standard library hashes strings otherwise";

}  // namespace tamber::testing_texts
