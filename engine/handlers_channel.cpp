// Channel and user state: who is in which channel (JOIN, PART, KICK, QUIT, NICK), topics,
// accounts and away messages, channel renames, redactions, read markers and metadata.

#include <optional>
#include <string>
#include <string_view>

#include "engine/apply_handlers.hpp"

namespace tamber::engine {

using protocol::IrcMessage;

namespace {

// The nick leaves the channel by PART or KICK. The own nick takes the channel record with
// it; another user's member entry goes, and so do the people no record refers to any more.
// Either is reported also when the model held no such channel or member.
Changes leave_channel(InboundContext& context, const std::string& channel, std::string_view nick) {
    if (is_own_nick(context, nick)) {
        context.model.remove_channel(fold(context, channel));
        return {change::channel_parted{channel}};
    }
    if (Channel* held = find_channel(context, channel))
        context.model.remove_member(*held, fold(context, nick));
    context.model.prune_people(context.isupport.casemapping);
    return {change::channel_members_changed{channel}};
}

// An account parameter: "*" means logged out.
std::optional<std::string> account_of(std::string_view text) {
    if (text == "*") return std::nullopt;
    return std::string(text);
}

// After ACCOUNT or AWAY of the own nick, the own user mirrors the own person record.
void mirror_own_person(InboundContext& context, const Person& person) {
    context.model.me.account = person.account;
    context.model.me.away = person.away;
}

void set_topic(Channel& channel, std::string_view text) {
    if (text.empty()) {
        channel.topic.reset();
    } else {
        channel.topic = std::string(text);
    }
}

}  // namespace

// JOIN: the own user joined a channel (its members come from the WHO and NAMES replies),
// or another user joined one that we hold.
Changes apply_join(InboundContext& context, const IrcMessage& message) {
    if (message.params.empty()) return {};
    const std::string& channel = message.params[0];
    const std::string_view sender = sender_of(message);
    if (is_own_nick(context, sender)) {
        context.model.channel_entry(fold(context, channel), channel);
        return {change::channel_joined{channel}};
    }
    Channel* held = find_channel(context, channel);
    if (held == nullptr) return {};
    std::string key = fold(context, sender);
    Person& person = context.model.person_entry(key, sender);
    person.nick = std::string(sender);
    if (message.params.size() > 1) {
        if (auto account = account_of(message.params[1])) person.account = std::move(account);
    }
    context.model.add_member(*held, std::move(key));
    return {change::channel_members_changed{channel}};
}

// PART: the own user left a channel (the record goes with its log), or another user did.
Changes apply_part(InboundContext& context, const IrcMessage& message) {
    if (message.params.empty()) return {};
    return leave_channel(context, message.params[0], sender_of(message));
}

// KICK: someone, maybe the own user, was removed from a channel.
Changes apply_kick(InboundContext& context, const IrcMessage& message) {
    if (message.params.size() < 2) return {};
    return leave_channel(context, message.params[0], message.params[1]);
}

// QUIT: a user left the network; it leaves every channel at once.
Changes apply_quit(InboundContext& context, const IrcMessage& message) {
    auto keys = context.model.remove_member_everywhere(fold(context, sender_of(message)));
    context.model.prune_people(context.isupport.casemapping);
    return channels_with_member(std::move(keys), context.model);
}

// NICK: a user, maybe the own one, took a new nick.
Changes apply_nick(InboundContext& context, const IrcMessage& message) {
    if (message.params.empty()) return {};
    std::string old_nick(sender_of(message));
    const std::string& new_nick = message.params[0];
    // Some servers answer our own labeled NICK with the new nick already as its source. A
    // line that carries a label answers a command of ours, so that rename is our own.
    if (message.tag("label") && context.isupport.casemapping.equals(old_nick, new_nick) &&
        !is_own_nick(context, new_nick)) {
        old_nick = context.model.me.nick;
    }
    context.model.rename_nick(context.isupport.casemapping, old_nick, new_nick);
    return {change::nick_changed{std::move(old_nick), new_nick}};
}

// TOPIC: someone set or cleared a channel's topic.
Changes apply_topic(InboundContext& context, const IrcMessage& message) {
    if (message.params.empty()) return {};
    Channel* channel = find_channel(context, message.params[0]);
    if (channel == nullptr) return {};
    set_topic(*channel, message.params.size() > 1 ? message.params[1] : std::string_view());
    channel->topic_by = std::string(sender_of(message));
    return {change::channel_topic_changed{message.params[0]}};
}

// 332 (RPL_TOPIC): the topic of a channel, sent on joining it and on asking for it.
Changes apply_topic_reply(InboundContext& context, const IrcMessage& message) {
    if (message.params.size() < 2) return {};
    Channel* channel = find_channel(context, message.params[1]);
    if (channel == nullptr) return {};
    set_topic(*channel, message.params.size() > 2 ? message.params[2] : std::string_view());
    return {change::channel_topic_changed{message.params[1]}};
}

// ACCOUNT (account-notify): a user logged in to an account or out of it.
Changes apply_account(InboundContext& context, const IrcMessage& message) {
    const std::string_view sender = sender_of(message);
    std::string key = fold(context, sender);
    Person& person = context.model.person_entry(key, sender);
    person.account = message.params.empty() ? std::nullopt : account_of(message.params[0]);
    if (is_own_nick(context, sender)) mirror_own_person(context, person);
    return channels_with_member(context.model.channels_holding(key), context.model);
}

// AWAY (away-notify): a user went away with a message, or came back (no parameter).
Changes apply_away(InboundContext& context, const IrcMessage& message) {
    const std::string_view sender = sender_of(message);
    std::string key = fold(context, sender);
    Person& person = context.model.person_entry(key, sender);
    person.away =
        message.params.empty() ? std::nullopt : std::optional<std::string>(message.params[0]);
    if (is_own_nick(context, sender)) mirror_own_person(context, person);
    return channels_with_member(context.model.channels_holding(key), context.model);
}

// RENAME: a channel took a new name; its record moves with everything in it.
Changes apply_rename(InboundContext& context, const IrcMessage& message) {
    if (message.params.size() < 2) return {};
    const std::string& old_name = message.params[0];
    const std::string& new_name = message.params[1];
    if (!context.model.rename_channel(context.isupport.casemapping, old_name, new_name)) return {};
    return {change::channel_renamed{old_name, new_name}};
}

// REDACT: a stored message was withdrawn. The server only relays redactions it allowed.
Changes apply_redact(InboundContext& context, const IrcMessage& message) {
    if (message.params.size() < 2) return {};
    MessageLog* log = log_of_target(context, message.params[0]);
    StoredMessage* redacted = log == nullptr ? nullptr : log->get_by_msgid(message.params[1]);
    if (redacted == nullptr) return {};
    redacted->redacted = true;
    return {change::message_redacted{message.params[0], message.params[1]}};
}

// MARKREAD: the server reports where the read marker of a channel or conversation stands.
Changes apply_markread(InboundContext& context, const IrcMessage& message) {
    if (message.params.size() < 2) return {};
    const std::string& target = message.params[0];
    std::string_view marker = message.params[1];
    if (marker.starts_with("timestamp=")) marker.remove_prefix(10);
    const std::string key = fold(context, target);
    if (const auto channel = context.model.channels.find(key);
        channel != context.model.channels.end()) {
        channel->second.read_marker = std::string(marker);
        channel->second.unread = 0;
        channel->second.mentions = 0;
    } else if (const auto conversation = context.model.conversations.find(key);
               conversation != context.model.conversations.end()) {
        conversation->second.read_marker = std::string(marker);
        conversation->second.unread = 0;
    } else {
        return {};
    }
    return {change::read_marker_moved{target}};
}

// METADATA, and the numerics 760 (a key's value), 761 (a key's value in a list) and 766
// (no such key): a metadata entry of a user or channel was set or removed.
Changes apply_metadata(InboundContext& context, const IrcMessage& message) {
    const bool numeric = !message.command_is("METADATA");
    const std::size_t first = numeric ? 1 : 0;
    if (message.params.size() < first + 2) return {};
    const std::string target =
        message.params[first] == "*" ? context.model.me.nick : message.params[first];
    const std::string& key = message.params[first + 1];
    std::optional<std::string> value;
    if (message.params.size() > first + 3 && message.command != "766")
        value = message.params[first + 3];

    if (context.isupport.is_channel(target)) {
        Channel* channel = find_channel(context, target);
        if (channel == nullptr) return {};
        set_metadata_entry(value, key, channel->metadata);
    } else {
        Person& person = context.model.person_entry(fold(context, target), target);
        set_metadata_entry(value, key, person.metadata);
        if (is_own_nick(context, target)) set_metadata_entry(value, key, context.model.me.metadata);
    }
    return {change::metadata_changed{target, key}};
}

}  // namespace tamber::engine
