#include "protocol/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using tamber::protocol::base64_decode;
using tamber::protocol::base64_encode;

// RFC 4648 section 10, and every byte value through a round trip.
TEST(Base64, PublishedVectorsBothWays) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64_encode(bytes), text);
        EXPECT_EQ(base64_decode(text), bytes) << text;
    }
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    for (std::size_t n = 0; n <= 3; ++n) {
        const std::string bytes = all.substr(n);
        EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes);
    }
    EXPECT_EQ(base64_encode("\xfb\xff"), "+/8=");
}

TEST(Base64, RefusesNonCanonicalText) {
    const char* const cases[] = {
        "Zg",        // padding missing
        "Zg=",       // padding short
        "Zm9",       // length not a multiple of four
        "Zh==",      // leftover bits not zero
        "Zm9=",      // leftover bits not zero
        "Zg==Zg==",  // padding inside the text
        "Z===",      // three padding characters
        "====",      // padding only
        "Zg=a",      // data after padding
        "Zm9v!A==",  // outside the alphabet
        "Zm9v-_==",  // the URL-safe alphabet
        " Zg==",     // whitespace
        "Zg==\n",    // line break
        "Zm 9v",     // inner space
    };
    for (const char* text : cases) {
        EXPECT_EQ(base64_decode(text), std::nullopt) << text;
    }
    EXPECT_EQ(base64_decode(std::string("Zm9v\0AAA", 8)), std::nullopt);
}

// Canonical means one text per byte string: whatever decodes must encode back to the
// very same text. Random texts over the alphabet, '=' and a stray byte probe that.
TEST(Base64, EveryDecodableTextIsTheEncodingOfItsBytes) {
    constexpr std::string_view kChars =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/====.";
    std::uint32_t seed = 7;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    int decoded = 0;
    for (int round = 0; round < 200000; ++round) {
        std::string text;
        const std::size_t length = next() % 9;
        for (std::size_t i = 0; i < length; ++i) text += kChars[(next() >> 16) % kChars.size()];
        const auto bytes = base64_decode(text);
        if (!bytes) continue;
        ++decoded;
        ASSERT_EQ(base64_encode(*bytes), text);
    }
    EXPECT_GT(decoded, 1000);
}

}  // namespace
