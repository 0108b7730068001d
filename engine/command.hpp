/*
 * Declares the requests a host can make, each a plain struct holding the values its request
 * carries, gathered below into the `Command` variant. The order of the variant's alternatives is
 * part of the JSON form. A new request therefore belongs at the end, and moving or removing an
 * alternative changes the numbers of the others. Each struct compares member by member through its
 * defaulted equality, so two commands are equal only when every field matches, including whether
 * each optional is present.
 */
#pragma once
// One request of the host to the engine. `Engine::execute` turns it into outbound lines
// and the few local changes it implies; a command that cannot be built into a line is
// dropped without an event.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/signal.hpp"

namespace tamber::engine {

// The state of a typing notice; on the wire the value of "+typing".
enum class TypingState : std::uint8_t { active, paused, done };

namespace command {
// An absent key and an empty key are distinct values here, and the optional keeps them apart.
struct Join {
    std::string channel;
    std::optional<std::string> key;
    bool operator==(const Join&) const = default;
};
struct Part {
    std::string channel;
    std::optional<std::string> reason;
    bool operator==(const Part&) const = default;
};
// SendMessage, SendNotice and SendAction share the same two fields. Which alternative is chosen,
// not a flag, tells the three kinds apart.
struct SendMessage {
    std::string target;
    std::string text;
    bool operator==(const SendMessage&) const = default;
};
struct SendNotice {
    std::string target;
    std::string text;
    bool operator==(const SendNotice&) const = default;
};
struct SendAction {
    std::string target;
    std::string text;
    bool operator==(const SendAction&) const = default;
};
struct SetNick {
    std::string nick;
    bool operator==(const SetNick&) const = default;
};
struct SetTopic {
    std::string channel;
    std::optional<std::string> topic;  // absent clears the topic
    bool operator==(const SetTopic&) const = default;
};
struct SetAway {
    std::optional<std::string> message;  // absent means back
    bool operator==(const SetAway&) const = default;
};
// `state` defaults to `active`, so a default-built SetTyping announces typing rather than ending
// it.
struct SetTyping {
    std::string target;
    TypingState state = TypingState::active;
    bool operator==(const SetTyping&) const = default;
};
// AddReaction and RemoveReaction carry identical fields; only the alternative tells adding from
// removing.
struct AddReaction {
    std::string target;
    std::string msgid;
    std::string emoji;
    bool operator==(const AddReaction&) const = default;
};
struct RemoveReaction {
    std::string target;
    std::string msgid;
    std::string emoji;
    bool operator==(const RemoveReaction&) const = default;
};
struct RedactMessage {
    std::string target;
    std::string msgid;
    std::optional<std::string> reason;
    bool operator==(const RedactMessage&) const = default;
};
struct MarkRead {
    std::string target;
    std::uint64_t at_ms = 0;  // Unix milliseconds
    bool operator==(const MarkRead&) const = default;
};
// `limit` is a 16-bit count, so no request can ask for more than 65535 lines.
struct FetchHistory {
    std::string target;
    std::optional<std::string> before_msgid;
    std::uint16_t limit = 0;
    bool operator==(const FetchHistory&) const = default;
};
struct SetMetadata {
    std::string key;
    std::optional<std::string> value;  // absent clears the key
    bool operator==(const SetMetadata&) const = default;
};
// One request can carry several keys.
struct SubscribeMetadata {
    std::vector<std::string> keys;
    bool operator==(const SubscribeMetadata&) const = default;
};
struct Whois {
    std::string nick;
    bool operator==(const Whois&) const = default;
};
struct RenameChannel {
    std::string channel;
    std::string new_name;
    std::optional<std::string> reason;
    bool operator==(const RenameChannel&) const = default;
};
struct CreateInviteLink {
    std::optional<std::string> channel;  // absent means the network
    std::optional<std::string> description;
    bool operator==(const CreateInviteLink&) const = default;
};
// Carries no data: the alternative alone is the request, and any two compare equal.
struct ListInviteLinks {
    bool operator==(const ListInviteLinks&) const = default;
};
struct DeleteInviteLink {
    std::string share_id;
    bool operator==(const DeleteInviteLink&) const = default;
};
struct RedeemInviteCode {
    std::string code;
    bool operator==(const RedeemInviteCode&) const = default;
};
struct GenerateToken {
    std::string service;
    bool operator==(const GenerateToken&) const = default;
};
// WatchNicks and UnwatchNicks take lists, so one request can cover many nicks.
struct WatchNicks {
    std::vector<std::string> nicks;
    bool operator==(const WatchNicks&) const = default;
};
struct UnwatchNicks {
    std::vector<std::string> nicks;
    bool operator==(const UnwatchNicks&) const = default;
};
// The defaulted equality compares `signal` with the `==` of `Signal`.
struct SendVoiceSignal {
    std::string channel;
    Signal signal;
    bool operator==(const SendVoiceSignal&) const = default;
};
// An absent reason and an empty one are distinct values of this struct.
struct Quit {
    std::optional<std::string> reason;
    bool operator==(const Quit&) const = default;
};
// The line is carried as given; nothing in this struct splits or checks it.
struct SendRawLine {
    std::string line;
    bool operator==(const SendRawLine&) const = default;
};
}  // namespace command

// The index of each variant is its number in the JSON form.
using Command = std::variant<
    command::Join, command::Part, command::SendMessage, command::SendNotice, command::SendAction,
    command::SetNick, command::SetTopic, command::SetAway, command::SetTyping, command::AddReaction,
    command::RemoveReaction, command::RedactMessage, command::MarkRead, command::FetchHistory,
    command::SetMetadata, command::SubscribeMetadata, command::Whois, command::RenameChannel,
    command::CreateInviteLink, command::ListInviteLinks, command::DeleteInviteLink,
    command::RedeemInviteCode, command::GenerateToken, command::WatchNicks, command::UnwatchNicks,
    command::SendVoiceSignal, command::Quit, command::SendRawLine>;

}  // namespace tamber::engine
