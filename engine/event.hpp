/*
 * Defines every event the engine hands to the host and gathers them into the Event variant, which
 * Engine::events queues. Dispatch handlers and other engine operations build one of these structs
 * from a received line or from local state and append it. The host drains the queue front first.
 * Each struct defaults operator==, which std::variant equality needs from every alternative, so
 * two Events are equal only when they hold the same alternative with equal fields. Structs without
 * fields, such as link_dead, carry their meaning through the alternative alone.
 */
#pragma once
// One event queued for the host. The engine only appends events to its queue and never
// reads one back; each owns its payload.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/model_change.hpp"
#include "engine/sasl.hpp"
#include "engine/signal.hpp"
#include "protocol/message.hpp"

namespace tamber::engine {

// The severity of a standard reply: FAIL, WARN or NOTE.
enum class ReplySeverity : std::uint8_t { fail, warn, note };

namespace event {
struct capabilities_acknowledged {
    std::vector<std::string> names;
    bool operator==(const capabilities_acknowledged&) const = default;
};
struct registered {
    std::string nick;
    bool operator==(const registered&) const = default;
};
// Built from one RPL_ISUPPORT token that the Isupport store accepted; `token` takes the change's
// key and `value` its optional value.
struct isupport_token {
    std::string token;
    std::optional<std::string> value;
    bool operator==(const isupport_token&) const = default;
};
// `account` is the third parameter of 900; a reply without that parameter gives no event.
struct logged_in {
    std::string account;
    bool operator==(const logged_in&) const = default;
};
struct sasl_failed {
    SaslFailure reason = SaslFailure::rejected;
    bool operator==(const sasl_failed&) const = default;
};
struct nick_in_use {
    std::string refused;
    std::string trying;
    bool operator==(const nick_in_use&) const = default;
};
struct model_changed {
    ModelChange change;
    bool operator==(const model_changed&) const = default;
};
struct link_dead {
    bool operator==(const link_dead&) const = default;
};
struct reconnect_after {
    std::uint64_t after_ms = 0;
    bool operator==(const reconnect_after&) const = default;
};
struct reconnect_abandoned {
    bool operator==(const reconnect_abandoned&) const = default;
};
struct command_timed_out {
    std::string command;
    bool operator==(const command_timed_out&) const = default;
};
struct allowed_commands_changed {
    bool operator==(const allowed_commands_changed&) const = default;
};
struct bots_changed {
    std::string nick;
    bool operator==(const bots_changed&) const = default;
};
// The three fields are TOKEN GENERATE's second to fourth parameters; a reply with fewer than four,
// or whose first is not GENERATE, gives no event.
struct auth_token {
    std::string service;
    std::string endpoint;
    std::string token;
    bool operator==(const auth_token&) const = default;
};
struct voice {
    std::string channel;
    Signal signal;
    std::optional<std::string> from;  // nick of the line's source; absent without a source
    bool operator==(const voice&) const = default;
};
struct typing_changed {
    std::string target;
    std::string nick;
    bool active = false;
    bool operator==(const typing_changed&) const = default;
};
struct presence_changed {
    std::string nick;
    bool online = false;
    bool operator==(const presence_changed&) const = default;
};
// For "FAIL JOIN BAD_KEY #a :Wrong key", `command` is JOIN, `code` BAD_KEY, `context` {"#a"} and
// `text` "Wrong key". With three parameters `context` stays empty; with two, `code` and `text` are
// both the second parameter.
struct server_reply {
    ReplySeverity severity = ReplySeverity::fail;
    std::string command;
    std::string code;
    std::vector<std::string> context;
    std::string text;
    bool operator==(const server_reply&) const = default;
};
// Holds its own copy of the message given to queue_raw_line.
struct raw_line {
    protocol::IrcMessage message;
    bool operator==(const raw_line&) const = default;
};
}  // namespace event

using Event =
    std::variant<event::capabilities_acknowledged, event::registered, event::isupport_token,
                 event::logged_in, event::sasl_failed, event::nick_in_use, event::model_changed,
                 event::link_dead, event::reconnect_after, event::reconnect_abandoned,
                 event::command_timed_out, event::allowed_commands_changed, event::bots_changed,
                 event::auth_token, event::voice, event::typing_changed, event::presence_changed,
                 event::server_reply, event::raw_line>;

}  // namespace tamber::engine
