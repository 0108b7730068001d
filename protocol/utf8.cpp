/*
 * Decodes one UTF-8 character at a time and moves the caller's position past it.
 */
#include "protocol/utf8.hpp"

#include "protocol/unicode.hpp"

namespace tamber::protocol {

char32_t next_utf8_char(std::string_view text, std::size_t& pos) {
    const Utf8Step step = decode_utf8(text, pos);
    pos += step.length;
    return step.code_point;
}

}  // namespace tamber::protocol
