/*
 * Carries voice frames between the wire and the engine's voice rooms: a received frame updates the
 * room of its target, kept under the folded target name, and becomes a voice event; an outgoing
 * frame leaves as a labeled TAGMSG; a rename moves a room to its new folded key.
 */
#include "engine/engine.hpp"
#include "engine/signal.hpp"

namespace tamber::engine {

void Engine::handle_voice_line(const protocol::IrcMessage& message, std::string_view frame) {
    // A void frame is dropped with its line: no room, no event, no raw_line.
    auto signal = signal::from_wire_json(frame);
    if (!signal) return;
    const std::string& target = message.params.front();
    const protocol::CaseMapping mapping = isupport.casemapping;
    auto room = voice_rooms.find(mapping.fold(target));
    if (room == voice_rooms.end()) {
        // A room is made for the first frame a target receives, with the name as received.
        room = voice_rooms.emplace(mapping.fold(target), VoiceRoom::create(target)).first;
    }
    room->second.apply_signal(current_nick, *signal, mapping);
    std::optional<std::string> from;
    if (message.source) from = message.source->name;
    events.push_back(event::voice{target, std::move(*signal), std::move(from)});
}

void Engine::send_voice_signal(const std::string& channel, const Signal& frame) {
    auto message = protocol::IrcMessage::new_1("TAGMSG", channel);
    message.tags.push_back(protocol::Tag::new_("+flintline/rtc", signal::to_wire_json(frame)));
    send_labeled(message);
}

void Engine::move_voice_room(std::string_view old_name, std::string_view new_name) {
    const protocol::CaseMapping mapping = isupport.casemapping;
    auto node = voice_rooms.extract(mapping.fold(old_name));
    if (node.empty()) return;
    // A room already under the new name is replaced by the moved one.
    voice_rooms.insert_or_assign(mapping.fold(new_name), std::move(node.mapped()));
}

}  // namespace tamber::engine
