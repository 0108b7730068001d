#include "host_json/message_log.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host_json/reader.hpp"

namespace tamber::host_json {
namespace {

using engine::ChatMessage;
using engine::MessageKind;
namespace kind = engine::message_kind;

// The written form read back into the record it came from, by the reader alone, so that the
// writer's output is judged without its own rules. Any shape other than the twelve members
// in their fixed order throws, which fails the test.
struct ReadBack {
    static const Value& member(const Value& object, std::size_t i, std::string_view key) {
        const Value::Object* members = object.object();
        if (members == nullptr || i >= members->size() || (*members)[i].key != key)
            throw std::runtime_error("expected member " + std::string(key));
        return (*members)[i].value;
    }
    static void check_size(const Value& object, std::size_t n) {
        if (object.object() == nullptr || object.object()->size() != n)
            throw std::runtime_error("wrong number of members");
    }
    static std::string text(const Value& value) {
        if (value.string() == nullptr) throw std::runtime_error("expected a string");
        return *value.string();
    }
    static std::optional<std::string> optional_text(const Value& value) {
        if (value.is_null()) return std::nullopt;
        return text(value);
    }
    static std::uint64_t number(const Value& value) {
        const auto* n = std::get_if<std::uint64_t>(&value.data);
        if (n == nullptr) throw std::runtime_error("expected an unsigned integer");
        return *n;
    }
    static bool boolean(const Value& value) {
        const auto* b = std::get_if<bool>(&value.data);
        if (b == nullptr) throw std::runtime_error("expected a boolean");
        return *b;
    }

    static MessageKind message_kind(const Value& value) {
        const std::string type = text(member(value, 0, "type"));
        auto bare = [&](MessageKind k) {
            check_size(value, 1);
            return k;
        };
        auto payload = [&](std::string_view key) {
            check_size(value, 2);
            return text(member(value, 1, key));
        };
        if (type == "privmsg") return bare(kind::privmsg{});
        if (type == "notice") return bare(kind::notice{});
        if (type == "ctcp") return kind::ctcp{payload("command")};
        if (type == "tagmsg") return bare(kind::tagmsg{});
        if (type == "join") return bare(kind::join{});
        if (type == "part") return bare(kind::part{});
        if (type == "quit") return bare(kind::quit{});
        if (type == "kick") return kind::kick{payload("target")};
        if (type == "nick") return kind::nick{payload("new_nick")};
        if (type == "topic") return bare(kind::topic{});
        if (type == "mode") return bare(kind::mode{});
        throw std::runtime_error("unknown kind " + type);
    }

    static ChatMessage message(const Value& value) {
        check_size(value, 12);
        ChatMessage m;
        const Value& key = member(value, 0, "key");
        check_size(key, 2);
        m.key = {number(member(key, 0, "time_ms")), number(member(key, 1, "seq"))};
        m.msgid = optional_text(member(value, 1, "msgid"));
        m.sender = text(member(value, 2, "sender"));
        m.kind = message_kind(member(value, 3, "kind"));
        m.text = text(member(value, 4, "text"));
        m.account = optional_text(member(value, 5, "account"));
        m.historical = boolean(member(value, 6, "historical"));
        m.own = boolean(member(value, 7, "own"));
        m.reply_to = optional_text(member(value, 8, "reply_to"));
        const Value& reactions = member(value, 9, "reactions");
        if (reactions.object() == nullptr) throw std::runtime_error("expected reactions");
        for (const Member& reaction : *reactions.object()) {
            if (reaction.value.array() == nullptr) throw std::runtime_error("expected nicks");
            auto [entry, fresh] = m.reactions.try_emplace(reaction.key);
            if (!fresh || (!m.reactions.empty() && entry->first != m.reactions.rbegin()->first))
                throw std::runtime_error("reactions out of order");
            for (const Value& nick : *reaction.value.array()) entry->second.push_back(text(nick));
        }
        const Value& preview = member(value, 10, "link_preview");
        if (!preview.is_null()) {
            check_size(preview, 3);
            m.link_preview = engine::LinkPreview{text(member(preview, 0, "title")),
                                                 optional_text(member(preview, 1, "snippet")),
                                                 optional_text(member(preview, 2, "image"))};
        }
        m.redacted = boolean(member(value, 11, "redacted"));
        return m;
    }
};

Value read_json(std::string_view text) {
    auto value = read_whole(text, [](Reader& reader) { return reader.read_value(); });
    if (!value) throw std::runtime_error(value.error().display());
    return std::move(*value);
}

// Every byte that takes an escape (the short ones and the \u00xx ones), the bytes next to
// them that do not, and characters of two, three and four bytes.
std::string worst_text() {
    std::string text;
    for (int b = 0; b < 0x20; ++b) text.push_back(static_cast<char>(b));
    text += "\"\\/ \x7f~\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    return text;
}

// The longest escaped form for its size: every byte a six-byte \u00xx.
std::string widest_text(std::size_t n) {
    return std::string(n, '\x01');
}

ChatMessage bare_message(MessageKind k) {
    ChatMessage m;
    m.kind = std::move(k);
    return m;
}

ChatMessage full_message(MessageKind k) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    ChatMessage m;
    m.key = {max, max};
    m.msgid = worst_text();
    m.sender = worst_text() + widest_text(40);
    m.kind = std::move(k);
    m.text = widest_text(600) + worst_text();
    m.account = widest_text(7);
    m.historical = true;
    m.own = true;
    m.reply_to = worst_text();
    m.reactions[""] = {};
    m.reactions[worst_text()] = {worst_text(), "", widest_text(30)};
    m.link_preview = engine::LinkPreview{worst_text(), widest_text(100), worst_text()};
    m.redacted = true;
    return m;
}

// Each kind with the payload text it takes, for bare (empty) and full (worst) payloads.
std::array<MessageKind, 11> every_kind(const std::string& payload) {
    return {kind::privmsg{},     kind::notice{}, kind::ctcp{payload}, kind::tagmsg{},
            kind::join{},        kind::part{},   kind::quit{},        kind::kick{payload},
            kind::nick{payload}, kind::topic{},  kind::mode{}};
}

std::vector<ChatMessage> worst_shapes() {
    std::vector<ChatMessage> shapes;
    for (const MessageKind& k : every_kind("")) shapes.push_back(bare_message(k));
    for (const MessageKind& k : every_kind(worst_text())) shapes.push_back(full_message(k));

    // Many reactions whose nick lists are empty, each emoji two bytes written as \u00xx.
    ChatMessage empty_lists = bare_message(kind::tagmsg{});
    std::string unicode_escaped;
    for (char b = 0; b < 0x20; ++b)
        if (std::string_view("\b\t\n\f\r").find(b) == std::string_view::npos)
            unicode_escaped.push_back(b);
    for (char first : unicode_escaped)
        for (char second : unicode_escaped) empty_lists.reactions[std::string{first, second}];
    shapes.push_back(empty_lists);
    // Few reactions with long lists of nicks, empty and widest among them.
    ChatMessage long_lists = bare_message(kind::privmsg{});
    for (int i = 0; i < 3; ++i) {
        auto& nicks = long_lists.reactions[widest_text(i)];
        for (int n = 0; n < 300; ++n) nicks.push_back(n % 3 == 0 ? "" : widest_text(n % 17));
    }
    shapes.push_back(long_lists);
    // A preview whose optional members are absent; every other optional present but empty.
    ChatMessage partial = bare_message(kind::notice{});
    partial.msgid = "";
    partial.account = "";
    partial.reply_to = "";
    partial.link_preview = engine::LinkPreview{"", std::nullopt, std::nullopt};
    shapes.push_back(partial);
    return shapes;
}

// Each shape written alone, after text that leaves the buffer exactly full (so the first
// append must grow it), and as one log of all of them, reads back as the record written.
TEST(MessageLogJson, WorstShapesOfEveryFieldReadBack) {
    const std::vector<ChatMessage> shapes = worst_shapes();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE("shape " + std::to_string(i));
        std::string alone;
        serialize_chat_message(shapes[i], alone);
        EXPECT_EQ(ReadBack::message(read_json(alone)), shapes[i]);

        std::string full = "[";
        full.resize(full.capacity(), ' ');
        const std::size_t prefix = full.size();
        serialize_chat_message(shapes[i], full);
        EXPECT_EQ(full.substr(prefix), alone);
    }

    engine::MessageLog log(shapes.size());
    std::uint64_t seq = 0;
    for (ChatMessage m : shapes) {
        m.key = {seq, seq};
        m.msgid = m.msgid ? *m.msgid + std::to_string(seq) : std::optional<std::string>{};
        ++seq;
        ASSERT_TRUE(log.insert(std::move(m), engine::DuplicateTest::msgid_only));
    }
    std::string out;
    ObjectWriter object(out);
    serialize_message_log(object, log);
    object.close();
    const Value written = read_json(out);
    const Value& messages = ReadBack::member(ReadBack::member(written, 0, "log"), 0, "messages");
    ASSERT_EQ(messages.array()->size(), log.messages.size());
    auto stored = log.messages.begin();
    for (const Value& message : *messages.array()) {
        EXPECT_EQ(ReadBack::message(message), stored->second.unpacked(stored->first));
        ++stored;
    }
}

// Reactions changed in place, a long list with nicks taken back among them, are written as
// the record that holds the same nicks: emoji in byte order, nicks in the order of reaction.
TEST(MessageLogJson, ReactionsChangedInPlaceAreWrittenInOrder) {
    engine::StoredMessage stored(bare_message(kind::privmsg{}));
    ChatMessage expected = bare_message(kind::privmsg{});
    for (int i = 0; i < 24; ++i) stored.add_reaction("b", "n" + std::to_string(i));
    for (int i = 0; i < 24; i += 3) stored.remove_reaction("b", "n" + std::to_string(i));
    for (int i = 0; i < 24; ++i)
        if (i % 3 != 0) expected.reactions["b"].push_back("n" + std::to_string(i));
    stored.add_reaction("b", "n0");
    stored.add_reaction("a", "z");
    expected.reactions["b"].push_back("n0");
    expected.reactions["a"] = {"z"};

    std::string written;
    serialize_chat_message(expected.key, stored, written);
    std::string from_record;
    serialize_chat_message(expected, from_record);
    EXPECT_EQ(written, from_record);
    EXPECT_NE(written.find(R"("reactions":{"a":["z"],"b":["n1","n2","n4","n5","n7",)"),
              std::string::npos);
    EXPECT_EQ(ReadBack::message(read_json(written)), expected);
}

}  // namespace
}  // namespace tamber::host_json
