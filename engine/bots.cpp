/*
 * Reads bot descriptions and command lists from base64 JSON tag payloads, and allowed commands
 * from CMDSLIST lines, into the engine's `bots` map and `allowed_commands` set, then queues a
 * change event for the host. Bots are keyed by their nick folded with the connection's case
 * mapping, while the stored `Bot` keeps the nick as received. A command list reaches a bot only
 * through `set_bot_commands`, so the sensitive-name filter covers both the bot-info and the
 * bot-commands path. A list for a nick with no registered bot is discarded.
 */
#include "engine/bots.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/engine.hpp"
#include "protocol/casemap.hpp"
#include "protocol/unicode.hpp"

namespace tamber::engine {
namespace {

using protocol::JsonValue;

// Each entry must already be in folded form, because `is_sensitive_command` compares the folded
// name with these entries byte for byte.
constexpr std::array<std::string_view, 10> sensitive_commands = {
    "cs", "ns", "oper", "auth", "pass", "login", "chanserv", "nickserv", "identify", "register"};

// An empty object counts as no object, so `{}` is rejected just like an array or a string.
bool is_nonempty_object(const JsonValue& value) {
    const auto* object = std::get_if<JsonValue::Object>(&value.value);
    return object != nullptr && !object->entries.empty();
}

// True only for a JSON boolean true: a missing key, the string "true" or the number 1 all give
// false.
bool first_is_bool(const JsonValue& payload, std::string_view key) {
    const JsonValue* value = payload.get(key);
    if (value == nullptr) return false;
    const auto* flag = std::get_if<JsonValue::Bool>(&value->value);
    return flag != nullptr && flag->value;
}

}  // namespace

// Words apply in order, so "+FOO -FOO" leaves FOO absent; both insert and erase upper-case the
// name first, so "-foo" removes what "+FOO" added.
void apply_cmdslist(std::set<std::string>& allowed_commands, const protocol::IrcMessage& message) {
    for (const std::string& param : message.params) {
        for (const std::string_view word : protocol::split_white_space(param)) {
            // Each word has at least one byte, because the splitter skips empty pieces; a lone "+"
            // inserts the empty name.
            if (word.front() == '+') {
                allowed_commands.insert(protocol::ascii_upper(word.substr(1)));
            } else if (word.front() == '-') {
                allowed_commands.erase(protocol::ascii_upper(word.substr(1)));
            }
        }
    }
}

std::optional<BotCommand> bot_command_from_json(const JsonValue& element) {
    if (!is_nonempty_object(element)) return std::nullopt;
    // Only a missing name drops the element; a missing description keeps the command without one.
    auto name = element.get_str("name");
    if (!name) return std::nullopt;
    return BotCommand{std::move(*name), element.get_str("description")};
}

std::vector<BotCommand> bot_commands_from_json(const JsonValue& payload) {
    std::vector<BotCommand> commands;
    if (!is_nonempty_object(payload)) return commands;
    const JsonValue* list = payload.get("commands");
    const auto* array = list ? std::get_if<JsonValue::Array>(&list->value) : nullptr;
    if (array == nullptr) return commands;
    for (const JsonValue& element : array->items) {
        if (auto command = bot_command_from_json(element)) commands.push_back(std::move(*command));
    }
    return commands;
}

bool set_bot_commands(std::map<std::string, Bot>& bots, const std::string& folded_nick,
                      std::vector<BotCommand> commands) {
    const auto bot = bots.find(folded_nick);
    if (bot == bots.end()) return false;
    // `from_config` must already be set on the stored bot, since it decides whether names such as
    // "NickServ" or "oper" survive.
    if (!bot->second.from_config) {
        std::erase_if(commands,
                      [](const BotCommand& command) { return is_sensitive_command(command.name); });
    }
    bot->second.commands = std::move(commands);
    return true;
}

bool is_sensitive_command(std::string_view name) {
    // Only A to Z fold here, whatever the connection's case mapping.
    const std::string folded = protocol::CaseMapping(protocol::CaseMapping::Ascii).fold(name);
    return std::ranges::find(sensitive_commands, folded) != sensitive_commands.end();
}

void Engine::handle_cmdslist(const protocol::IrcMessage& message) {
    apply_cmdslist(allowed_commands, message);
    // The event is queued even when the line changed nothing, such as "+FOO" for an already
    // allowed command.
    events.push_back(event::allowed_commands_changed{});
}

void Engine::handle_bot_info(const protocol::IrcMessage&, std::string_view payload) {
    const auto info = JsonValue::parse_base64(payload);
    // A payload that is not base64 JSON, is not a non-empty object, or has no string "nick" is
    // ignored without an event.
    if (!info || !is_nonempty_object(*info)) return;
    auto nick = info->get_str("nick");
    if (!nick) return;
    std::string folded = isupport.casemapping.fold(*nick);
    // When "event" is absent the optional never equals "remove", so the bot is registered or
    // updated.
    if (info->get_str("event") == "remove") {
        bots.erase(folded);
    } else {
        // This replaces any earlier entry whole, and the next line fills the commands only after
        // `from_config` is in place for the filter.
        bots.insert_or_assign(
            folded, Bot{*nick, {}, info->get_str("bot_id"), first_is_bool(*info, "from_config")});
        set_bot_commands(bots, folded, bot_commands_from_json(*info));
    }
    // Queued for both removal and update, with the nick as received, even when the removed nick
    // was not registered.
    events.push_back(event::bots_changed{std::move(*nick)});
}

void Engine::handle_bot_commands(const protocol::IrcMessage& message, std::string_view payload) {
    const auto value = JsonValue::parse_base64(payload);
    // Only a line with a source can name the bot. A nick with no registered bot gets no list and
    // no event.
    if (!value || !message.source) return;
    const std::string& nick = message.source->name;
    if (set_bot_commands(bots, isupport.casemapping.fold(nick), bot_commands_from_json(*value))) {
        events.push_back(event::bots_changed{nick});
    }
}

}  // namespace tamber::engine
