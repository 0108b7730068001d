/*
 * Serializes the whole engine model into one JSON object: the own user, then the channel,
 * conversation, people and whois maps, then retention and next_seq. serialize_model first reserves
 * room from model_size_hint so the string rarely grows again, then writes each section through
 * nested ObjectWriters that all append to the same output string. Each channel and conversation
 * log is written by serialize_message_log. Metadata and typing sets go through the two public
 * helpers at the end of the file, which other writers can also call on an open object.
 */
#include "host_json/model.hpp"

#include <optional>
#include <type_traits>

#include "host_json/message_log.hpp"
#include "protocol/utf8.hpp"

namespace tamber::host_json {
namespace {

// An absent number is written as null, not as zero.
void write_optional_u64(std::string& out, const std::optional<std::uint64_t>& n) {
    if (n)
        write_u64(out, *n);
    else
        write_null(out);
}

// A channel's named modes: each name to its value or null.
void write_named_modes(std::string& out,
                       const std::map<std::string, std::optional<std::string>>& modes) {
    ObjectWriter object(out);
    // The std::map yields names in ascending key order, so the member order is the same on every
    // run.
    for (const auto& [name, value] : modes) write_optional_string(object.key_string(name), value);
    object.close();
}

// A channel's modes: each mode character as a one-character string of its code point (the
// byte read as unsigned), in ascending code point order. The map orders `char` keys as
// signed, so the bytes from 0x80 up, which sort first there, are written last.
void write_channel_modes(std::string& out,
                         const std::map<char, std::optional<std::string>>& modes) {
    ObjectWriter object(out);
    auto write_mode = [&](char mode, const std::optional<std::string>& parameter) {
        std::string name;
        // The byte is widened as unsigned before it is encoded. Byte 0x6F becomes "o" in one UTF-8
        // byte, while byte 0xE9 becomes code point U+00E9 in two bytes.
        protocol::append_utf8(name, static_cast<unsigned char>(mode));
        write_optional_string(object.key_string(name), parameter);
    };
    // lower_bound('\0') is the first non-negative key. Where char is signed, bytes 0x80 to 0xFF
    // sit before it, so for modes 'o', 't' and 0xE9 the first loop writes o and t and the second
    // writes U+00E9. Where char is unsigned, high equals begin and the second loop writes nothing.
    auto high = modes.lower_bound('\0');
    for (auto it = high; it != modes.end(); ++it) write_mode(it->first, it->second);
    for (auto it = modes.begin(); it != high; ++it) write_mode(it->first, it->second);
    object.close();
}

void write_own_user(std::string& out, const engine::OwnUser& me) {
    ObjectWriter object(out);
    write_string(object.key("nick"), me.nick);
    write_optional_string(object.key("account"), me.account);
    write_string(object.key("modes"), me.modes);
    // serialize_metadata adds its own "metadata" key to this object, between "modes" and "away".
    serialize_metadata(object, me.metadata);
    write_optional_string(object.key("away"), me.away);
    object.close();
}

void write_members(std::string& out, const engine::Members& members) {
    ObjectWriter object(out);
    for (const auto& [nick, member] : members) {
        // Each member becomes a record under its nick whose only member is "prefixes".
        ObjectWriter record(object.key_string(nick));
        write_string(record.key("prefixes"), member.prefixes);
        record.close();
    }
    object.close();
}

void write_channel(std::string& out, const engine::Channel& channel) {
    ObjectWriter object(out);
    write_string(object.key("name"), channel.name);
    write_optional_string(object.key("topic"), channel.topic);
    write_optional_string(object.key("topic_by"), channel.topic_by);
    write_channel_modes(object.key("modes"), channel.modes);
    write_members(object.key("members"), channel.members);
    // serialize_message_log writes its own "log" key here, between "members" and "unread".
    serialize_message_log(object, channel.log);
    write_u64(object.key("unread"), channel.unread);
    write_u64(object.key("mentions"), channel.mentions);
    serialize_metadata(object, channel.metadata);
    write_optional_string(object.key("read_marker"), channel.read_marker);
    serialize_typing(object, channel.typing);
    write_named_modes(object.key("named_modes"), channel.named_modes);
    object.close();
}

void write_conversation(std::string& out, const engine::Conversation& conversation) {
    ObjectWriter object(out);
    write_string(object.key("nick"), conversation.nick);
    serialize_message_log(object, conversation.log);
    write_u64(object.key("unread"), conversation.unread);
    write_optional_string(object.key("read_marker"), conversation.read_marker);
    serialize_typing(object, conversation.typing);
    object.close();
}

void write_person(std::string& out, const engine::Person& person) {
    ObjectWriter object(out);
    write_string(object.key("nick"), person.nick);
    write_optional_string(object.key("account"), person.account);
    write_optional_string(object.key("away"), person.away);
    write_bool(object.key("bot"), person.bot);
    write_optional_string(object.key("username"), person.username);
    write_optional_string(object.key("host"), person.host);
    write_optional_string(object.key("realname"), person.realname);
    write_bool(object.key("operator"), person.operator_);
    serialize_metadata(object, person.metadata);
    object.close();
}

void write_whois(std::string& out, const engine::WhoisRecord& whois) {
    ObjectWriter object(out);
    write_string(object.key("nick"), whois.nick);
    write_optional_string(object.key("username"), whois.username);
    write_optional_string(object.key("host"), whois.host);
    write_optional_string(object.key("realname"), whois.realname);
    write_optional_string(object.key("server"), whois.server);
    write_optional_string(object.key("server_info"), whois.server_info);
    write_optional_string(object.key("operator"), whois.operator_);
    // The idle time and sign-on time are null when they are unknown.
    write_optional_u64(object.key("idle_secs"), whois.idle_secs);
    write_optional_u64(object.key("signon_ms"), whois.signon_ms);
    write_string_list(object.key("channels"), whois.channels);
    write_optional_string(object.key("account"), whois.account);
    write_optional_string(object.key("actual_host"), whois.actual_host);
    write_bool(object.key("secure"), whois.secure);
    write_bool(object.key("complete"), whois.complete);
    object.close();
}

// A map of records keyed by folded name, each record written by `write_record`.
template <typename Record>
void write_records(std::string& out, const std::map<std::string, Record>& records,
                   void (*write_record)(std::string&, const Record&)) {
    ObjectWriter object(out);
    // key_string returns the slot for that key, and write_record fills it with the record's
    // object.
    for (const auto& [key, record] : records) write_record(object.key_string(key), record);
    object.close();
}

// Room for the records besides their logs when no string needs an escape: a frame for each
// record's keys and numbers, and the bytes of its strings with their quotes and separators.
constexpr std::size_t kRecordFrame = 512;

// Counts the text plus two quotes and one separator, so "ab" counts 5. Escapes are not counted.
std::size_t text_size(std::string_view text) {
    return text.size() + 3;
}
std::size_t text_size(const std::string& text) {
    return text_size(std::string_view(text));
}
std::size_t text_size(const std::optional<std::string>& text) {
    // An absent text counts 5, which is "null" plus a separator.
    return text ? text->size() + 3 : 5;
}
template <typename Map>
std::size_t map_size(const Map& map) {
    using Key = typename Map::key_type;
    using Value = typename Map::mapped_type;
    std::size_t n = 0;
    for (const auto& [key, value] : map) {
        // A mode character key counts a fixed 8 bytes, and every other key counts as a text.
        if constexpr (std::is_same_v<Key, char>)
            n += 8;
        else
            n += text_size(key);
        // A member counts its prefix text plus 16 for the record object that wraps it.
        if constexpr (std::is_same_v<Value, engine::Member>)
            n += text_size(value.prefixes.text()) + 16;
        else
            n += text_size(value);
    }
    return n;
}
std::size_t set_size(const std::set<std::string>& set) {
    std::size_t n = 0;
    for (const std::string& text : set) n += text_size(text);
    return n;
}

// Room that a message writer may ask for beyond what it writes (it sizes its room for the
// worst case of escapes first).
constexpr std::size_t kSlack = 64 * 1024;

// An estimate of the whole text, generous enough that the buffer rarely grows again.
std::size_t model_size_hint(const engine::Model& model) {
    // kSlack is added once for the whole model, not once per log.
    std::size_t n = kSlack + kRecordFrame + text_size(model.me.nick) + text_size(model.me.account) +
                    text_size(model.me.modes.text()) + map_size(model.me.metadata) +
                    text_size(model.me.away);
    // Each log uses the sampled estimate from size_hint, so later messages that are much longer
    // than the first ones can make the reservation too small. That only costs a later growth of
    // the buffer.
    auto add_log = [&](const engine::MessageLog& log) { n += size_hint(log); };
    for (const auto& [key, c] : model.channels) {
        n += kRecordFrame + text_size(key) + text_size(c.name) + text_size(c.topic) +
             text_size(c.topic_by) + map_size(c.modes) + map_size(c.members) +
             map_size(c.metadata) + text_size(c.read_marker) + set_size(c.typing) +
             map_size(c.named_modes);
        add_log(c.log);
    }
    for (const auto& [key, c] : model.conversations) {
        n += kRecordFrame + text_size(key) + text_size(c.nick) + text_size(c.read_marker) +
             set_size(c.typing);
        add_log(c.log);
    }
    for (const auto& [key, p] : model.people)
        n += kRecordFrame + text_size(key) + text_size(p.nick) + text_size(p.account) +
             text_size(p.away) + text_size(p.username) + text_size(p.host) + text_size(p.realname) +
             map_size(p.metadata);
    for (const auto& [key, w] : model.whois) {
        // A whois record counts two frames for its larger number of keys and numbers.
        n += 2 * kRecordFrame + text_size(key) + text_size(w.nick) + text_size(w.username) +
             text_size(w.host) + text_size(w.realname) + text_size(w.server) +
             text_size(w.server_info) + text_size(w.operator_) + text_size(w.account) +
             text_size(w.actual_host);
        for (const std::string& channel : w.channels) n += text_size(channel);
    }
    return n;
}

}  // namespace

void serialize_metadata(ObjectWriter& object, const std::map<std::string, std::string>& metadata) {
    ObjectWriter map(object.key("metadata"));
    for (const auto& [key, value] : metadata) write_string(map.key_string(key), value);
    map.close();
}

// Written as an array in the set's ascending order, and an empty set gives "typing":[].
void serialize_typing(ObjectWriter& object, const std::set<std::string>& typing) {
    std::string& out = object.key("typing");
    out.push_back('[');
    bool first = true;
    for (const std::string& nick : typing) {
        if (!first) out.push_back(',');
        first = false;
        write_string(out, nick);
    }
    out.push_back(']');
}

// The reservation is added to out's current size because the model is appended after whatever out
// already holds. The order of the calls below is the order of the keys in the output.
void serialize_model(const engine::Model& model, std::string& out) {
    // Sizing the text once spares the copies of a buffer that doubles as it fills.
    out.reserve(out.size() + model_size_hint(model));
    ObjectWriter object(out);
    write_own_user(object.key("me"), model.me);
    write_records(object.key("channels"), model.channels, &write_channel);
    write_records(object.key("conversations"), model.conversations, &write_conversation);
    write_records(object.key("people"), model.people, &write_person);
    write_records(object.key("whois"), model.whois, &write_whois);
    // Retention and next_seq come after the four record maps, and they close the top-level object.
    serialize_retention(object, model.retention);
    write_u64(object.key("next_seq"), model.next_seq);
    object.close();
}

}  // namespace tamber::host_json
