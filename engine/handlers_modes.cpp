// Modes: MODE changes a channel's letter modes, its members' status symbols or the own user
// modes; PROP and the numeric 961 change a channel's named modes, a map of their own.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/apply_handlers.hpp"
#include "protocol/modes.hpp"
#include "protocol/unicode.hpp"

namespace tamber::engine {

using protocol::IrcMessage;
using protocol::ModeChange;

namespace {

// The own user modes, one change at a time: all letters share one rank, so a letter set is
// appended and a removed one leaves the others in their order.
void apply_user_modes(SymbolText& modes, std::string_view mode_string) {
    static const protocol::SymbolRanks in_order_set;
    for (const ModeChange& change : protocol::parse_user_modes(mode_string)) {
        if (change.adding) {
            modes.add(change.mode, in_order_set);
        } else {
            modes.remove(change.mode);
        }
    }
}

// A member status change (+o nick): true when it reached a member.
bool apply_prefix_mode(InboundContext& context, Channel* channel, const ModeChange& change) {
    if (!change.param || channel == nullptr) return false;
    const auto symbol = context.isupport.prefix_symbol(change.mode);
    if (!symbol) return false;
    Member* member = channel->members.find_member(fold(context, *change.param));
    if (member == nullptr) return false;
    if (change.adding) {
        member->add_prefix(*symbol, context.isupport.symbol_ranks());
    } else {
        member->remove_prefix(*symbol);
    }
    return true;
}

// A letter mode: one entry per letter, its parameter replaced on every setting. Mode
// letters are ASCII; anything else cannot be a key of the mode map and is skipped rather
// than cut down to another letter.
void apply_letter_mode(Channel* channel, const ModeChange& change) {
    if (channel == nullptr || change.mode > 0x7F) return;
    const auto letter = static_cast<char>(change.mode);
    if (change.adding) {
        channel->modes[letter] = change.param;
    } else {
        channel->modes.erase(letter);
    }
}

}  // namespace

// MODE: on a channel, its modes and member statuses; on a nick, the own user modes.
Changes apply_mode(InboundContext& context, const IrcMessage& message) {
    if (message.params.empty()) return {};
    const std::string& target = message.params[0];
    if (!context.isupport.is_channel(target)) {
        // Servers send user modes only for the own nick; they are not reported as a change.
        apply_user_modes(context.model.me.modes,
                         message.params.size() > 1 ? message.params[1] : std::string_view());
        return {};
    }
    Channel* channel = find_channel(context, target);
    bool members_changed = false;
    const auto arguments = std::span<const std::string>(message.params).subspan(1);
    for (const ModeChange& change : protocol::parse_channel_modes(context.isupport, arguments)) {
        if (change.prefix) {
            members_changed |= apply_prefix_mode(context, channel, change);
        } else {
            apply_letter_mode(channel, change);
        }
    }
    Changes changes{change::channel_modes_changed{target}};
    if (members_changed) changes.push_back(change::channel_members_changed{target});
    return changes;
}

bool Model::apply_named_modes(const std::string& key, std::span<const std::string> words) {
    const auto channel = channels.find(key);
    if (channel == channels.end()) return false;
    auto& named = channel->second.named_modes;
    for (const std::string_view word : words) {
        if (word.starts_with('+')) {
            const std::string_view rest = word.substr(1);
            const auto equals = rest.find('=');
            if (equals == std::string_view::npos) {
                named[std::string(rest)] = std::nullopt;
            } else {
                named[std::string(rest.substr(0, equals))] = std::string(rest.substr(equals + 1));
            }
        } else if (word.starts_with('-')) {
            const std::string_view rest = word.substr(1);
            named.erase(std::string(rest.substr(0, rest.find('='))));
        }
    }
    return true;
}

std::string format_plus_word(std::string_view word) {
    std::string plus = "+";
    plus += word;
    return plus;
}

// PROP: named modes of a channel set ("+name=value", "+name") or removed ("-name").
Changes apply_prop(InboundContext& context, const IrcMessage& message) {
    if (message.params.empty()) return {};
    const std::string& channel = message.params[0];
    const auto words = std::span<const std::string>(message.params).subspan(1);
    if (!context.model.apply_named_modes(fold(context, channel), words)) return {};
    return {change::channel_modes_changed{channel}};
}

// 961: the named modes a channel has, as words "name=value" or "name", sent on asking PROP.
Changes apply_channel_props_reply(InboundContext& context, const IrcMessage& message) {
    if (message.params.size() < 2) return {};
    const std::string& channel = message.params[1];
    std::vector<std::string> words;
    for (const std::string& param : std::span(message.params).subspan(2)) {
        for (const std::string_view word : protocol::split_white_space(param))
            words.push_back(format_plus_word(word));
    }
    if (!context.model.apply_named_modes(fold(context, channel), words)) return {};
    return {change::channel_modes_changed{channel}};
}

}  // namespace tamber::engine
