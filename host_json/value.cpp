/*
 * Builds the texts that name a buffered value in error messages. found_text dispatches on the
 * value's alternative. Floats go through found_float, which reshapes to_chars' shortest scientific
 * digits, and strings go through found_string, which escapes the quote, the backslash and control
 * bytes.
 */
#include "host_json/value.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tamber::host_json {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Positional form of the digits `digits` (no point) scaled so that the first digit stands for
// 10^exponent: 1.5 is digits "15", exponent 0.
std::string positional(std::string_view digits, int exponent) {
    std::string text;
    // A negative exponent puts -exponent-1 zeros after "0.": digits "15", exponent -3 gives
    // "0.0015".
    if (exponent < 0) {
        text = "0.";
        text.append(static_cast<std::size_t>(-exponent - 1), '0');
        text.append(digits);
        return text;
    }
    // `whole` is the count of digits before the point: digits "15", exponent 3 gives whole 4 and
    // "1500.0"; exponent 0 gives whole 1 and "1.5".
    auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
        text.append(digits);
        text.append(whole - digits.size(), '0');
        // The ".0" keeps at least one digit after the point.
        text.append(".0");
    } else {
        text.append(digits.substr(0, whole));
        text.push_back('.');
        text.append(digits.substr(whole));
    }
    return text;
}

}  // namespace

std::string found_float(double x) {
    std::string text = "floating point `";
    // signbit is also set for -0.0, so negative zero prints as "-0.0".
    if (std::signbit(x)) text.push_back('-');
    x = std::fabs(x);
    // Zero returns here, so the scientific form below is taken only for nonzero magnitudes.
    if (x == 0) return text + "0.0`";
    // Shortest round-trip digits in scientific form: "d[.ddd]e[+-]XX".
    char buffer[64];
    // With no precision given, to_chars writes the shortest digits that read back as the same
    // double; 64 bytes hold any such form.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
    std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
    std::size_t e = sci.find('e');
    std::string digits;
    // The mantissa without its point: "1.5e+20" gives digits "15".
    for (char c : sci.substr(0, e))
        if (c != '.') digits.push_back(c);
    // atoi takes the exponent's sign as written: "+20" gives 20, "-07" gives -7.
    int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
    if (x >= 1e-5 && x < 1e16) {
        text += positional(digits, exponent);
    } else {
        // The exponent form has no "+" and no padding: 1.5e-7 gives "1.5e-7", 1e20 gives "1e20".
        text.push_back(digits[0]);
        if (digits.size() > 1) text.append(".").append(digits.substr(1));
        text.append("e").append(std::to_string(exponent));
    }
    return text + "`";
}

std::string found_string(std::string_view value) {
    std::string text = "string \"";
    for (char c : value) {
        auto byte = static_cast<unsigned char>(c);
        // The switch uses `c`, but the range test below uses the unsigned `byte`, because a char
        // may be signed.
        switch (c) {
            case '"':
                text += "\\\"";
                break;
            case '\\':
                text += "\\\\";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\r':
                text += "\\r";
                break;
            case '\t':
                text += "\\t";
                break;
            case '\0':
                text += "\\0";
                break;
            default:
                // Bytes from 0x80 up are copied unchanged, so multibyte UTF-8 passes through
                // whole.
                if (byte < 0x20 || byte == 0x7f) {
                    text += "\\u{";
                    if (byte >= 0x10) text.push_back(kHexDigits[byte >> 4]);
                    text.push_back(kHexDigits[byte & 0xf]);
                    text.push_back('}');
                } else {
                    text.push_back(c);
                }
        }
    }
    return text + "\"";
}

std::string found_text(const Value& value) {
    struct Namer {
        std::string operator()(std::nullptr_t) const { return "null"; }
        std::string operator()(bool b) const { return b ? "boolean `true`" : "boolean `false`"; }
        // Both integer classes name the value alike, so an error text does not show which class
        // was parsed.
        std::string operator()(std::uint64_t n) const {
            return "integer `" + std::to_string(n) + "`";
        }
        std::string operator()(std::int64_t n) const {
            return "integer `" + std::to_string(n) + "`";
        }
        std::string operator()(double x) const { return found_float(x); }
        std::string operator()(const std::string& s) const { return found_string(s); }
        std::string operator()(const Value::Array&) const { return "sequence"; }
        std::string operator()(const Value::Object&) const { return "map"; }
    };
    return std::visit(Namer{}, value.data);
}

}  // namespace tamber::host_json
