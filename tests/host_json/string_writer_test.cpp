#include "host_json/writer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tamber::host_json {
namespace {

// The escapes byte by byte, as the writer must give them.
std::string escaped_slowly(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Switching on the signed char while testing the unsigned byte keeps bytes from 0x80 up
        // out of the control branch, so they are copied.
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (byte < 0x20) {
                    char unicode[7];
                    std::snprintf(unicode, sizeof unicode, "\\u%04x", byte);
                    out += unicode;
                } else {
                    out.push_back(c);
                }
        }
    }
    return out + "\"";
}

// Every byte value at every place of strings around the eight-byte steps of the writer.
TEST(StringWriter, EveryByteAtEveryPlace) {
    // Lengths 1 to 19 reach two full eight-byte blocks plus a three-byte tail, giving 190
    // positions times 256 byte values.
    for (std::size_t length = 1; length <= 19; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            for (int b = 0; b < 256; ++b) {
                std::string text(length, 'a');
                text[at] = static_cast<char>(b);
                // Starting from "x" checks that write_string appends rather than replacing out.
                std::string out = "x";
                write_string(out, text);
                ASSERT_EQ(out, "x" + escaped_slowly(text)) << length << " " << at << " " << b;
            }
        }
    }
    std::string out;
    write_string(out, "");
    EXPECT_EQ(out, "\"\"");
}

TEST(StringWriter, MixedRuns) {
    const std::string text =
        "tab\there \"q\" back\\slash \x1b caf\xC3\xA9 /\x7f end of a longer run";
    std::string out;
    write_string(out, text);
    EXPECT_EQ(out, escaped_slowly(text));
    EXPECT_EQ(
        out,
        "\"tab\\there \\\"q\\\" back\\\\slash \\u001b caf\xC3\xA9 /\x7f end of a longer run\"");
}

}  // namespace
}  // namespace tamber::host_json
