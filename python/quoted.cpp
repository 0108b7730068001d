#include "python/quoted.hpp"

#include "protocol/unicode.hpp"

#include <cstdio>

namespace tamber::python {

namespace {

using protocol::GeneralCategory;

bool shown_as_code_point(char32_t c) {
    if (c == U' ') return false;
    if (protocol::is_grapheme_extend(c)) return true;
    switch (protocol::general_category(c)) {
        case GeneralCategory::Cc:
        case GeneralCategory::Cf:
        case GeneralCategory::Cs:
        case GeneralCategory::Co:
        case GeneralCategory::Cn:
        case GeneralCategory::Zl:
        case GeneralCategory::Zp:
        case GeneralCategory::Zs:
            return true;
        default:
            return false;
    }
}

void append_quoted(std::string& out, char32_t c) {
    switch (c) {
        case U'"':
            out += "\\\"";
            return;
        case U'\\':
            out += "\\\\";
            return;
        case U'\t':
            out += "\\t";
            return;
        case U'\r':
            out += "\\r";
            return;
        case U'\n':
            out += "\\n";
            return;
        case U'\0':
            out += "\\0";
            return;
        default:
            break;
    }
    if (shown_as_code_point(c)) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(c));
        out += hex;
    } else {
        protocol::append_utf8(out, c);
    }
}

}  // namespace

std::string quoted_form(std::string_view text) {
    std::string out = "\"";
    for (std::size_t pos = 0; pos < text.size();) {
        protocol::Utf8Step step = protocol::decode_utf8(text, pos);
        append_quoted(out, step.code_point);
        pos += step.length;
    }
    out += '"';
    return out;
}

}  // namespace tamber::python
