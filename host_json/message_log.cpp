#include "host_json/message_log.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "host_json/event.hpp"

namespace tamber::host_json {
namespace {

namespace k = engine::message_kind;

// The "type" names of the message kinds, by index.
constexpr std::array<std::string_view, 11> kKindNames{
    "privmsg", "notice", "ctcp", "tagmsg", "join", "part", "quit", "kick", "nick", "topic", "mode"};

static_assert(kKindNames.size() == std::variant_size_v<engine::MessageKind>);

// The message writer is the hot path of the model: it sizes its room for one message first
// and then writes at a raw position, so that no append checks the capacity.

template <std::size_t N>
char* put(char* p, const char (&literal)[N]) {
    std::memcpy(p, literal, N - 1);
    return p + N - 1;
}

char* put(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

char* put_u64(char* p, std::uint64_t n) {
    return std::to_chars(p, p + 20, n).ptr;
}

char* put_bool(char* p, bool b) {
    return b ? put(p, "true") : put(p, "false");
}

char* put_optional_string(char* p, const std::optional<std::string>& text) {
    return text ? write_string_to(p, *text) : put(p, "null");
}

std::size_t max_optional_size(const std::optional<std::string>& text) {
    return text ? max_string_size(text->size()) : 4;
}

// The one string of the kinds that carry one, or null.
const std::string* kind_text(const engine::MessageKind& kind) {
    if (const auto* ctcp = std::get_if<k::ctcp>(&kind)) return &ctcp->command;
    if (const auto* kick = std::get_if<k::kick>(&kind)) return &kick->target;
    if (const auto* nick = std::get_if<k::nick>(&kind)) return &nick->new_nick;
    return nullptr;
}

// The key of each kind's one string, by index (empty for the kinds without one).
constexpr std::array<std::string_view, 11> kKindKeys{
    "", "", ",\"command\":", "", "", "", "", ",\"target\":", ",\"new_nick\":", "", ""};

char* put_kind(char* p, const engine::MessageKind& kind) {
    p = put(p, "{\"type\":\"");
    p = put(p, kKindNames[kind.index()]);
    *p++ = '"';
    if (const std::string* text = kind_text(kind)) {
        p = put(p, kKindKeys[kind.index()]);
        p = write_string_to(p, *text);
    }
    *p++ = '}';
    return p;
}

char* put_key(char* p, const engine::MessageKey& key) {
    p = put(p, "{\"time_ms\":");
    p = put_u64(p, key.time_ms);
    p = put(p, ",\"seq\":");
    p = put_u64(p, key.seq);
    *p++ = '}';
    return p;
}

char* put_reactions(char* p, const std::map<std::string, std::vector<std::string>>& reactions) {
    *p++ = '{';
    bool first = true;
    for (const auto& [emoji, nicks] : reactions) {
        if (!first) *p++ = ',';
        first = false;
        p = write_string_to(p, emoji);
        p = put(p, ":[");
        for (std::size_t i = 0; i < nicks.size(); ++i) {
            if (i != 0) *p++ = ',';
            p = write_string_to(p, nicks[i]);
        }
        *p++ = ']';
    }
    *p++ = '}';
    return p;
}

char* put_link_preview(char* p, const std::optional<engine::LinkPreview>& preview) {
    if (!preview) return put(p, "null");
    p = put(p, "{\"title\":");
    p = write_string_to(p, preview->title);
    p = put(p, ",\"snippet\":");
    p = put_optional_string(p, preview->snippet);
    p = put(p, ",\"image\":");
    p = put_optional_string(p, preview->image);
    *p++ = '}';
    return p;
}

// Room for everything but the strings: keys, punctuation, two keys' numbers, the longest
// kind and literal, and the empty link preview's frame.
constexpr std::size_t kMessageFrame = 512;

// The most bytes the message's object may take.
std::size_t max_message_size(const engine::ChatMessage& m) {
    std::size_t n = kMessageFrame + max_optional_size(m.msgid) + max_string_size(m.sender.size()) +
                    max_string_size(m.text.size()) + max_optional_size(m.account) +
                    max_optional_size(m.reply_to);
    if (const std::string* text = kind_text(m.kind)) n += max_string_size(text->size());
    for (const auto& [emoji, nicks] : m.reactions) {
        n += max_string_size(emoji.size()) + 3;
        for (const std::string& nick : nicks) n += max_string_size(nick.size()) + 1;
    }
    if (m.link_preview)
        n += max_string_size(m.link_preview->title.size()) +
             max_optional_size(m.link_preview->snippet) + max_optional_size(m.link_preview->image);
    return n;
}

char* put_message(char* p, const engine::ChatMessage& m) {
    p = put(p, "{\"key\":");
    p = put_key(p, m.key);
    p = put(p, ",\"msgid\":");
    p = put_optional_string(p, m.msgid);
    p = put(p, ",\"sender\":");
    p = write_string_to(p, m.sender);
    p = put(p, ",\"kind\":");
    p = put_kind(p, m.kind);
    p = put(p, ",\"text\":");
    p = write_string_to(p, m.text);
    p = put(p, ",\"account\":");
    p = put_optional_string(p, m.account);
    p = put(p, ",\"historical\":");
    p = put_bool(p, m.historical);
    p = put(p, ",\"own\":");
    p = put_bool(p, m.own);
    p = put(p, ",\"reply_to\":");
    p = put_optional_string(p, m.reply_to);
    p = put(p, ",\"reactions\":");
    p = put_reactions(p, m.reactions);
    p = put(p, ",\"link_preview\":");
    p = put_link_preview(p, m.link_preview);
    p = put(p, ",\"redacted\":");
    p = put_bool(p, m.redacted);
    *p++ = '}';
    return p;
}

// Room for everything but the strings when none needs an escape.
constexpr std::size_t kUsualMessageFrame = 320;

// What a message takes at most when its strings need no escape.
std::size_t usual_message_size(const engine::ChatMessage& m) {
    auto optional_size = [](const std::optional<std::string>& text) {
        return text ? text->size() + 2 : 4;
    };
    std::size_t n = kUsualMessageFrame + optional_size(m.msgid) + m.sender.size() + m.text.size() +
                    optional_size(m.account) + optional_size(m.reply_to);
    if (const std::string* text = kind_text(m.kind)) n += text->size();
    for (const auto& [emoji, nicks] : m.reactions) {
        n += emoji.size() + 5;
        for (const std::string& nick : nicks) n += nick.size() + 3;
    }
    if (m.link_preview)
        n += m.link_preview->title.size() + optional_size(m.link_preview->snippet) +
             optional_size(m.link_preview->image);
    return n;
}

}  // namespace

void serialize_chat_message(const engine::ChatMessage& message, std::string& out) {
    std::size_t start = out.size();
    out.resize_and_overwrite(start + max_message_size(message), [&](char* data, std::size_t) {
        return static_cast<std::size_t>(put_message(data + start, message) - data);
    });
}

void serialize_message_log(ObjectWriter& object, const engine::MessageLog& log) {
    std::string& out = object.key("log");
    ObjectWriter record(out);
    std::string& messages = record.key("messages");
    messages.push_back('[');
    bool first = true;
    for (const auto& [key, message] : log.messages) {
        if (!first) messages.push_back(',');
        first = false;
        serialize_chat_message(message, messages);
    }
    messages.push_back(']');
    // The index is a hash table; the text lists its msgids in byte order.
    std::vector<std::pair<std::string_view, const engine::MessageKey*>> ids;
    ids.reserve(log.by_msgid.size());
    log.by_msgid.for_each([&](std::string_view msgid, const engine::MessageKey& key) {
        ids.emplace_back(msgid, &key);
    });
    std::ranges::sort(ids, {}, [](const auto& id) { return id.first; });
    ObjectWriter by_msgid(record.key("by_msgid"));
    for (const auto& [msgid, key] : ids) serialize_message_key(*key, by_msgid.key_string(msgid));
    by_msgid.close();
    serialize_retention(record, log.retention);
    record.close();
}

std::size_t size_hint(const engine::MessageLog& log) {
    // Walking every message only to size the text would cost a good part of writing it, so
    // the first messages stand for the rest.
    constexpr std::size_t kSampled = 32;
    std::size_t sampled = 0;
    std::size_t sample_size = 0;
    for (auto it = log.messages.begin(); it != log.messages.end() && sampled < kSampled;
         ++it, ++sampled)
        sample_size += usual_message_size(it->second);
    std::size_t messages = sampled == 0 ? 0 : sample_size / sampled * log.messages.size();
    return 128 + messages + messages / 4 + log.by_msgid.size() * 64;
}

void serialize_retention(ObjectWriter& object, std::uint64_t retention) {
    write_u64(object.key("retention"), retention);
}

}  // namespace tamber::host_json
