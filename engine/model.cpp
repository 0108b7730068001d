#include "engine/model.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "protocol/unicode.hpp"
#include "protocol/utf8.hpp"

namespace tamber::engine {
namespace {

// Moves the entry under `from` to `to`, replacing an entry there, and lets `rename` update
// the moved record. Nothing happens when `from` is absent.
template <typename Map, typename Rename>
void move_entry(Map& map, const std::string& from, const std::string& to, Rename rename) {
    auto node = map.extract(from);
    if (node.empty()) return;
    rename(node.mapped());
    map.insert_or_assign(to, std::move(node.mapped()));
}

std::vector<char32_t> decode_chars(std::string_view text) {
    std::vector<char32_t> chars;
    for (std::size_t pos = 0; pos < text.size();) {
        const protocol::Utf8Step step = protocol::decode_utf8(text, pos);
        chars.push_back(step.code_point);
        pos += step.length;
    }
    return chars;
}

}  // namespace

void Member::add_prefix(char32_t symbol, const protocol::Isupport& isupport) {
    std::vector<char32_t> symbols = decode_chars(prefixes);
    if (std::ranges::find(symbols, symbol) != symbols.end()) return;
    symbols.push_back(symbol);
    std::ranges::stable_sort(symbols, {}, [&](char32_t c) { return isupport.symbol_rank(c); });
    prefixes.clear();
    for (const char32_t c : symbols) protocol::append_utf8(prefixes, c);
}

void Member::remove_prefix(char32_t symbol) {
    std::string kept;
    for (std::size_t pos = 0; pos < prefixes.size();) {
        const protocol::Utf8Step step = protocol::decode_utf8(prefixes, pos);
        if (step.code_point != symbol) kept.append(prefixes, pos, step.length);
        pos += step.length;
    }
    prefixes = std::move(kept);
}

Person& Model::person_entry(std::string key, std::string_view nick) {
    auto [it, made] = people.try_emplace(std::move(key));
    if (made) it->second.nick = nick;
    return it->second;
}

Channel& Model::channel_entry(std::string key, std::string_view name) {
    auto [it, made] = channels.try_emplace(std::move(key));
    if (made) {
        it->second.name = name;
        it->second.log = MessageLog(retention);
    }
    return it->second;
}

Conversation& Model::conversation_entry(std::string key, std::string_view nick) {
    auto [it, made] = conversations.try_emplace(std::move(key));
    if (made) {
        it->second.nick = nick;
        it->second.log = MessageLog(retention);
    }
    return it->second;
}

bool Model::rename_channel(protocol::CaseMapping mapping, std::string_view old_name,
                           std::string_view new_name) {
    auto node = channels.extract(mapping.fold(old_name));
    if (node.empty()) return false;
    node.mapped().name = new_name;
    channels.insert_or_assign(mapping.fold(new_name), std::move(node.mapped()));
    return true;
}

void Model::rename_nick(protocol::CaseMapping mapping, std::string_view old_nick,
                        std::string_view new_nick) {
    const std::string from = mapping.fold(old_nick);
    const std::string to = mapping.fold(new_nick);
    for (auto& [key, channel] : channels) move_entry(channel.members, from, to, [](Member&) {});
    move_entry(conversations, from, to, [&](Conversation& c) { c.nick = new_nick; });
    move_entry(people, from, to, [&](Person& p) { p.nick = new_nick; });
    if (mapping.equals(me.nick, old_nick)) me.nick = new_nick;
}

std::vector<std::string> Model::remove_member_everywhere(std::string_view folded_nick) {
    std::vector<std::string> left;
    for (auto& [key, channel] : channels) {
        const auto member = channel.members.find(std::string(folded_nick));
        if (member == channel.members.end()) continue;
        channel.members.erase(member);
        left.push_back(key);
    }
    return left;
}

void Model::prune_people(protocol::CaseMapping mapping) {
    std::set<std::string> referenced;
    for (const auto& [key, conversation] : conversations) referenced.insert(key);
    for (const auto& [name, channel] : channels) {
        for (const auto& [nick, member] : channel.members) referenced.insert(nick);
    }
    const std::string own = mapping.fold(me.nick);
    std::erase_if(people, [&](const auto& entry) {
        return entry.first != own && !referenced.contains(entry.first);
    });
    std::erase_if(whois, [&](const auto& entry) { return !referenced.contains(entry.first); });
}

bool Model::set_typing(std::string_view folded_target, std::string folded_nick, bool typing) {
    std::set<std::string>* set = nullptr;
    if (const auto channel = channels.find(std::string(folded_target)); channel != channels.end()) {
        set = &channel->second.typing;
    } else if (const auto conversation = conversations.find(std::string(folded_target));
               conversation != conversations.end()) {
        set = &conversation->second.typing;
    } else {
        return false;
    }
    return typing ? set->insert(std::move(folded_nick)).second : set->erase(folded_nick) > 0;
}

std::vector<ModelChange> channels_with_member(std::vector<std::string> keys, const Model& model) {
    std::vector<ModelChange> changes;
    for (const std::string& key : keys) {
        if (const auto channel = model.channels.find(key); channel != model.channels.end()) {
            changes.push_back(change::channel_members_changed{channel->second.name});
        }
    }
    return changes;
}

void set_metadata_entry(const std::optional<std::string>& value, std::string_view key,
                        std::map<std::string, std::string>& map) {
    if (value) {
        map.insert_or_assign(std::string(key), *value);
    } else {
        map.erase(std::string(key));
    }
}

}  // namespace tamber::engine
