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

}  // namespace
