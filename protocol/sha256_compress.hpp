#pragma once

// The SHA-256 block compression, internal to protocol/sha256.cpp and exposed for its tests:
// a portable form, and one that uses the processor's SHA instructions where it has them.
// Both fold one 64-byte block into the eight working words.

#include <array>
#include <cstdint>

namespace tamber::protocol::sha256_detail {

using Words = std::array<std::uint32_t, 8>;

// The 64 rounds of FIPS 180-4 in plain C++.
void compress_portable(Words& state, const unsigned char* block);

// Whether this processor has the SHA extensions that compress_accelerated uses.
bool has_accelerated();

// The same compression with the SHA instructions; call only when has_accelerated().
void compress_accelerated(Words& state, const unsigned char* block);

// The faster form available here.
void compress(Words& state, const unsigned char* block);

}  // namespace tamber::protocol::sha256_detail
