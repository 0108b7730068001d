/*
 * Tests the JSON text written for an engine model and for message logs. It checks the exact text
 * for a new engine and for a model with every record filled, and that every map's keys come out in
 * byte order with escapes. It also covers each message field and kind, and a msgid index sorted
 * whatever the insertion order. Finally, a large model must read back through the Reader as one
 * well-formed value. The helpers wrap serialize_model directly, and serialize_message_log inside
 * an ObjectWriter.
 */
#include "host_json/model.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/engine.hpp"
#include "host_json/message_log.hpp"
#include "host_json/reader.hpp"

namespace tamber::host_json {
namespace {

using engine::ChatMessage;
using engine::MessageKey;
using engine::MessageLog;
namespace kind = engine::message_kind;

std::string written(const engine::Model& model) {
    std::string out;
    serialize_model(model, out);
    return out;
}

// The log is written as a member of an ObjectWriter, so close() must run before the text is used,
// or the object stays open; the result is therefore wrapped as {"log":...}.
std::string written(const MessageLog& log) {
    std::string out;
    ObjectWriter object(out);
    serialize_message_log(object, log);
    object.close();
    return out;
}

// Only the key, sender, kind and text are set; msgid, account and the other optionals stay null
// and the flags false.
ChatMessage message(std::uint64_t time_ms, std::uint64_t seq, std::string text) {
    ChatMessage m;
    m.key = MessageKey{time_ms, seq};
    m.sender = "alice";
    m.kind = kind::privmsg{};
    m.text = std::move(text);
    return m;
}

// A default config with only the nick set yields retention 5000, next_seq 0 and empty maps for
// channels, conversations, people and whois.
TEST(ModelJson, ModelOfANewEngine) {
    engine::Config config;
    config.nick = "mynick";
    engine::Engine engine = engine::Engine::create(config);
    EXPECT_EQ(written(engine.model),
              R"({"me":{"nick":"mynick","account":null,"modes":"","metadata":{},"away":null},)"
              R"("channels":{},"conversations":{},"people":{},"whois":{},"retention":5000,)"
              R"("next_seq":0})");
}

TEST(ModelJson, EveryRecordWithAllItsKeys) {
    engine::Model model;
    // The metadata is given as b then a but is written as a then b, so map keys are written
    // sorted, not in insertion order.
    model.me = {"Me", "acct", "iw", {{"b", "2"}, {"a", "1"}}, "lunch"};
    model.retention = 100;
    model.next_seq = 7;

    // The first argument becomes the channel's key in the text ("#foo{x}"), while the name member
    // carries "#Foo[x]".
    engine::Channel& channel = model.channel_entry("#foo{x}", "#Foo[x]");
    channel.name = "#Foo[x]";
    // Mode letters are written as keys in byte order, so l, n, then 0xE9; the lone byte 0xE9 comes
    // out as the two bytes C3 A9.
    channel.modes = {{'n', std::nullopt}, {'l', "10"}, {'\xE9', std::nullopt}};
    model.add_member(channel, "bob").prefixes = "@+";
    model.add_member(channel, "alice");
    channel.log = MessageLog(100);
    // 4294967295 here and 18446744073709551615 for idle_secs check that the largest values are
    // written as exact integers.
    channel.unread = 4294967295u;
    channel.mentions = 1;
    channel.metadata = {{"url", "http://x/"}};
    // Typing nicks given as bob, alice are written as alice, bob.
    channel.typing = {"bob", "alice"};
    channel.named_modes = {{"secret", std::nullopt}, {"limit", "10"}};

    engine::Conversation& conversation = model.conversations["bob"];
    conversation.nick = "Bob";
    conversation.log = MessageLog(5);
    // The insert result is not checked; the expected text shows this message stored with its key
    // (20, 1).
    conversation.log.insert(message(20, 1, "hi"));
    conversation.read_marker = "timestamp=2024-01-01T00:00:00.000Z";

    engine::Person& person = model.people["alice"];
    // The positional fields map in order to nick, account, away, bot, username, host, realname,
    // operator and metadata, as the expected text for alice shows.
    person = {"Alice", std::nullopt, "away", true, "a", "h", std::nullopt, true, {{"k", "v"}}};

    engine::WhoisRecord& whois = model.whois["alice"];
    whois.nick = "Alice";
    whois.operator_ = "is an IRC operator";
    whois.idle_secs = 18446744073709551615u;
    // The whois channels keep their given order (#z before @#a), unlike typing, which is sorted.
    whois.channels = {"#z", "@#a"};
    whois.secure = true;

    // The modes line is an ordinary string literal rather than a raw one, because it must embed
    // the bytes C3 A9 as escapes.
    EXPECT_EQ(
        written(model),
        R"({"me":{"nick":"Me","account":"acct","modes":"iw","metadata":{"a":"1","b":"2"},"away":"lunch"},)"
        R"("channels":{"#foo{x}":{"name":"#Foo[x]","topic":null,"topic_by":null,)"
        "\"modes\":{\"l\":\"10\",\"n\":null,\"\xC3\xA9\":null},"
        R"("members":{"alice":{"prefixes":""},"bob":{"prefixes":"@+"}},)"
        R"("log":{"messages":[],"by_msgid":{},"retention":100},"unread":4294967295,"mentions":1,)"
        R"("metadata":{"url":"http://x/"},"read_marker":null,"typing":["alice","bob"],)"
        R"("named_modes":{"limit":"10","secret":null}}},)"
        R"("conversations":{"bob":{"nick":"Bob","log":{"messages":[{"key":{"time_ms":20,"seq":1},)"
        R"("msgid":null,"sender":"alice","kind":{"type":"privmsg"},"text":"hi","account":null,)"
        R"("historical":false,"own":false,"reply_to":null,"reactions":{},"link_preview":null,)"
        R"("redacted":false}],"by_msgid":{},"retention":5},"unread":0,)"
        R"("read_marker":"timestamp=2024-01-01T00:00:00.000Z","typing":[]}},)"
        R"("people":{"alice":{"nick":"Alice","account":null,"away":"away","bot":true,"username":"a",)"
        R"("host":"h","realname":null,"operator":true,"metadata":{"k":"v"}}},)"
        R"("whois":{"alice":{"nick":"Alice","username":null,"host":null,"realname":null,)"
        R"("server":null,"server_info":null,"operator":"is an IRC operator",)"
        R"("idle_secs":18446744073709551615,"signon_ms":null,"channels":["#z","@#a"],)"
        R"("account":null,"actual_host":null,"secure":true,"complete":false}},)"
        R"("retention":100,"next_seq":7})");
}

TEST(ModelJson, MapKeysInByteOrderAndEscaped) {
    engine::Model model;
    engine::Channel& channel = model.channel_entry("#a", "");
    for (std::string nick : {"b", "ab", "a", "\xC3\xA9", "q\"\\\x01", ""})
        model.add_member(channel, nick);
    std::string out = written(model);
    EXPECT_NE(out.find(R"("members":{"":{"prefixes":""},"a":{"prefixes":""},"ab":{"prefixes":""},)"
                       R"("b":{"prefixes":""},"q\"\\\u0001":{"prefixes":""},)"
                       "\"\xC3\xA9\":{\"prefixes\":\"\"}},"),
              std::string::npos)
        << out;
}

// An empty log writes an empty messages array, an empty by_msgid object and its retention.
TEST(MessageLogJson, EmptyLog) {
    EXPECT_EQ(written(MessageLog(5000)),
              R"({"log":{"messages":[],"by_msgid":{},"retention":5000}})");
}

// The messages are inserted as late, second, first, but are written by key, time first and then
// seq: (100,5), (100,9), (200,1).
TEST(MessageLogJson, EveryFieldOfAMessageAndKeyOrder) {
    MessageLog log(10);
    ChatMessage late = message(200, 1, "late");
    late.msgid = "m2";
    ChatMessage first = message(100, 5, "tab\there \"quoted\" back\\slash \x1b é");
    first.msgid = "m1";
    first.kind = kind::ctcp{"ACTION"};
    first.account = "acc";
    first.historical = true;
    first.own = true;
    first.reply_to = "m0";
    // "+1" (byte 0x2B) is written before the emoji, whose lead byte is 0xF0; each nick list keeps
    // its own order, bob before alice.
    first.reactions = {{"\xF0\x9F\x91\x8D", {"bob", "alice"}}, {"+1", {"carol"}}};
    first.link_preview = engine::LinkPreview{"Title", std::nullopt, std::nullopt};
    first.redacted = true;
    // This message has no msgid, so it appears in messages but not in by_msgid.
    ChatMessage second = message(100, 9, "");
    second.kind = kind::kick{"bob"};
    ASSERT_TRUE(log.insert(late));
    ASSERT_TRUE(log.insert(second));
    ASSERT_TRUE(log.insert(first));

    EXPECT_EQ(
        written(log),
        R"({"log":{"messages":[)"
        R"({"key":{"time_ms":100,"seq":5},"msgid":"m1","sender":"alice",)"
        R"("kind":{"type":"ctcp","command":"ACTION"},)"
        "\"text\":\"tab\\there \\\"quoted\\\" back\\\\slash \\u001b é\","
        R"("account":"acc","historical":true,"own":true,"reply_to":"m0",)"
        "\"reactions\":{\"+1\":[\"carol\"],\"\xF0\x9F\x91\x8D\":[\"bob\",\"alice\"]},"
        R"("link_preview":{"title":"Title","snippet":null,"image":null},"redacted":true},)"
        R"({"key":{"time_ms":100,"seq":9},"msgid":null,"sender":"alice",)"
        R"("kind":{"type":"kick","target":"bob"},"text":"","account":null,"historical":false,)"
        R"("own":false,"reply_to":null,"reactions":{},"link_preview":null,"redacted":false},)"
        R"({"key":{"time_ms":200,"seq":1},"msgid":"m2","sender":"alice",)"
        R"("kind":{"type":"privmsg"},"text":"late","account":null,"historical":false,)"
        R"("own":false,"reply_to":null,"reactions":{},"link_preview":null,"redacted":false}],)"
        R"("by_msgid":{"m1":{"time_ms":100,"seq":5},"m2":{"time_ms":200,"seq":1}},)"
        R"("retention":10}})");
}

// The msgid index keeps no order of its own; the text lists the msgids in byte order
// whatever order the messages came in.
TEST(MessageLogJson, MsgidsInByteOrder) {
    MessageLog log(100);
    // The msgid index is expected in byte order: "" < "0" < "Z" < "a" < "b" < "b10" < "b7" < "q" <
    // "zz" < "~". Each seq records the id's insertion position.
    const std::string ids[] = {"q", "b7", "Z", "a", "b", "zz", "b10", "", "~", "0"};
    std::uint64_t seq = 0;
    for (const std::string& id : ids) {
        ChatMessage m = message(1, seq++, id);
        m.msgid = id;
        ASSERT_TRUE(log.insert(m));
    }
    const std::string text = written(log);
    const std::string index = text.substr(text.find(R"("by_msgid":)"));
    // The cut ends at the brace closing by_msgid, just before ,"retention", so only the index is
    // compared.
    EXPECT_EQ(index.substr(0, index.find("},\"retention\"") + 1),
              R"("by_msgid":{"":{"time_ms":1,"seq":7},"0":{"time_ms":1,"seq":9},)"
              R"("Z":{"time_ms":1,"seq":2},"a":{"time_ms":1,"seq":3},)"
              R"("b":{"time_ms":1,"seq":4},"b10":{"time_ms":1,"seq":6},)"
              R"("b7":{"time_ms":1,"seq":1},"q":{"time_ms":1,"seq":0},)"
              R"("zz":{"time_ms":1,"seq":5},"~":{"time_ms":1,"seq":8}})");
}

TEST(MessageLogJson, EveryKindAndAFullPreview) {
    // Only ctcp, kick and nick carry a payload member, named command, target and new_nick in turn.
    const std::pair<engine::MessageKind, std::string_view> kinds[] = {
        {kind::privmsg{}, R"({"type":"privmsg"})"},
        {kind::notice{}, R"({"type":"notice"})"},
        {kind::ctcp{"VERSION"}, R"({"type":"ctcp","command":"VERSION"})"},
        {kind::tagmsg{}, R"({"type":"tagmsg"})"},
        {kind::join{}, R"({"type":"join"})"},
        {kind::part{}, R"({"type":"part"})"},
        {kind::quit{}, R"({"type":"quit"})"},
        {kind::kick{"k"}, R"({"type":"kick","target":"k"})"},
        {kind::nick{"n2"}, R"({"type":"nick","new_nick":"n2"})"},
        {kind::topic{}, R"({"type":"topic"})"},
        {kind::mode{}, R"({"type":"mode"})"},
    };
    for (const auto& [k, expected] : kinds) {
        ChatMessage m = message(1, 1, "t");
        m.kind = k;
        std::string out;
        serialize_chat_message(m, out);
        // The search includes the following ,"text", so the kind object must be complete and
        // followed at once by the text member.
        EXPECT_NE(out.find(std::string("\"kind\":") + std::string(expected) + ",\"text\""),
                  std::string::npos)
            << out;
    }
    ChatMessage m = message(1, 1, "t");
    // All three preview members are present here, covering the case where snippet and image are
    // not null.
    m.link_preview = engine::LinkPreview{"T", "s", "http://i/"};
    std::string out;
    serialize_chat_message(m, out);
    EXPECT_NE(out.find(R"("link_preview":{"title":"T","snippet":"s","image":"http://i/"})"),
              std::string::npos)
        << out;
}

// Linear search returning the first member with the key, or nullptr if none; object() is
// dereferenced, so the value must be an object.
const Value* member(const Value& object, std::string_view key) {
    for (const Member& m : *object.object())
        if (m.key == key) return &m.value;
    return nullptr;
}

// Whatever the model holds, its text is one well-formed JSON value that gives back its
// strings, also when later messages are far longer than the first and need escapes
// throughout (the writer sizes its buffer from the first messages).
TEST(ModelJson, WrittenModelReadsAsJson) {
    engine::Model model;
    std::string long_text;
    // The bytes cycle through 0 to 0x20, so 32 of every 33 bytes need an escape; this text is
    // 20000 bytes long.
    for (int i = 0; i < 20000; ++i) long_text.push_back(static_cast<char>(i % 0x21));
    for (int c = 0; c < 3; ++c) {
        engine::Channel& channel = model.channel_entry("#c" + std::to_string(c), "");
        channel.name = "#C" + std::to_string(c);
        channel.log = MessageLog(100);
        for (std::uint64_t i = 0; i < 60; ++i) {
            // In each channel, the first 40 messages are short and the last 20 long; time_ms is
            // i/3, so three messages share each millisecond and differ by seq.
            ChatMessage m = message(i / 3, i, i < 40 ? "short\x7f/" : long_text);
            if (i % 2) m.msgid = "id" + std::to_string(i);
            // Every seventh message gets a reaction keyed by i bytes of 0x01; i = 0 gives the
            // empty key.
            if (i % 7 == 0) m.reactions[std::string(i, '\x01')] = {long_text, "x"};
            channel.log.insert(m);
        }
    }
    // The leading "[" makes the writer append to a buffer that already holds text; the closing "]"
    // lets the Reader check the whole as one value with finish().
    std::string out = "[";
    serialize_model(model, out);
    out.push_back(']');
    Reader reader(out);
    auto value = reader.read_value();
    ASSERT_TRUE(value) << value.error().display();
    EXPECT_TRUE(reader.finish());
    // The path runs from the array's only element (the model), to channels, then "#c2", then log.
    const Value* log = member(*member(*member(value->array()->front(), "channels"), "#c2"), "log");
    const Value& last = member(*log, "messages")->array()->back();
    // The last message (i = 59) carries long_text, so its escapes must decode back to the exact
    // bytes.
    EXPECT_EQ(*member(last, "text")->string(), long_text);
}

}  // namespace
}  // namespace tamber::host_json
