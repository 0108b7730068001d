#pragma once

// The property tables of protocol/unicode_tables.cpp, which tools/gen_unicode_tables.py
// generates from the Unicode Character Database. Internal to protocol/unicode.cpp.

#include <cstdint>
#include <span>

#include "protocol/unicode.hpp"

namespace tamber::protocol::unicode_tables {

// Code points first..last, both included, have the property.
struct Range {
    char32_t first;
    char32_t last;
};

// From `first` up to the next run's first, every code point has `category`.
struct CategoryRun {
    std::uint32_t first : 24;
    std::uint32_t category : 8;
};

// Sorted, disjoint and not adjacent.
extern const std::span<const Range> kWhiteSpace;
extern const std::span<const Range> kAlphabetic;
extern const std::span<const Range> kGraphemeExtend;

// Sorted by `first`, starting at U+0000 and covering every code point to U+10FFFF;
// consecutive runs differ in category.
extern const std::span<const CategoryRun> kGeneralCategory;

}  // namespace tamber::protocol::unicode_tables
