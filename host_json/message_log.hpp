#pragma once

// The message log of a channel or conversation as the model writer writes it: an object of
// the stored messages in key order, the msgid index in byte order of the msgid, and the
// log's retention limit. Only ever written, never read back.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/message_log.hpp"
#include "host_json/writer.hpp"

namespace tamber::host_json {

// Appends the member "log" to the object being written:
// {"messages":[...],"by_msgid":{...},"retention":N}. Cannot fail.
void serialize_message_log(ObjectWriter& object, const engine::MessageLog& log);

// About how many bytes writing the log takes, somewhat more than it needs unless its strings
// need many escapes or its later messages are much longer than its first; for sizing the
// output before writing. Reads only a few of the messages.
std::size_t size_hint(const engine::MessageLog& log);

// Appends the member "retention" with the limit in decimal. Cannot fail.
void serialize_retention(ObjectWriter& object, std::uint64_t retention);

// Appends the object of one stored message under its key, its twelve members in their fixed
// order. Cannot fail.
void serialize_chat_message(const engine::MessageKey& key, const engine::StoredMessage& message,
                            std::string& out);
// The same from the message as one record.
void serialize_chat_message(const engine::ChatMessage& message, std::string& out);

}  // namespace tamber::host_json
