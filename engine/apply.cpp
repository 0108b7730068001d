#include "engine/apply.hpp"

#include "engine/engine.hpp"

namespace tamber::engine {

std::vector<ModelChange> apply_message(InboundContext&, const protocol::IrcMessage&) {
    // Must: dispatch by upper-cased command to the chat, channel/user state, mode, NAMES/WHO/WHOIS
    // handlers.
    return {};
}

void Engine::apply_inbound(const protocol::IrcMessage& message, bool historical) {
    // Must: also send WHO after channel_joined, move channel_keys/voice_rooms after
    // channel_renamed, and keep the nine WHOIS numerics silent.
    InboundContext context{model, isupport, unix_ms, historical};
    std::vector<ModelChange> changes = apply_message(context, message);
    if (changes.empty()) {
        queue_raw_line(message);
        return;
    }
    for (ModelChange& change : changes) events.push_back(event::model_changed{std::move(change)});
}

}  // namespace tamber::engine
