/*
 * Keeps a voice room's participants, keyed by folded nick, in step with received frames.
 * apply_signal sorts a frame by variant: a joined frame sets the turn and gives each listed member
 * a role from joined_role, a presence frame goes to apply_presence, and a role frame sets one
 * role. Entries are made through entry_under, which keeps the first spelling of a nick, so later
 * frames that spell it otherwise only update the entry.
 */
#include "engine/voice_room.hpp"

#include <functional>
#include <set>
#include <string>
#include <utility>

namespace tamber::engine {
namespace {

using protocol::CaseMapping;

// The names of a "joined" frame's streamers, folded once and ordered, so that each member's
// role is a logarithm however many streamers the frame lists and whatever names it chose.
// Folded names are equal exactly when `CaseMapping::equals` holds for the names.
using FoldedNames = std::set<std::string, std::less<>>;

FoldedNames folded_streamers(const signal::Joined& frame, CaseMapping mapping) {
    FoldedNames folded;
    if (!frame.streamers) return folded;
    for (const std::string& streamer : *frame.streamers) folded.insert(mapping.fold(streamer));
    return folded;
}

// The role that a "joined" frame gives one of the members it lists, by its folded name;
// `own` is our own nick folded, `streamers` the frame's streamers folded.
VoiceRole joined_role(const VoiceRoom& room, const signal::Joined& frame, const std::string& member,
                      const std::string& own, const FoldedNames& streamers) {
    // Our own role comes from the frame when it names one, ahead of the room's mode; otherwise
    // every member streams in a voice room, and in a stream room only those the frame lists.
    if (frame.role && member == own) return *frame.role;
    if (room.mode == VoiceMode::voice) return VoiceRole::streamer;
    return streamers.contains(member) ? VoiceRole::streamer : VoiceRole::viewer;
}

// `VoiceRoom::participant_entry` for a nick already folded into `folded`.
Participant& entry_under(VoiceRoom& room, std::string folded, std::string_view nick) {
    auto [entry, inserted] = room.participants.try_emplace(std::move(folded));
    // An existing entry keeps its nick and every other field; the caller sets what it changes.
    if (inserted) entry->second.nick = std::string(nick);
    return entry->second;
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
    // Hand, and any value the switch does not name, lands here.
    return participant.hand;
}

void apply_presence(VoiceRoom& room, const signal::Presence& frame, CaseMapping mapping) {
    if (frame.state == PresenceState::joined) {
        // A joined presence creates the member when absent; without a role in the frame, it is a
        // streamer in a voice room and a viewer in a stream room.
        const VoiceRole fallback =
            room.mode == VoiceMode::voice ? VoiceRole::streamer : VoiceRole::viewer;
        room.participant_entry(frame.member, mapping).role = frame.role.value_or(fallback);
        return;
    }
    const auto found = room.participants.find(mapping.fold(frame.member));
    // Every other state concerns a known member only; an unknown one is ignored rather than
    // created.
    if (found == room.participants.end()) return;
    Participant& participant = found->second;
    switch (frame.state) {
        case PresenceState::left:
            room.participants.erase(found);
            break;
        case PresenceState::on:
        case PresenceState::off:
            // An on or off without a device kind changes nothing.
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
    // For example, "$talk" makes a stream room and "#talk" a voice room.
    room.mode = name.starts_with('$') ? VoiceMode::stream : VoiceMode::voice;
    room.name = std::move(name);
    return room;
}

Participant& VoiceRoom::participant_entry(std::string_view nick, CaseMapping mapping) {
    return entry_under(*this, mapping.fold(nick), nick);
}

void VoiceRoom::apply_signal(std::string_view current_nick, const Signal& frame,
                             CaseMapping mapping) {
    if (const auto* joined = std::get_if<signal::Joined>(&frame)) {
        // The turn from each joined frame replaces the one stored.
        turn = joined->turn;
        const std::string own = mapping.fold(current_nick);
        // Streamers matter only in a stream room, since joined_role makes every member a streamer
        // in a voice room.
        const FoldedNames streamers =
            mode == VoiceMode::stream ? folded_streamers(*joined, mapping) : FoldedNames();
        // Participants the frame does not list are kept as they were.
        for (const std::string& member : joined->members) {
            std::string folded = mapping.fold(member);
            const VoiceRole role = joined_role(*this, *joined, folded, own, streamers);
            entry_under(*this, std::move(folded), member).role = role;
        }
    } else if (const auto* presence = std::get_if<signal::Presence>(&frame)) {
        apply_presence(*this, *presence, mapping);
    } else if (const auto* role = std::get_if<signal::Role>(&frame)) {
        // A role frame for an absent member creates it.
        participant_entry(role->member, mapping).role = role->role;
    }
}

}  // namespace tamber::engine
