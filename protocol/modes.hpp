#pragma once

// Mode strings: the parameters of a MODE message read into single mode changes. Whether a
// channel mode letter consumes an argument follows the PREFIX and CHANMODES values of the
// connection's `Isupport`.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/isupport.hpp"

namespace tamber::protocol {

// One mode letter of a mode string.
struct ModeChange {
    std::optional<std::string> param;  // the argument it consumed, if it took one and one was left
    char32_t mode;                     // the mode letter
    bool adding;                       // after '+' (or before any sign); false after '-'
    bool prefix;                       // one of the PREFIX modes (a member status)

    bool operator==(const ModeChange&) const = default;
};

// Reads a user mode string: every character but '+' and '-' is one change, without parameter.
std::vector<ModeChange> parse_user_modes(std::string_view modes);

// Reads the MODE parameters after a channel target: the mode string first, then its
// arguments, consumed in order by the letters that take one. A letter whose argument is
// missing gets none; arguments left over are ignored.
std::vector<ModeChange> parse_channel_modes(const Isupport& isupport,
                                            std::span<const std::string> params);

}  // namespace tamber::protocol
