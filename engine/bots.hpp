#pragma once
// The bot registry and the server's list of the commands this client may use. The server
// describes bots in the tag "tamberhall/bot-info" of a TAGMSG and a registered bot
// announces its own commands in "+draft/bot-cmds", both as base64 of a JSON value; CMDSLIST
// lines add and remove allowed commands. Neither is part of the model: the host learns of
// changes through `bots_changed` and `allowed_commands_changed` only.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/json_value.hpp"
#include "protocol/message.hpp"

namespace tamber::engine {

struct BotCommand {
    std::string name;
    std::optional<std::string> description;
    bool operator==(const BotCommand&) const = default;
};

struct Bot {
    std::string nick;  // unfolded
    std::vector<BotCommand> commands;
    std::optional<std::string> bot_id;
    bool from_config = false;  // when true its commands are stored unfiltered
    bool operator==(const Bot&) const = default;
};

// Applies one CMDSLIST line: every parameter split at Unicode white space, each "+NAME"
// inserting NAME and each "-NAME" removing it (NAME in ASCII upper case), in order; other
// words are ignored.
void apply_cmdslist(std::set<std::string>& allowed_commands, const protocol::IrcMessage& message);

// One command of a bot's list: an object with a string "name" and, optionally, a string
// "description"; absent for anything else.
std::optional<BotCommand> bot_command_from_json(const protocol::JsonValue& element);
// The commands of a payload's "commands" array, unreadable elements skipped; empty when
// the payload is no object or has no such array. Never fails.
std::vector<BotCommand> bot_commands_from_json(const protocol::JsonValue& payload);

// Replaces the commands of the bot registered under `folded_nick`, dropping the sensitive
// ones unless the bot comes from the server's configuration. False (the list is dropped)
// when no bot is registered under that nick.
bool set_bot_commands(std::map<std::string, Bot>& bots, const std::string& folded_nick,
                      std::vector<BotCommand> commands);

// Whether `name` is one of the names of account and operator commands that a bot must not
// offer ("cs", "ns", "oper", "auth", "pass", "login", "chanserv", "nickserv", "identify",
// "register"), ASCII letters compared without regard to case.
bool is_sensitive_command(std::string_view name);

}  // namespace tamber::engine
