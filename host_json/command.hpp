#pragma once

// Host commands in the host's JSON: a union tagged by "type" with 28 variants, from
// {"type":"join","channel":C,"key":K} to {"type":"send_raw_line","line":L}, or the array form
// with the tag first and the fields in declaration order (["join",C,null]).

#include <array>
#include <string_view>

#include "engine/command.hpp"
#include "host_json/reader.hpp"

namespace tamber::host_json {

// The JSON names of the variants, by index.
inline constexpr std::array<std::string_view, 28> kCommandNames{"join",
                                                                "part",
                                                                "send_message",
                                                                "send_notice",
                                                                "send_action",
                                                                "set_nick",
                                                                "set_topic",
                                                                "set_away",
                                                                "set_typing",
                                                                "add_reaction",
                                                                "remove_reaction",
                                                                "redact_message",
                                                                "mark_read",
                                                                "fetch_history",
                                                                "set_metadata",
                                                                "subscribe_metadata",
                                                                "whois",
                                                                "rename_channel",
                                                                "create_invite_link",
                                                                "list_invite_links",
                                                                "delete_invite_link",
                                                                "redeem_invite_code",
                                                                "generate_token",
                                                                "watch_nicks",
                                                                "unwatch_nicks",
                                                                "send_voice_signal",
                                                                "quit",
                                                                "send_raw_line"};

// Reads one `Command` straight from the text at the reader (whitespace skipped). Errors of the
// envelope and of the syntax carry their position; errors of the fields, and those of the
// signal of send_voice_signal, carry none. Does not look at what follows.
Result<engine::Command> deserialize_command(Reader& reader);

// The whole text as one `Command`, only whitespace after it.
Result<engine::Command> parse_command(std::string_view text);

}  // namespace tamber::host_json
