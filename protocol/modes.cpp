/*
 * Turns MODE parameters into lists of ModeChange. Both parsers share walk_mode_string, which reads
 * the mode string as UTF-8 and tracks the current sign. The channel parser also asks Isupport
 * whether each letter is a prefix mode and whether it takes an argument with that sign. It
 * consumes the arguments that follow the mode string in order.
 */
#include "protocol/modes.hpp"

#include "protocol/utf8.hpp"

namespace tamber::protocol {
namespace {

// Calls visit(letter, adding) for each character of a mode string other than the signs '+'
// and '-', which set the current sign (adding until the first '-').
template <typename Visit>
void walk_mode_string(std::string_view modes, Visit visit) {
    bool adding = true;
    for (std::size_t pos = 0; pos < modes.size();) {
        // The loop has no increment of its own, so pos moves only through next_utf8_char.
        const char32_t c = next_utf8_char(modes, pos);
        if (c == U'+' || c == U'-') {
            adding = c == U'+';
        } else {
            visit(c, adding);
        }
    }
}

}  // namespace

std::vector<ModeChange> parse_user_modes(std::string_view modes) {
    std::vector<ModeChange> changes;
    walk_mode_string(modes, [&](char32_t c, bool adding) {
        // User modes never take an argument and are never prefix modes.
        changes.push_back({std::nullopt, c, adding, false});
    });
    return changes;
}

std::vector<ModeChange> parse_channel_modes(const Isupport& isupport,
                                            std::span<const std::string> params) {
    std::vector<ModeChange> changes;
    // An empty parameter list or an empty mode string gives no changes.
    if (params.empty() || params.front().empty()) return changes;
    const std::string_view modes = params.front();
    auto next_arg = params.begin() + 1;
    walk_mode_string(modes, [&](char32_t c, bool adding) {
        const bool prefix = isupport.prefix_symbol(c).has_value();
        ModeChange& change = changes.emplace_back(ModeChange{std::nullopt, c, adding, prefix});
        // The sign is passed along, so a letter can take an argument when set but not when unset.
        // If both o and v take one, {"+o-v", "a", "b"} gives o (adding, "a") and v (removing,
        // "b").
        if (isupport.mode_takes_argument(c, adding) && next_arg != params.end())
            change.param = *next_arg++;
    });
    return changes;
}

}  // namespace tamber::protocol
