#include "engine/bots.hpp"

#include "engine/engine.hpp"

namespace tamber::engine {

void Engine::handle_cmdslist(const protocol::IrcMessage& message) {
    // Must: apply the +NAME/-NAME words to allowed_commands and queue allowed_commands_changed.
    queue_raw_line(message);
}

void Engine::handle_bot_info(const protocol::IrcMessage& message, std::string_view) {
    // Must: read the base64 JSON bot record, register or remove the bot, queue bots_changed.
    queue_raw_line(message);
}

void Engine::handle_bot_commands(const protocol::IrcMessage& message, std::string_view) {
    // Must: read a registered bot's own command list, store it filtered, queue bots_changed.
    queue_raw_line(message);
}

}  // namespace tamber::engine
