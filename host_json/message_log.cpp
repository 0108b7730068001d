#include "host_json/message_log.hpp"

#include <algorithm>
#include <array>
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

// The message writer is the hot path of the model. Every byte goes through an append of the
// string, which grows it when it must; the caller reserves about the room the text takes
// (size_hint), so that growing is rare but never needed for safety.

template <std::size_t N>
void put(std::string& out, const char (&literal)[N]) {
    out.append(literal, N - 1);
}

// The key of each kind's one string, by index (empty for the kinds without one).
constexpr std::array<std::string_view, 11> kKindKeys{
    "", "", ",\"command\":", "", "", "", "", ",\"target\":", ",\"new_nick\":", "", ""};

void put_kind(std::string& out, const engine::StoredMessage& m) {
    put(out, "{\"type\":\"");
    out.append(kKindNames[m.kind_index()]);
    out.push_back('"');
    if (!kKindKeys[m.kind_index()].empty()) {
        out.append(kKindKeys[m.kind_index()]);
        write_string(out, m.kind_text());
    }
    out.push_back('}');
}

void put_reactions(std::string& out, const engine::Reactions& reactions) {
    out.push_back('{');
    bool first = true;
    for (const auto& [emoji, nicks] : reactions) {
        if (!first) out.push_back(',');
        first = false;
        write_string(out, emoji);
        out.push_back(':');
        write_string_list(out, nicks);
    }
    out.push_back('}');
}

void put_link_preview(std::string& out, const std::optional<engine::LinkPreview>& preview) {
    if (!preview) {
        write_null(out);
        return;
    }
    put(out, "{\"title\":");
    write_string(out, preview->title);
    put(out, ",\"snippet\":");
    write_optional_string(out, preview->snippet);
    put(out, ",\"image\":");
    write_optional_string(out, preview->image);
    out.push_back('}');
}

void put_message(std::string& out, const engine::MessageKey& key, const engine::StoredMessage& m) {
    put(out, "{\"key\":");
    serialize_message_key(key, out);
    put(out, ",\"msgid\":");
    write_optional_string(out, m.msgid());
    put(out, ",\"sender\":");
    write_string(out, m.sender());
    put(out, ",\"kind\":");
    put_kind(out, m);
    put(out, ",\"text\":");
    write_string(out, m.text());
    put(out, ",\"account\":");
    write_optional_string(out, m.account());
    put(out, ",\"historical\":");
    write_bool(out, m.historical);
    put(out, ",\"own\":");
    write_bool(out, m.own);
    put(out, ",\"reply_to\":");
    write_optional_string(out, m.reply_to());
    put(out, ",\"reactions\":");
    put_reactions(out, m.reactions());
    put(out, ",\"link_preview\":");
    put_link_preview(out, m.link_preview());
    put(out, ",\"redacted\":");
    write_bool(out, m.redacted);
    out.push_back('}');
}

// Room for everything but the strings when none needs an escape.
constexpr std::size_t kUsualMessageFrame = 320;

// What a message takes at most when its strings need no escape.
std::size_t usual_message_size(const engine::StoredMessage& m) {
    auto optional_size = [](std::optional<std::string_view> text) {
        return text ? text->size() + 2 : 4;
    };
    std::size_t n = kUsualMessageFrame + optional_size(m.msgid()) + m.sender().size() +
                    m.kind_text().size() + m.text().size() + optional_size(m.account()) +
                    optional_size(m.reply_to());
    for (const auto& [emoji, nicks] : m.reactions()) {
        n += emoji.size() + 5;
        for (const std::string& nick : nicks) n += nick.size() + 3;
    }
    if (const auto& preview = m.link_preview())
        n +=
            preview->title.size() + optional_size(preview->snippet) + optional_size(preview->image);
    return n;
}

}  // namespace

void serialize_chat_message(const engine::MessageKey& key, const engine::StoredMessage& message,
                            std::string& out) {
    put_message(out, key, message);
}

void serialize_chat_message(const engine::ChatMessage& message, std::string& out) {
    put_message(out, message.key, engine::StoredMessage(message));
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
        serialize_chat_message(key, message, messages);
    }
    messages.push_back(']');
    // The index is a hash table; the text lists its msgids in byte order.
    std::vector<std::pair<std::string_view, const engine::MessageKey*>> ids;
    ids.reserve(log.by_msgid.size());
    log.by_msgid.for_each([&](const engine::MessageLog::Messages::value_type& entry) {
        ids.emplace_back(*entry.second.msgid(), &entry.first);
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
