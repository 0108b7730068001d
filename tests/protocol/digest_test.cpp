#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "protocol/sha256.hpp"
#include "protocol/sha256_compress.hpp"

namespace {

using tamber::protocol::hmac_sha256;
using tamber::protocol::pbkdf2_hmac_sha256;
using tamber::protocol::sha256_digest;

std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

std::string repeat(char c, std::size_t n) {
    return std::string(n, c);
}

struct DigestCase {
    std::string data;
    std::string_view expected;
};

// FIPS 180-4 examples, plus lengths that put the padding on either side of a block end.
TEST(Sha256, PublishedVectors) {
    const DigestCase cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "m"
         "nopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {repeat('a', 1000000), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(sha256_digest(c.data)), c.expected) << "length " << c.data.size();
    }
}

// Lengths that put the padding on either side of a block end (55/56 bytes leave room for
// the length field or not; 64 and 128 fill whole blocks).
TEST(Sha256, PaddingAtBlockEnds) {
    const std::pair<std::size_t, std::string_view> cases[] = {
        {55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {63, "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {65, "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {119, "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {120, "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
        {128, "6836cf13bac400e9105071cd6af47084dfacad4e5e302c94bfed24e013afb73e"},
    };
    for (const auto& [length, expected] : cases) {
        EXPECT_EQ(hex(sha256_digest(repeat('a', length))), expected) << "length " << length;
    }
}

// Where the processor has SHA instructions the vectors above run through them; the plain
// compression must agree with them on arbitrary states and blocks.
TEST(Sha256, PortableAndAcceleratedCompressionAgree) {
    namespace detail = tamber::protocol::sha256_detail;
    if (!detail::has_accelerated()) GTEST_SKIP() << "no SHA instructions on this processor";
    std::uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 1000; ++round) {
        detail::Words state;
        for (auto& word : state) word = next();
        unsigned char block[64];
        for (auto& byte : block) byte = static_cast<unsigned char>(next() >> 24);
        detail::Words portable = state;
        detail::Words accelerated = state;
        detail::compress_portable(portable, block);
        detail::compress_accelerated(accelerated, block);
        ASSERT_EQ(portable, accelerated) << "round " << round;
    }
}

struct HmacCase {
    std::string key;
    std::string message;
    std::string_view expected;  // a prefix of the MAC in hex (test case 5 is truncated)
};

std::string bytes_from_to(unsigned char first, unsigned char last) {
    std::string out;
    for (unsigned c = first; c <= last; ++c) out += static_cast<char>(c);
    return out;
}

// RFC 4231, test cases 1 to 7; 6 and 7 use a 131-byte key, which is hashed first.
TEST(HmacSha256, Rfc4231Vectors) {
    const HmacCase cases[] = {
        {repeat('\x0b', 20), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {repeat('\xaa', 20), repeat('\xdd', 50),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {bytes_from_to(0x01, 0x19), repeat('\xcd', 50),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {repeat('\x0c', 20), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
        {repeat('\xaa', 131), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {repeat('\xaa', 131),
         "This is a test using a larger than block-size key and a larger than block-size data. The "
         "key needs to be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(hmac_sha256(c.key, c.message)).substr(0, c.expected.size()), c.expected)
            << "message " << c.message.substr(0, 20);
    }
}

// A key of exactly one block is used as it is; one byte more and it is hashed first, so
// the 65-byte key gives the MAC of its digest as key.
TEST(HmacSha256, KeyLengthAtTheBlockSize) {
    const std::string key64(64, 'k');
    const std::string key65(65, 'k');
    EXPECT_EQ(hmac_sha256(key65, "m"), hmac_sha256(sha256_digest(key65), "m"));
    EXPECT_NE(hmac_sha256(key64, "m"), hmac_sha256(sha256_digest(key64), "m"));
    // Zero-padding a short key changes nothing, up to the full block.
    EXPECT_EQ(hmac_sha256("k", "m"), hmac_sha256(std::string("k") + std::string(63, '\0'), "m"));
}

TEST(HmacSha256, EmptyKeyAndMessage) {
    EXPECT_EQ(hex(hmac_sha256("", "")),
              "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

struct Pbkdf2Case {
    std::string_view password;
    std::string_view salt;
    std::uint32_t iterations;
    std::string_view expected;
};

// RFC 7914 section 11 (the first 32 bytes of its 64-byte outputs are the first block),
// and the widely published "password"/"salt" vectors with a 32-byte output.
TEST(Pbkdf2HmacSha256, PublishedVectors) {
    const Pbkdf2Case cases[] = {
        {"passwd", "salt", 1, "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"},
        {"Password", "NaCl", 80000,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"},
        {"password", "salt", 1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {"password", "salt", 2, "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
        {"password", "salt", 4096,
         "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(pbkdf2_hmac_sha256(c.password, c.salt, c.iterations)), c.expected)
            << c.password << " " << c.iterations;
    }
}

// The count 0 is taken as 1, and one iteration is one HMAC over the salt and the block
// index 1; a password longer than a block is hashed like any HMAC key.
TEST(Pbkdf2HmacSha256, ZeroIterationsAndLongPassword) {
    const std::string index1("\x00\x00\x00\x01", 4);
    EXPECT_EQ(pbkdf2_hmac_sha256("pw", "salt", 0), pbkdf2_hmac_sha256("pw", "salt", 1));
    EXPECT_EQ(pbkdf2_hmac_sha256("pw", "salt", 1), hmac_sha256("pw", "salt" + index1));
    const std::string long_pw(100, 'p');
    const std::string u1 = hmac_sha256(long_pw, "salt" + index1);
    const std::string u2 = hmac_sha256(long_pw, u1);
    std::string expected(32, '\0');
    for (std::size_t i = 0; i < 32; ++i) expected[i] = static_cast<char>(u1[i] ^ u2[i]);
    EXPECT_EQ(pbkdf2_hmac_sha256(long_pw, "salt", 2), expected);
    EXPECT_EQ(pbkdf2_hmac_sha256("", "", 1), hmac_sha256("", index1));
}

}  // namespace
