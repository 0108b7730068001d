#pragma once
// Everything one connection knows: its own user, the channels it is in, its private
// conversations, the users it has seen and the WHOIS replies it has collected. Every map
// keyed by a nick or channel name holds the name folded with the case mapping in force;
// records keep names as they arrived. The model survives disconnection except for the
// members of each channel and the WHOIS records. References returned by the operations
// below are valid until the model next changes.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/message_log.hpp"
#include "engine/model_change.hpp"
#include "engine/symbol_text.hpp"
#include "protocol/casemap.hpp"
#include "protocol/isupport.hpp"

namespace tamber::engine {

struct OwnUser {
    std::string nick;
    std::optional<std::string> account;
    // Own user-mode letters, each once, in the order they were set: a letter set again after
    // its removal goes to the end.
    SymbolText modes;
    std::map<std::string, std::string> metadata;
    std::optional<std::string> away;  // absent when not away
    bool operator==(const OwnUser&) const = default;
};

struct Member {
    // PREFIX status symbols, one character each. A NAMES or WHO reply sets them in the order
    // received; a MODE change adds or removes one and keeps them in PREFIX rank order.
    SymbolText prefixes;

    // Adds the symbol unless held, then sorts all symbols stably by their index in
    // `prefix_symbols` (symbols outside it rank last and keep their relative order).
    void add_prefix(char32_t symbol, std::span<const char32_t> prefix_symbols);
    // The same with the ranks of those symbols, as the `Isupport` keeps them: a member
    // holding many symbols is then not ordered afresh at every addition.
    void add_prefix(char32_t symbol, const protocol::SymbolRanks& ranks);
    // Takes every occurrence of the symbol out; the others keep their order.
    void remove_prefix(char32_t symbol);
    bool operator==(const Member&) const = default;
};

struct Model;
struct Channel;
// A channel's entry in the model's channel map: its folded name and its record. The entry
// keeps its address while the model holds it, renames included.
using ChannelSlot = std::pair<const std::string, Channel>;

// The members of one channel: folded nick -> member, in key order. Anyone may read them and
// change a member's status symbols; who is a member changes only through the `Model`, which
// keeps for each nick the entries of the channels that hold it.
class Members {
  public:
    using Map = std::map<std::string, Member>;
    using key_type = Map::key_type;
    using mapped_type = Map::mapped_type;
    using const_iterator = Map::const_iterator;

    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    std::size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    bool contains(const std::string& key) const { return map_.contains(key); }
    const Member& at(const std::string& key) const { return map_.at(key); }
    const_iterator find(const std::string& key) const { return map_.find(key); }
    // The member under the key, for the caller to change its status symbols; nullptr when
    // absent.
    Member* find_member(const std::string& key) {
        const auto found = map_.find(key);
        return found == map_.end() ? nullptr : &found->second;
    }

    // The channel's own entry in the model, kept by the model; not part of the comparison.
    bool operator==(const Members& other) const { return map_ == other.map_; }

  private:
    friend struct Model;
    Map map_;
    ChannelSlot* slot_ = nullptr;
};

struct Channel {
    std::string name;
    std::optional<std::string> topic;
    std::optional<std::string> topic_by;
    std::map<char, std::optional<std::string>> modes;
    Members members;  // folded nick -> member
    MessageLog log;
    std::uint32_t unread = 0;
    std::uint32_t mentions = 0;
    std::map<std::string, std::string> metadata;
    std::optional<std::string> read_marker;
    std::set<std::string> typing;  // folded nicks
    std::map<std::string, std::optional<std::string>> named_modes;
    bool operator==(const Channel&) const = default;
};

struct Conversation {
    std::string nick;
    MessageLog log;
    std::uint32_t unread = 0;
    std::optional<std::string> read_marker;
    std::set<std::string> typing;  // folded nicks
    bool operator==(const Conversation&) const = default;
};

struct Person {
    std::string nick;
    std::optional<std::string> account;
    std::optional<std::string> away;
    bool bot = false;
    std::optional<std::string> username;
    std::optional<std::string> host;
    std::optional<std::string> realname;
    bool operator_ = false;  // `operator` is a C++ keyword
    std::map<std::string, std::string> metadata;
    bool operator==(const Person&) const = default;
};

// One WHOIS reply about one nick.
struct WhoisRecord {
    std::string nick;
    std::optional<std::string> username;
    std::optional<std::string> host;
    std::optional<std::string> realname;
    std::optional<std::string> server;
    std::optional<std::string> server_info;
    std::optional<std::string> operator_;  // `operator` is a C++ keyword
    std::optional<std::uint64_t> idle_secs;
    std::optional<std::uint64_t> signon_ms;
    std::vector<std::string> channels;
    std::optional<std::string> account;
    std::optional<std::string> actual_host;
    bool secure = false;
    bool complete = false;
    bool operator==(const WhoisRecord&) const = default;
};

// The most WHOIS records the model keeps.
inline constexpr std::size_t max_whois_records = 64;

// The records of a model, apart from what the model derives from them, so that a copy of a
// model copies every record and then derives its own index.
struct ModelRecords {
    OwnUser me;
    std::map<std::string, Channel> channels;            // folded channel name -> channel
    std::map<std::string, Conversation> conversations;  // folded nick -> conversation
    std::map<std::string, Person> people;               // folded nick -> person
    std::map<std::string, WhoisRecord> whois;           // folded nick -> record
    std::uint64_t retention = 1;  // handed to every new message log; at least 1
    std::uint64_t next_seq = 0;
    bool operator==(const ModelRecords&) const = default;
};

struct Model : ModelRecords {
    Model() = default;
    // A copy refers to its own channel entries; a move keeps the entries it takes over.
    Model(const Model& other);
    Model& operator=(const Model& other);
    Model(Model&&) = default;
    Model& operator=(Model&&) = default;

    // Get-or-create: the record under the key, made with the given name when absent. A
    // present record is returned unchanged (the name is not applied).
    Person& person_entry(std::string key, std::string_view nick);
    Channel& channel_entry(std::string key, std::string_view name);
    Conversation& conversation_entry(std::string key, std::string_view nick);

    // Makes the folded nick a member of the channel, which must be a record of this model
    // made by `channel_entry`, and returns its entry; a member already there is returned
    // unchanged.
    Member& add_member(Channel& channel, std::string folded_nick);
    // Removes the member from the channel, a record of this model. False when it was none.
    bool remove_member(Channel& channel, const std::string& folded_nick);
    // Drops the channel under the key with its members and log. False when none is there.
    bool remove_channel(const std::string& key);
    // Empties the members of every channel, as when the transport goes down.
    void clear_members();

    // Moves the channel under fold(old) to fold(new) and names it `new_name`, replacing a
    // channel already there. False, and nothing changed, when there is no such channel.
    bool rename_channel(protocol::CaseMapping mapping, std::string_view old_name,
                        std::string_view new_name);
    // Moves members, the conversation and the person of the old nick to the new one (an
    // entry already under the new key is replaced) and renames `me` when it is the old nick.
    void rename_nick(protocol::CaseMapping mapping, std::string_view old_nick,
                     std::string_view new_nick);
    // The keys of the channels that hold the folded nick as a member, in key order (sorted
    // here, so that a rename moves no entry of the index).
    std::vector<std::string> channels_holding(const std::string& folded_nick) const;
    // Removes the member from every channel; returns the keys of the channels it left, in
    // key order.
    std::vector<std::string> remove_member_everywhere(std::string_view folded_nick);
    // Drops every person and WHOIS record that no conversation and no channel member refers
    // to; the own nick keeps its person (not its WHOIS record).
    void prune_people(protocol::CaseMapping mapping);
    // Marks or clears a typing nick in the channel, else the conversation, under the folded
    // target. Returns whether the typing set changed; false when neither record exists.
    bool set_typing(std::string_view folded_target, std::string folded_nick, bool typing);

    // The WHOIS record under the key (a folded nick) for the numerics of one reply to fill:
    // a new record, or a complete one (its reply ended), starts afresh with the nick. When
    // 64 records are held and none under the key, one goes first: the first complete one
    // in key order, else the first one. Defined with the WHOIS handlers.
    WhoisRecord& whois_entry(std::string key, std::string_view nick);
    // Applies named-mode words to the channel under the key (a folded name): "+name=value"
    // and "+name" set, "-name" removes, other words are skipped. False, and nothing
    // changed, when no channel is held there. Defined with the mode handlers.
    bool apply_named_modes(const std::string& key, std::span<const std::string> words);

    bool operator==(const Model&) const = default;

  private:
    // What pruning needs without walking every channel, derived from the records above and
    // kept by the operations that change them; it takes no part in comparing two models.
    struct References {
        // Folded nick -> the entries of the channels that hold it as a member, by address;
        // never empty. An entry keeps its address when the channel is renamed, so a rename
        // changes nothing here.
        std::map<std::string, std::set<ChannelSlot*>> channels;
        // Every key under which a person or WHOIS record may have lost its last reference
        // (held by no channel and no conversation); a superset, checked when pruning.
        std::set<std::string> lost;
        bool operator==(const References&) const { return true; }
    };
    References references_;

    void add_membership(const std::string& key, ChannelSlot* slot);
    void remove_membership(const std::string& key, ChannelSlot* slot);
    // Drops the channel's entry, taken out of the map, with its members.
    void drop_channel(std::map<std::string, Channel>::node_type node);
    // Points every channel's members at its entry and indexes them, as after a copy.
    void index_members();
    bool referenced(const std::string& key) const;
    // Drops the WHOIS record to make room, and the note of its key when nothing else is
    // left under it.
    void forget_whois(std::map<std::string, WhoisRecord>::iterator record);
    // Notes the key as one that pruning must look at when a record under it is referenced
    // no more.
    void note_if_unreferenced(const std::string& key);
};

// `channel_members_changed` for each key of the list that names a channel, in list order.
std::vector<ModelChange> channels_with_member(std::vector<std::string> keys, const Model& model);

// Sets the entry of `key` to a copy of the value, or removes it when the value is absent.
void set_metadata_entry(const std::optional<std::string>& value, std::string_view key,
                        std::map<std::string, std::string>& map);

}  // namespace tamber::engine
