#include "host_json/message_log.hpp"

#include <array>
#include <string_view>
#include <variant>

#include "host_json/event.hpp"

namespace tamber::host_json {
namespace {

namespace k = engine::message_kind;

// The "type" names of the message kinds, by index.
constexpr std::array<std::string_view, 11> kKindNames{
    "privmsg", "notice", "ctcp", "tagmsg", "join", "part", "quit", "kick", "nick", "topic", "mode"};

static_assert(kKindNames.size() == std::variant_size_v<engine::MessageKind>);

// The one string member of the kinds that carry one.
struct KindMembers {
    ObjectWriter& o;

    void operator()(const k::ctcp& kind) const { write_string(o.key("command"), kind.command); }
    void operator()(const k::kick& kind) const { write_string(o.key("target"), kind.target); }
    void operator()(const k::nick& kind) const { write_string(o.key("new_nick"), kind.new_nick); }
    void operator()(const auto&) const {}
};

void serialize_kind(const engine::MessageKind& kind, std::string& out) {
    ObjectWriter object(out);
    object.type(kKindNames[kind.index()]);
    std::visit(KindMembers{object}, kind);
    object.close();
}

void serialize_reactions(const std::map<std::string, std::vector<std::string>>& reactions,
                         std::string& out) {
    ObjectWriter object(out);
    for (const auto& [emoji, nicks] : reactions) {
        std::string& value = object.key_string(emoji);
        write_string_list(value, nicks);
    }
    object.close();
}

void serialize_link_preview(const std::optional<engine::LinkPreview>& preview, std::string& out) {
    if (!preview) return write_null(out);
    ObjectWriter object(out);
    write_string(object.key("title"), preview->title);
    write_optional_string(object.key("snippet"), preview->snippet);
    write_optional_string(object.key("image"), preview->image);
    object.close();
}

}  // namespace

void serialize_chat_message(const engine::ChatMessage& message, std::string& out) {
    ObjectWriter object(out);
    serialize_message_key(message.key, object.key("key"));
    write_optional_string(object.key("msgid"), message.msgid);
    write_string(object.key("sender"), message.sender);
    serialize_kind(message.kind, object.key("kind"));
    write_string(object.key("text"), message.text);
    write_optional_string(object.key("account"), message.account);
    write_bool(object.key("historical"), message.historical);
    write_bool(object.key("own"), message.own);
    write_optional_string(object.key("reply_to"), message.reply_to);
    serialize_reactions(message.reactions, object.key("reactions"));
    serialize_link_preview(message.link_preview, object.key("link_preview"));
    write_bool(object.key("redacted"), message.redacted);
    object.close();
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
    ObjectWriter by_msgid(record.key("by_msgid"));
    for (const auto& [msgid, key] : log.by_msgid)
        serialize_message_key(key, by_msgid.key_string(msgid));
    by_msgid.close();
    serialize_retention(record, log.retention);
    record.close();
}

void serialize_retention(ObjectWriter& object, std::uint64_t retention) {
    write_u64(object.key("retention"), retention);
}

}  // namespace tamber::host_json
