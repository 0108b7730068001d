#pragma once

// The JSON form of a received IRC message, as the raw_line event carries it:
// {"tags":[{"key":K,"value":V|null},...],"source":{"name":N,"user":U|null,"host":H|null}|null,
//  "command":C,"params":[...]}, texts as the parsed message holds them.

#include <string>

#include "protocol/message.hpp"

namespace tamber::host_json {

// Appends the object of `message` to out; cannot fail.
void serialize_irc_message(const protocol::IrcMessage& message, std::string& out);

}  // namespace tamber::host_json
