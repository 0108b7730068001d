#include "engine/message_log.hpp"

#include <algorithm>
#include <utility>

namespace tamber::engine {
namespace {

bool same_content(const ChatMessage& a, const ChatMessage& b) {
    return a.sender == b.sender && a.text == b.text && a.kind == b.kind;
}

std::optional<std::string> owned(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    return std::string(*value);
}

}  // namespace

MessageLog::MessageLog(std::uint64_t retention_limit)
    : retention(std::max<std::uint64_t>(retention_limit, 1)) {}

bool MessageLog::insert(ChatMessage message, DuplicateTest test) {
    const MessageKey key = message.key;
    if (message.msgid) {
        // Mapping the msgid is the duplicate test: a held msgid leaves everything unchanged.
        if (!by_msgid.insert(*message.msgid, key)) return false;
    } else if (test == DuplicateTest::msgid_or_content) {
        // Only the messages of that one millisecond can be duplicates by content.
        for (auto it = messages.lower_bound(MessageKey{message.key.time_ms, 0});
             it != messages.end() && it->first.time_ms == message.key.time_ms; ++it) {
            if (same_content(it->second, message)) return false;
        }
    }

    // Messages mostly arrive in time order, so the newest end is the usual place.
    auto place = messages.end();
    if (!messages.empty() && !(messages.rbegin()->first < key)) place = messages.lower_bound(key);
    if (place != messages.end() && place->first == key) {
        // Keys are unique within a model; should one repeat anyway, the index must not keep
        // pointing at the message it replaces.
        if (place->second.msgid) by_msgid.erase(*place->second.msgid);
        place = messages.erase(place);
    }
    messages.emplace_hint(place, key, std::move(message));

    while (messages.size() > retention) {
        const auto oldest = messages.begin();
        if (oldest->second.msgid) by_msgid.erase(*oldest->second.msgid);
        messages.erase(oldest);
    }
    return true;
}

ChatMessage* MessageLog::get_by_msgid(std::string_view msgid) {
    return const_cast<ChatMessage*>(std::as_const(*this).get_by_msgid(msgid));
}

const ChatMessage* MessageLog::get_by_msgid(std::string_view msgid) const {
    const MessageKey* key = by_msgid.find(msgid);
    if (key == nullptr) return nullptr;
    const auto message = messages.find(*key);
    return message == messages.end() ? nullptr : &message->second;
}

std::optional<LinkPreviewTags> link_preview_from_tags(const protocol::IrcMessage& message) {
    const auto title = message.tag("flintline/link-preview-title");
    if (!title) return std::nullopt;
    auto reply = message.tag("+reply");
    if (!reply) reply = message.tag("+draft/reply");
    if (!reply) return std::nullopt;
    return LinkPreviewTags{std::string(*reply), std::string(*title),
                           owned(message.tag("flintline/link-preview-snippet")),
                           owned(message.tag("flintline/link-preview-meta"))};
}

}  // namespace tamber::engine
