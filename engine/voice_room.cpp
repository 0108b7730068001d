#include "engine/voice_room.hpp"

#include <utility>

namespace tamber::engine {
namespace {

using protocol::CaseMapping;

// The role that a "joined" frame gives one of the members it lists.
VoiceRole joined_role(const VoiceRoom& room, const signal::Joined& frame, std::string_view member,
                      std::string_view current_nick, CaseMapping mapping) {
    if (frame.role && mapping.equals(member, current_nick)) return *frame.role;
    if (room.mode == VoiceMode::voice) return VoiceRole::streamer;
    if (frame.streamers) {
        for (const std::string& streamer : *frame.streamers) {
            if (mapping.equals(member, streamer)) return VoiceRole::streamer;
        }
    }
    return VoiceRole::viewer;
}

Toggle toggle_of(bool on) {
    return on ? Toggle::on : Toggle::off;
}

Toggle& device_toggle(Participant& participant, PresenceKind kind) {
    switch (kind) {
        case PresenceKind::mic:
            return participant.mic;
        case PresenceKind::video:
            return participant.video;
        case PresenceKind::screen:
            return participant.screen;
        case PresenceKind::hand:
            break;
    }
    return participant.hand;
}

void apply_presence(VoiceRoom& room, const signal::Presence& frame, CaseMapping mapping) {
    if (frame.state == PresenceState::joined) {
        const VoiceRole fallback =
            room.mode == VoiceMode::voice ? VoiceRole::streamer : VoiceRole::viewer;
        room.participant_entry(frame.member, mapping).role = frame.role.value_or(fallback);
        return;
    }
    const auto found = room.participants.find(mapping.fold(frame.member));
    if (found == room.participants.end()) return;
    Participant& participant = found->second;
    switch (frame.state) {
        case PresenceState::left:
            room.participants.erase(found);
            break;
        case PresenceState::on:
        case PresenceState::off:
            if (frame.kind) {
                device_toggle(participant, *frame.kind) =
                    toggle_of(frame.state == PresenceState::on);
            }
            break;
        case PresenceState::speaking:
        case PresenceState::silent:
            participant.speaking = toggle_of(frame.state == PresenceState::speaking);
            break;
        case PresenceState::deaf_on:
        case PresenceState::deaf_off:
            participant.deaf = toggle_of(frame.state == PresenceState::deaf_on);
            break;
        case PresenceState::joined:
            break;
    }
}

}  // namespace

VoiceRoom VoiceRoom::create(std::string name) {
    VoiceRoom room;
    room.mode = name.starts_with('$') ? VoiceMode::stream : VoiceMode::voice;
    room.name = std::move(name);
    return room;
}

Participant& VoiceRoom::participant_entry(std::string_view nick, CaseMapping mapping) {
    auto [entry, inserted] = participants.try_emplace(mapping.fold(nick));
    if (inserted) entry->second.nick = std::string(nick);
    return entry->second;
}

void VoiceRoom::apply_signal(std::string_view current_nick, const Signal& frame,
                             CaseMapping mapping) {
    if (const auto* joined = std::get_if<signal::Joined>(&frame)) {
        turn = joined->turn;
        for (const std::string& member : joined->members) {
            const VoiceRole role = joined_role(*this, *joined, member, current_nick, mapping);
            participant_entry(member, mapping).role = role;
        }
    } else if (const auto* presence = std::get_if<signal::Presence>(&frame)) {
        apply_presence(*this, *presence, mapping);
    } else if (const auto* role = std::get_if<signal::Role>(&frame)) {
        participant_entry(role->member, mapping).role = role->role;
    }
}

}  // namespace tamber::engine
