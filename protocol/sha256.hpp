#pragma once

// SHA-256 (FIPS 180-4), HMAC with SHA-256 (RFC 2104) and PBKDF2 with HMAC-SHA-256
// (RFC 8018): the digests that SCRAM-SHA-256 authentication needs. All are pure functions
// over byte strings held in std::string; each result is exactly 32 bytes. None can fail,
// and any input length, the empty one included, is accepted.

#include <cstdint>
#include <string>
#include <string_view>

namespace tamber::protocol {

// Length in bytes of every result below.
inline constexpr std::size_t kSha256Size = 32;

// Returns the SHA-256 digest of `data`.
std::string sha256_digest(std::string_view data);

// Returns HMAC-SHA-256 of `message` under `key`. A key longer than the 64-byte block is
// replaced by its digest first; a shorter one is padded with zero bytes.
std::string hmac_sha256(std::string_view key, std::string_view message);

// Returns the first 32-byte block of PBKDF2 with HMAC-SHA-256 as its pseudo-random
// function: U1 = HMAC(password, salt || 00 00 00 01), Uj = HMAC(password, Uj-1), result
// U1 ^ ... ^ Uc. An iteration count of 0 is taken as 1. The HMAC key schedule is computed
// once per call, so each iteration costs two block compressions; the caller bounds the
// count (a server may ask for up to a million).
std::string pbkdf2_hmac_sha256(std::string_view password, std::string_view salt,
                               std::uint32_t iterations);

}  // namespace tamber::protocol
