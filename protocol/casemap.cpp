/*
 * Applies a CaseMapping's byte fold to whole names, and upper-cases ASCII for command words; both
 * keep the text's length.
 */
#include "protocol/casemap.hpp"

namespace tamber::protocol {

std::string CaseMapping::fold(std::string_view name) const {
    std::string folded(name);
    for (char& c : folded) c = fold_char(c);
    return folded;
}

bool CaseMapping::equals(std::string_view a, std::string_view b) const {
    // Folding keeps length, so names of different lengths can never fold alike.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold_char(a[i]) != fold_char(b[i])) return false;
    }
    return true;
}

std::string ascii_upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

}  // namespace tamber::protocol
