/*
 * Keeps a connection's records together with a private index from each folded nick to the channel
 * entries holding it as a member, and a set of keys whose person or WHOIS record may have lost its
 * last reference. Every operation that adds, removes or renames members, channels, conversations
 * or people updates both, so `prune_people` looks only at the noted keys instead of walking every
 * channel. Channel entries are indexed by address, which stays put because entries are moved with
 * node extract and insert. A copy of the model rebuilds the index against its own entries.
 */
#include "engine/model.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tamber::engine {
namespace {

// Moves the entry under `from` to `to`, replacing an entry there, and lets `rename` update
// the moved record. Nothing happens when `from` is absent.
template <typename Map, typename Rename>
void move_entry(Map& map, const std::string& from, const std::string& to, Rename rename) {
    // Extracting first means a `to` that equals `from` just re-inserts the renamed record, and a
    // record already under `to` is overwritten.
    auto node = map.extract(from);
    if (node.empty()) return;
    rename(node.mapped());
    map.insert_or_assign(to, std::move(node.mapped()));
}

// The keys of the entries, in the channel map's order.
std::vector<std::string> keys_in_map_order(const std::set<ChannelSlot*>& slots) {
    std::vector<std::string> keys;
    keys.reserve(slots.size());
    for (ChannelSlot* slot : slots) keys.push_back(slot->first);
    // The set is ordered by pointer, so the keys are sorted here to match the order of the
    // `channels` map.
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

void Member::add_prefix(char32_t symbol, std::span<const char32_t> prefix_symbols) {
    // Builds the ranks afresh on every call; the other overload avoids that for a caller that
    // keeps its ranks.
    add_prefix(symbol, protocol::SymbolRanks(prefix_symbols));
}

void Member::add_prefix(char32_t symbol, const protocol::SymbolRanks& ranks) {
    prefixes.add(symbol, ranks);
}

void Member::remove_prefix(char32_t symbol) {
    prefixes.remove(symbol);
}

// The copied `lost` notes still apply to the copied records, but the channel index starts empty:
// the copied members still point at the other model's entries until `index_members` repoints them.
Model::Model(const Model& other) : ModelRecords(other), references_{{}, other.references_.lost} {
    index_members();
}

Model& Model::operator=(const Model& other) {
    // Builds a temporary copy and moves it in; the moved entries keep the addresses the
    // temporary's index was built on.
    if (this != &other) *this = Model(other);
    return *this;
}

void Model::index_members() {
    for (ChannelSlot& slot : channels) {
        // Set before indexing, because `add_membership` stores this address as the channel's
        // entry.
        slot.second.members.slot_ = &slot;
        for (const auto& [nick, member] : slot.second.members) add_membership(nick, &slot);
    }
}

Person& Model::person_entry(std::string key, std::string_view nick) {
    auto [it, made] = people.try_emplace(std::move(key));
    if (made) {
        it->second.nick = nick;
        // A person made here, say a message source in no channel, is dropped by the next pruning
        // unless something comes to refer to it.
        note_if_unreferenced(it->first);
    }
    return it->second;
}

Channel& Model::channel_entry(std::string key, std::string_view name) {
    auto [it, made] = channels.try_emplace(std::move(key));
    if (made) {
        it->second.name = name;
        it->second.log = MessageLog(retention);
        // The map node keeps its address while the entry lives, so members added later are indexed
        // under it.
        it->second.members.slot_ = &*it;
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

void Model::add_membership(const std::string& key, ChannelSlot* slot) {
    auto [it, made] = references_.channels.try_emplace(key);
    it->second.insert(slot);
    // A nick that just gained its first channel is referenced again, so its pruning note can go.
    if (made) references_.lost.erase(key);
}

void Model::remove_membership(const std::string& key, ChannelSlot* slot) {
    const auto it = references_.channels.find(key);
    if (it == references_.channels.end()) return;
    it->second.erase(slot);
    // Erasing the emptied set keeps every index entry non-empty, which `referenced` relies on.
    if (it->second.empty()) references_.channels.erase(it);
}

void Model::forget_whois(std::map<std::string, WhoisRecord>::iterator record) {
    // With no person under the key, dropping the WHOIS record leaves pruning nothing to remove
    // there.
    if (!people.contains(record->first)) references_.lost.erase(record->first);
    whois.erase(record);
}

bool Model::referenced(const std::string& key) const {
    return references_.channels.contains(key) || conversations.contains(key);
}

void Model::note_if_unreferenced(const std::string& key) {
    if (!referenced(key) && (people.contains(key) || whois.contains(key)))
        references_.lost.insert(key);
}

Member& Model::add_member(Channel& channel, std::string folded_nick) {
    auto [it, made] = channel.members.map_.try_emplace(std::move(folded_nick));
    if (made) add_membership(it->first, channel.members.slot_);
    return it->second;
}

bool Model::remove_member(Channel& channel, const std::string& folded_nick) {
    if (channel.members.map_.erase(folded_nick) == 0) return false;
    remove_membership(folded_nick, channel.members.slot_);
    note_if_unreferenced(folded_nick);
    return true;
}

bool Model::remove_channel(const std::string& key) {
    auto node = channels.extract(key);
    if (node.empty()) return false;
    drop_channel(std::move(node));
    return true;
}

void Model::drop_channel(std::map<std::string, Channel>::node_type node) {
    // The node handle keeps the element at its address, so this pointer matches the one in the
    // index; the channel is destroyed with the node on return.
    ChannelSlot* slot = node.mapped().members.slot_;
    for (const auto& [nick, member] : node.mapped().members) {
        remove_membership(nick, slot);
        note_if_unreferenced(nick);
    }
}

void Model::clear_members() {
    const auto held = std::move(references_.channels);
    // A moved-from map is valid but unspecified, so it is cleared explicitly.
    references_.channels.clear();
    for (auto& [key, channel] : channels) channel.members.map_.clear();
    // Noted only after every member map is empty, so `referenced` sees no channel for any of these
    // nicks.
    for (const auto& [nick, keys] : held) note_if_unreferenced(nick);
}

// The entry is re-keyed in place, so every index that refers to it by address stays right:
// the cost is the two lookups, and the members of a channel it replaces.
bool Model::rename_channel(protocol::CaseMapping mapping, std::string_view old_name,
                           std::string_view new_name) {
    auto node = channels.extract(mapping.fold(old_name));
    if (node.empty()) return false;
    node.mapped().name = new_name;
    // Re-keying the extracted node keeps the element, and the index's pointer to it, in place.
    // Example: "#Foo" to "#foo" under a mapping folding both to "#foo" finds no other channel and
    // reinserts the same entry renamed.
    node.key() = mapping.fold(new_name);
    // A channel already under the new key is discarded, and its members with it.
    if (auto replaced = channels.extract(node.key()); !replaced.empty())
        drop_channel(std::move(replaced));
    channels.insert(std::move(node));
    return true;
}

void Model::rename_nick(protocol::CaseMapping mapping, std::string_view old_nick,
                        std::string_view new_nick) {
    const std::string from = mapping.fold(old_nick);
    const std::string to = mapping.fold(new_nick);
    // Only the channels that hold the old nick are visited.
    if (auto held = references_.channels.extract(from); !held.empty() && from != to) {
        for (ChannelSlot* slot : held.mapped()) {
            Members::Map& members = slot->second.members.map_;
            auto node = members.extract(from);
            // A member already under the new nick in that channel is overwritten; adding a slot
            // the set already holds changes nothing.
            members.insert_or_assign(to, std::move(node.mapped()));
            add_membership(to, slot);
        }
    } else if (!held.empty()) {
        // A case-only change keeps every member under its key, so the extracted index entry goes
        // back as it was.
        references_.channels.insert(std::move(held));
    }
    move_entry(conversations, from, to, [&](Conversation& c) { c.nick = new_nick; });
    move_entry(people, from, to, [&](Person& p) { p.nick = new_nick; });
    // Compared through the mapping because `me.nick` keeps its arrival case.
    if (mapping.equals(me.nick, old_nick)) me.nick = new_nick;
    // The old key keeps at most a WHOIS record; the new one may hold a person that nothing
    // refers to.
    note_if_unreferenced(from);
    note_if_unreferenced(to);
}

std::vector<std::string> Model::channels_holding(const std::string& folded_nick) const {
    const auto held = references_.channels.find(folded_nick);
    if (held == references_.channels.end()) return {};
    return keys_in_map_order(held->second);
}

std::vector<std::string> Model::remove_member_everywhere(std::string_view folded_nick) {
    const std::string nick(folded_nick);
    std::vector<std::string> left;
    // Only the channels that hold the nick are visited.
    if (auto held = references_.channels.extract(nick); !held.empty()) {
        // The whole index entry was extracted, so no slot needs `remove_membership`.
        for (ChannelSlot* slot : held.mapped()) slot->second.members.map_.erase(nick);
        left = keys_in_map_order(held.mapped());
    }
    note_if_unreferenced(nick);
    return left;
}

// Looks only at the keys that lost their last reference since the last pruning: every
// other person and WHOIS record is referenced, or was pruned then.
void Model::prune_people(protocol::CaseMapping mapping) {
    const std::string own = mapping.fold(me.nick);
    for (auto it = references_.lost.begin(); it != references_.lost.end();) {
        const std::string& key = *it;
        // A noted key that regained a reference keeps its records and loses only its note.
        if (referenced(key)) {
            it = references_.lost.erase(it);
            continue;
        }
        whois.erase(key);
        // The own person stays, but must go once the own nick moves on.
        if (key == own && people.contains(key)) {
            // The note stays, so a later pruning under another own nick looks at this key again.
            ++it;
            continue;
        }
        people.erase(key);
        it = references_.lost.erase(it);
    }
}

bool Model::set_typing(std::string_view folded_target, std::string folded_nick, bool typing) {
    std::set<std::string>* set = nullptr;
    // A channel under the target takes precedence over a conversation under the same key.
    if (const auto channel = channels.find(std::string(folded_target)); channel != channels.end()) {
        set = &channel->second.typing;
    } else if (const auto conversation = conversations.find(std::string(folded_target));
               conversation != conversations.end()) {
        set = &conversation->second.typing;
    } else {
        return false;
    }
    // The nick is moved only when inserting; erasing still reads the unmoved string.
    return typing ? set->insert(std::move(folded_nick)).second : set->erase(folded_nick) > 0;
}

std::vector<ModelChange> channels_with_member(std::vector<std::string> keys, const Model& model) {
    std::vector<ModelChange> changes;
    for (const std::string& key : keys) {
        if (const auto channel = model.channels.find(key); channel != model.channels.end()) {
            // Uses the record's name as it arrived, not the folded key; a key no longer naming a
            // channel yields no change.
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
