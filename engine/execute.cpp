// Command execution: each host command becomes its outbound line (or MONITOR lines, or a
// voice frame), with the few local changes it implies. A command whose line would not keep
// its shape on the wire is dropped whole: no line, no local change, no echo.

#include "engine/execute.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/engine.hpp"
#include "protocol/server_time.hpp"

namespace tamber::engine {

using protocol::IrcMessage;
using protocol::Tag;

bool holds_line_break_or_nul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool keeps_line_shape(const IrcMessage& message) {
    for (const Tag& tag : message.tags) {
        if (holds_line_break_or_nul(tag.key)) return false;
        if (tag.value && tag.value->find('\0') != std::string::npos) return false;
    }
    if (const auto& source = message.source) {
        if (holds_line_break_or_nul(source->name)) return false;
        if (source->user && holds_line_break_or_nul(*source->user)) return false;
        if (source->host && holds_line_break_or_nul(*source->host)) return false;
    }
    if (holds_line_break_or_nul(message.command)) return false;
    const std::size_t count = message.params.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& param = message.params[i];
        if (holds_line_break_or_nul(param)) return false;
        const bool middle = i + 1 < count;
        if (middle &&
            (param.empty() || param.front() == ':' || param.find(' ') != std::string::npos)) {
            return false;
        }
    }
    return true;
}

namespace {

// A line of the command word and parameters, the optional last one left out when absent.
IrcMessage line(std::string_view command, std::vector<std::string> params,
                const std::optional<std::string>& last = std::nullopt) {
    if (last) params.push_back(*last);
    return IrcMessage::new_vec(command, std::move(params));
}

IrcMessage tagmsg(const std::string& target, std::vector<Tag> tags) {
    IrcMessage message = IrcMessage::new_str("TAGMSG", target);
    for (Tag& tag : tags) message.set_tag(std::move(tag));
    return message;
}

std::string typing_wire_value(TypingState state) {
    static constexpr std::array<std::string_view, 3> names{"active", "paused", "done"};
    return std::string(names[static_cast<std::size_t>(state)]);
}

// The one line of each command that sends one. SendRawLine gives none when its text does
// not parse.
std::optional<IrcMessage> line_of(const command::Join& c) {
    return line("JOIN", {c.channel}, c.key);
}
std::optional<IrcMessage> line_of(const command::Part& c) {
    return line("PART", {c.channel}, c.reason);
}
std::optional<IrcMessage> line_of(const command::SendMessage& c) {
    return IrcMessage::new_2("PRIVMSG", c.target, c.text);
}
std::optional<IrcMessage> line_of(const command::SendNotice& c) {
    return IrcMessage::new_2("NOTICE", c.target, c.text);
}
std::optional<IrcMessage> line_of(const command::SendAction& c) {
    return IrcMessage::new_2("PRIVMSG", c.target,
                             "\x01"
                             "ACTION " +
                                 c.text + "\x01");
}
std::optional<IrcMessage> line_of(const command::SetNick& c) {
    return IrcMessage::new_str("NICK", c.nick);
}
// Without a topic the empty last parameter (a lone ':') clears it.
std::optional<IrcMessage> line_of(const command::SetTopic& c) {
    return IrcMessage::new_2("TOPIC", c.channel, c.topic.value_or(""));
}
std::optional<IrcMessage> line_of(const command::SetAway& c) {
    return line("AWAY", {}, c.message);
}
std::optional<IrcMessage> line_of(const command::SetTyping& c) {
    return tagmsg(c.target, {Tag::new_("+typing", typing_wire_value(c.state))});
}
std::optional<IrcMessage> line_of(const command::AddReaction& c) {
    return tagmsg(c.target,
                  {Tag::new_("+draft/react", c.emoji), Tag::new_("+draft/reply", c.msgid)});
}
std::optional<IrcMessage> line_of(const command::RemoveReaction& c) {
    return tagmsg(c.target,
                  {Tag::new_("+draft/unreact", c.emoji), Tag::new_("+draft/reply", c.msgid)});
}
std::optional<IrcMessage> line_of(const command::RedactMessage& c) {
    return line("REDACT", {c.target, c.msgid}, c.reason);
}
std::optional<IrcMessage> line_of(const command::MarkRead& c) {
    return IrcMessage::new_2("MARKREAD", c.target,
                             "timestamp=" + protocol::format_server_time(c.at_ms));
}
std::optional<IrcMessage> line_of(const command::FetchHistory& c) {
    const std::string limit = std::to_string(c.limit);
    if (c.before_msgid) {
        return IrcMessage::new_4("CHATHISTORY", "BEFORE", c.target, "msgid=" + *c.before_msgid,
                                 limit);
    }
    return IrcMessage::new_4("CHATHISTORY", "LATEST", c.target, "*", limit);
}
std::optional<IrcMessage> line_of(const command::SetMetadata& c) {
    return line("METADATA", {"*", "SET", c.key}, c.value);
}
std::optional<IrcMessage> line_of(const command::SubscribeMetadata& c) {
    std::vector<std::string> params{"*", "SUB"};
    params.insert(params.end(), c.keys.begin(), c.keys.end());
    return IrcMessage::new_vec("METADATA", std::move(params));
}
std::optional<IrcMessage> line_of(const command::Whois& c) {
    return IrcMessage::new_str("WHOIS", c.nick);
}
std::optional<IrcMessage> line_of(const command::RenameChannel& c) {
    return line("RENAME", {c.channel, c.new_name}, c.reason);
}
// A description without a channel takes "*", the whole network, in the channel's place.
std::optional<IrcMessage> line_of(const command::CreateInviteLink& c) {
    std::vector<std::string> params{"CREATE"};
    if (c.channel || c.description) params.push_back(c.channel.value_or("*"));
    return line("INVITELINK", std::move(params), c.description);
}
std::optional<IrcMessage> line_of(const command::ListInviteLinks&) {
    return IrcMessage::new_str("INVITELINK", "LIST");
}
std::optional<IrcMessage> line_of(const command::DeleteInviteLink& c) {
    return IrcMessage::new_2("INVITELINK", "DELETE", c.share_id);
}
std::optional<IrcMessage> line_of(const command::RedeemInviteCode& c) {
    return IrcMessage::new_str("INVITECODE", c.code);
}
std::optional<IrcMessage> line_of(const command::GenerateToken& c) {
    return IrcMessage::new_2("TOKEN", "GENERATE", c.service);
}
std::optional<IrcMessage> line_of(const command::Quit& c) {
    return line("QUIT", {}, c.reason);
}
std::optional<IrcMessage> line_of(const command::SendRawLine& c) {
    return IrcMessage::parse(c.line);
}

// What a command changes in the engine besides its line; most change nothing.
template <class C>
void apply_local(Engine&, const C&) {}

// A given key is remembered for the re-join after the next welcome; a join without one
// forgets the key stored for the channel.
void apply_local(Engine& engine, const command::Join& c) {
    std::string folded = engine.isupport.casemapping.fold(c.channel);
    if (c.key) {
        engine.channel_keys.insert_or_assign(std::move(folded), *c.key);
    } else {
        engine.channel_keys.erase(folded);
    }
}

void apply_local(Engine& engine, const command::SubscribeMetadata& c) {
    auto& subscribed = engine.metadata_subscriptions;
    for (const std::string& key : c.keys) {
        if (std::find(subscribed.begin(), subscribed.end(), key) == subscribed.end()) {
            subscribed.push_back(key);
        }
    }
}

// Own chat messages are applied to the model as well, unless the server echoes them.
template <class C>
constexpr bool echoed_v =
    std::is_same_v<C, command::SendMessage> || std::is_same_v<C, command::SendNotice> ||
    std::is_same_v<C, command::SendAction>;

template <class C>
void run(Engine& engine, const C& c) {
    std::optional<IrcMessage> message = line_of(c);
    if (!message || !keeps_line_shape(*message)) return;
    apply_local(engine, c);
    if constexpr (echoed_v<C>) {
        engine.send_and_echo(*message);
    } else {
        engine.send_labeled(*message);
    }
}

// MONITOR lines are built and sent by the MONITOR list itself; every nick ends up in the
// last parameter of one of them, so only line breaks and NUL can break those lines.
void run_monitor(Engine& engine, const std::vector<std::string>& nicks, bool add) {
    if (std::any_of(nicks.begin(), nicks.end(),
                    [](const std::string& nick) { return holds_line_break_or_nul(nick); })) {
        return;
    }
    engine.update_monitor(nicks, add);
}

void run(Engine& engine, const command::WatchNicks& c) {
    run_monitor(engine, c.nicks, true);
}
void run(Engine& engine, const command::UnwatchNicks& c) {
    run_monitor(engine, c.nicks, false);
}

// A voice frame is one labeled TAGMSG, never applied locally; the voice signalling sends it.
void run(Engine& engine, const command::SendVoiceSignal& c) {
    engine.send_voice_signal(c.channel, c.signal);
}

}  // namespace

void Engine::execute(const Command& command) {
    std::visit([this](const auto& c) { run(*this, c); }, command);
}

void Engine::send_and_echo(const IrcMessage& message) {
    send_labeled(message);
    if (caps.is_enabled("echo-message")) return;
    IrcMessage echo = message;
    echo.source = protocol::Source{model.me.nick, std::nullopt, std::nullopt};
    apply_inbound(echo, false);
}

}  // namespace tamber::engine
