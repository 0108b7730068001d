#pragma once
// The shape rule of outbound lines. Host text ends up inside the lines the engine writes,
// and the writer copies it unchanged; a line is only sent when its written form reads back
// as the very message that was built. Otherwise a CR or LF would end the line early and
// smuggle in another, a NUL would cut it short on many servers, and a space or a leading
// ':' in a middle parameter would split or merge parameters (a target "#a :x" turns a
// PRIVMSG into a different message).

#include <string_view>

#include "protocol/message.hpp"

namespace tamber::engine {

// True when `text` holds a CR, LF or NUL byte anywhere.
bool holds_line_break_or_nul(std::string_view text);

// True when the message may go on the wire as built: no CR, LF or NUL in its command
// word, source, tag keys or parameters, no NUL in a tag value (the writer escapes CR and
// LF there, but not NUL), and no parameter but the last that is empty, holds a space or
// begins with ':'.
bool keeps_line_shape(const protocol::IrcMessage& message);

}  // namespace tamber::engine
