/*
 * Computes SHA-256, HMAC-SHA-256 and one block of PBKDF2 over byte strings. Sha256 gathers input
 * into 64-byte blocks and keeps a count of them for the final length field. Each full block goes
 * to sha256_detail::compress, which uses the SHA-instruction form when the processor has it and
 * the portable rounds otherwise. HmacKey compresses the inner and outer padded key blocks once,
 * and each MAC resumes from those two states. PBKDF2 builds one HmacKey and repeats its 32-byte
 * path, so every iteration costs two compressions.
 */
#include "protocol/sha256.hpp"

#include <array>
#include <bit>
#include <cstring>

#include "protocol/sha256_compress.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tamber::protocol {
namespace {

using sha256_detail::Words;

constexpr std::size_t kBlockSize = 64;

constexpr Words kInitialWords = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

std::uint32_t load_be32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

void store_be32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// The streaming hashing state: working words, count of compressed blocks and the bytes
// of the block not yet complete.
class Sha256 {
  public:
    Sha256() = default;
    // Resumes from a state that has already compressed `blocks` blocks; finish counts them in the
    // message length, so HmacKey passes 1 for its padded key block.
    explicit Sha256(const Words& words, std::uint64_t blocks) : words_(words), blocks_(blocks) {}

    void update(std::string_view data) {
        auto p = reinterpret_cast<const unsigned char*>(data.data());
        std::size_t n = data.size();
        // Tops up a partial block first. If the input still leaves it short, the bytes wait for
        // the next call, e.g. 60 buffered plus 3 new gives 63 and no compression.
        if (buffered_ > 0) {
            const std::size_t take = std::min(n, kBlockSize - buffered_);
            std::memcpy(buffer_.data() + buffered_, p, take);
            buffered_ += take;
            p += take;
            n -= take;
            if (buffered_ < kBlockSize) return;
            compress(buffer_.data());
            buffered_ = 0;
        }
        // Whole blocks are compressed straight from the input without copying; e.g. 60 buffered
        // plus 140 new: 4 fill the buffer, two blocks go direct, 8 stay buffered.
        for (; n >= kBlockSize; p += kBlockSize, n -= kBlockSize) compress(p);
        if (n > 0) std::memcpy(buffer_.data(), p, n);
        // Between calls buffered_ is always below 64, which finish relies on when it writes its
        // 0x80 byte.
        buffered_ = n;
    }

    // Appends the standard padding and writes the 32-byte digest to `out`.
    void finish(unsigned char* out) {
        // Taken before the marker byte is added, so it counts only message bytes.
        const std::uint64_t bit_length = (blocks_ * kBlockSize + buffered_) * 8;
        buffer_[buffered_++] = 0x80;
        // The 8-byte length needs bytes 56-63. With 55 message bytes the marker ends at 56 and one
        // block suffices; with 56 it ends at 57, so this block is zero-filled and compressed and
        // the length goes in a second one.
        if (buffered_ > kBlockSize - 8) {
            std::memset(buffer_.data() + buffered_, 0, kBlockSize - buffered_);
            compress(buffer_.data());
            buffered_ = 0;
        }
        std::memset(buffer_.data() + buffered_, 0, kBlockSize - 8 - buffered_);
        // The bit length is stored big-endian, high word first.
        store_be32(buffer_.data() + 56, static_cast<std::uint32_t>(bit_length >> 32));
        store_be32(buffer_.data() + 60, static_cast<std::uint32_t>(bit_length));
        compress(buffer_.data());
        for (std::size_t i = 0; i < 8; ++i) store_be32(out + 4 * i, words_[i]);
    }

  private:
    void compress(const unsigned char* block) {
        sha256_detail::compress(words_, block);
        // Every compressed block, padding blocks included, is counted, but finish reads blocks_
        // before it pads.
        ++blocks_;
    }

    Words words_ = kInitialWords;
    std::uint64_t blocks_ = 0;
    std::array<unsigned char, kBlockSize> buffer_{};
    std::size_t buffered_ = 0;
};

using Digest = std::array<unsigned char, kSha256Size>;

// A view over the 32 digest bytes as chars, for the std::string results.
std::string_view as_view(const Digest& d) {
    return {reinterpret_cast<const char*>(d.data()), d.size()};
}

std::string to_string(const Digest& d) {
    return std::string(as_view(d));
}

// The HMAC key schedule: the states after the inner and the outer padded key, each one
// compressed block, computed once and reused for every message under the same key.
class HmacKey {
  public:
    explicit HmacKey(std::string_view key) {
        std::array<unsigned char, kBlockSize> padded{};
        // A key longer than 64 bytes is replaced by its 32-byte digest, and the rest of `padded`
        // stays zero. A key of exactly 64 bytes is used as it is.
        if (key.size() > kBlockSize) {
            Sha256 hash;
            hash.update(key);
            hash.finish(padded.data());
        } else {
            std::memcpy(padded.data(), key.data(), key.size());
        }
        // The two states differ only in the byte XORed into every position of the padded key.
        inner_ = state_after(padded, 0x36);
        outer_ = state_after(padded, 0x5c);
    }

    Digest mac(std::string_view message) const {
        // Starts from the inner key state as one block already hashed, so the final length is 64
        // plus the message size.
        Sha256 inner(inner_, 1);
        inner.update(message);
        Digest inner_digest;
        inner.finish(inner_digest.data());
        return digest_after(outer_, inner_digest);
    }

    // The MAC of a 32-byte message: one compression for the inner hash and one for the
    // outer, with no buffering.
    Digest mac_of_digest(const Digest& message) const {
        return digest_after(outer_, digest_after(inner_, message));
    }

  private:
    static Words state_after(const std::array<unsigned char, kBlockSize>& padded,
                             unsigned char pad) {
        std::array<unsigned char, kBlockSize> block;
        // XORing with `pad` gives the inner or outer key block, which is compressed once from the
        // initial state.
        for (std::size_t i = 0; i < kBlockSize; ++i) block[i] = padded[i] ^ pad;
        Words words = kInitialWords;
        sha256_detail::compress(words, block.data());
        return words;
    }

    // Hashes one 32-byte message after one already-compressed block: the message and its
    // padding fill exactly one further block (64 + 32 bytes = 768 bits).
    static Digest digest_after(const Words& start, const Digest& message) {
        std::array<unsigned char, kBlockSize> block{};
        std::memcpy(block.data(), message.data(), message.size());
        block[32] = 0x80;
        // Only the low length word is written. The zeroed block already holds the high word and
        // the zeros between the marker and the length.
        store_be32(block.data() + 60, (kBlockSize + kSha256Size) * 8);
        Words words = start;
        sha256_detail::compress(words, block.data());
        Digest out;
        for (std::size_t i = 0; i < 8; ++i) store_be32(out.data() + 4 * i, words[i]);
        return out;
    }

    Words inner_;
    Words outer_;
};

}  // namespace

namespace sha256_detail {

// The 64 rounds of FIPS 180-4, the message schedule expanded in full first.
void compress_portable(Words& h, const unsigned char* block) {
    std::array<std::uint32_t, 64> w;
    for (std::size_t t = 0; t < 16; ++t) w[t] = load_be32(block + 4 * t);
    for (std::size_t t = 16; t < 64; ++t) {
        const std::uint32_t s0 =
            std::rotr(w[t - 15], 7) ^ std::rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const std::uint32_t s1 =
            std::rotr(w[t - 2], 17) ^ std::rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    // `k` holds the eighth working word.
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (std::size_t t = 0; t < 64; ++t) {
        const std::uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        const std::uint32_t ch = (e & f) ^ (~e & g);
        const std::uint32_t t1 = k + s1 + ch + kRoundConstants[t] + w[t];
        const std::uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + maj;
        k = g;
        g = f;
        f = e;
        // The working words shift down one place each round; only `e` and `a` take new values.
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The compressed block's result is added back onto the incoming state.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
}

#if defined(__x86_64__)

bool has_accelerated() {
    // The explicit init makes the check safe however early it runs, in a shared module too.
    static const bool available = [] {
        __builtin_cpu_init();
        // _mm_blend_epi16 below needs SSE4.1, besides the SHA instructions themselves.
        return __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1");
    }();
    return available;
}

// The SHA instructions keep the working words as two vectors, ABEF and CDGH, and run two
// rounds per instruction; sha256msg1/sha256msg2 extend the message schedule four words at
// a time.
__attribute__((target("sha,sse4.1"))) void compress_accelerated(Words& state,
                                                                const unsigned char* block) {
    // A byte shuffle mask that lets the block's big-endian message words load as native integers.
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // `state` holds a..h in order, so the first load has a in its lowest lane; the shuffles below
    // rearrange the words into the ABEF and CDGH vectors.
    const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data()));
    const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data() + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    // Kept for the final addition, which replaces the portable form's additions onto the state.
    const __m128i abef_start = abef;
    const __m128i cdgh_start = cdgh;

    __m128i schedule[4];  // the last four groups of four message words
    // Unrolled in full so that the schedule stays in registers.
#pragma GCC unroll 16
    for (std::size_t group = 0; group < 16; ++group) {
        __m128i words;
        if (group < 4) {
            words = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * group)), byte_swap);
        } else {
            // back4 is the oldest of the four groups; its slot is overwritten at the end of this
            // pass, after it has been read.
            const __m128i& back4 = schedule[group % 4];
            const __m128i& back3 = schedule[(group + 1) % 4];
            const __m128i& back2 = schedule[(group + 2) % 4];
            const __m128i& back1 = schedule[(group + 3) % 4];
            // sha256msg1 gives the sigma0 part from the words 16 and 15 back. The alignr supplies
            // the words 7 back, and sha256msg2 then adds sigma1 of the newest words.
            const __m128i partial =
                _mm_add_epi32(_mm_sha256msg1_epu32(back4, back3), _mm_alignr_epi8(back1, back2, 4));
            words = _mm_sha256msg2_epu32(partial, back1);
        }
        schedule[group % 4] = words;
        const __m128i constants =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRoundConstants.data() + 4 * group));
        const __m128i input = _mm_add_epi32(words, constants);
        // sha256rnds2 runs two rounds with the low two lanes of `input` and returns the new ABEF,
        // so `cdgh` holds ABEF for a moment. The next call, fed the upper two lanes by the 0x0E
        // shuffle, swaps the roles back.
        cdgh = _mm_sha256rnds2_epu32(cdgh, abef, input);
        abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(input, 0x0E));
    }

    abef = _mm_add_epi32(abef, abef_start);
    cdgh = _mm_add_epi32(cdgh, cdgh_start);
    // Undoes the lane order set up at the start, so a..h return to `state` in order.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data()), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data() + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#else

bool has_accelerated() {
    return false;
}

void compress_accelerated(Words& state, const unsigned char* block) {
    compress_portable(state, block);
}

#endif

void compress(Words& state, const unsigned char* block) {
    // The cached flag is read once for each block.
    if (has_accelerated()) {
        compress_accelerated(state, block);
    } else {
        compress_portable(state, block);
    }
}

}  // namespace sha256_detail

std::string sha256_digest(std::string_view data) {
    Sha256 hash;
    hash.update(data);
    Digest out;
    hash.finish(out.data());
    return to_string(out);
}

std::string hmac_sha256(std::string_view key, std::string_view message) {
    return to_string(HmacKey(key).mac(message));
}

std::string pbkdf2_hmac_sha256(std::string_view password, std::string_view salt,
                               std::uint32_t iterations) {
    const HmacKey key(password);
    // The block index 1 goes big-endian after the salt, as only the first output block is
    // produced.
    std::string first_message(salt);
    first_message.append("\x00\x00\x00\x01", 4);
    Digest u = key.mac(first_message);
    Digest result = u;
    // Starting at 1 makes counts 0 and 1 both return U1 alone. A count of 3 gives U1 ^ U2 ^ U3.
    for (std::uint32_t j = 1; j < iterations; ++j) {
        // Each Uj is 32 bytes, so mac_of_digest hashes it without buffering.
        u = key.mac_of_digest(u);
        for (std::size_t i = 0; i < kSha256Size; ++i) result[i] ^= u[i];
    }
    return to_string(result);
}

}  // namespace tamber::protocol
