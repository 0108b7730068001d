// The quoted form in which an error message shows a refused string: between double quotes,
// with quotes, backslashes and characters that do not print escaped.
#pragma once

#include <string>
#include <string_view>

namespace tamber::python {

// `text` (UTF-8) quoted: `"` and `\` get a backslash; TAB, CR, LF and NUL become \t, \r, \n
// and \0; a combining mark (Grapheme_Extend) and a character of the categories Cc, Cf, Cs, Co,
// Cn, Zl, Zp or Zs other than the ASCII space become \u{h}, h its code point in lowercase hex.
std::string quoted_form(std::string_view text);

}  // namespace tamber::python
