/*
 * Exercises the IRC line codec. IrcMessage::parse and parse_into read a line into tags, an
 * optional Source, a command and parameters, and fmt appends the wire form to a string. The
 * helpers build expected messages field by field, so each case states the whole result. One table
 * of well-formed lines drives both fresh parsing and parsing into a reused message. Later tests
 * check Source splitting, the fmt round trip on fixed and random messages, tag lookup and
 * replacement, case-insensitive command matching, the convenience constructors and parse_ctcp.
 */
#include "protocol/message.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tamber::protocol {

namespace {

// Starts from an empty string because fmt appends rather than replacing, as the "prefix:" check
// further down shows.
std::string wire(const IrcMessage& message) {
    std::string out;
    message.fmt(out);
    return out;
}

}  // namespace

// Failures show messages in their wire form.
void PrintTo(const IrcMessage& message, std::ostream* os) {
    *os << '"' << wire(message) << '"';
}

namespace {

Source source(std::string name, std::optional<std::string> user, std::optional<std::string> host) {
    return Source{std::move(name), std::move(user), std::move(host)};
}

// Arguments follow the aggregate order of IrcMessage: tags, source, command, parameters.
IrcMessage message(std::vector<Tag> tags, std::optional<Source> src, std::string command,
                   std::vector<std::string> params) {
    return IrcMessage{std::move(tags), std::move(src), std::move(command), std::move(params)};
}

// A tag with no value at all, which compares unequal to a tag whose value is the empty string; the
// parser turns "k=" into this form.
Tag valueless(std::string key) {
    return Tag{std::move(key), std::nullopt};
}

struct ParseCase {
    std::string_view line;
    IrcMessage expected;
};

std::vector<ParseCase> well_formed_cases() {
    return {
        {"PING :srv1\r\n", message({}, {}, "PING", {"srv1"})},
        {"PING :a b  c", message({}, {}, "PING", {"a b  c"})},
        {"PING", message({}, {}, "PING", {})},
        {"privmsg #c hi\n\r\n", message({}, {}, "privmsg", {"#c", "hi"})},
        {": NOTICE x", message({}, source("", {}, {}), "NOTICE", {"x"})},
        {"@ PING", message({}, {}, "PING", {})},
        {"@;; PING", message({}, {}, "PING", {})},
        {"@  :n!u@h  PRIVMSG  #c  :hi",
         message({}, source("n", "u", "h"), "PRIVMSG", {"#c", "hi"})},
        {"CMD a  b ", message({}, {}, "CMD", {"a", "b"})},
        {"CMD :", message({}, {}, "CMD", {""})},
        {"CMD a :", message({}, {}, "CMD", {"a", ""})},
        {"CMD a :b :c  d ", message({}, {}, "CMD", {"a", "b :c  d "})},
        {"CMD a:b", message({}, {}, "CMD", {"a:b"})},
        {"A\tB c\td", message({}, {}, "A\tB", {"c\td"})},
        {"@a=1;b;c= :srv 001 me :Welcome",
         message({Tag::new_("a", "1"), valueless("b"), valueless("c")}, source("srv", {}, {}),
                 "001", {"me", "Welcome"})},
        {"@k=a\\:b\\sc\\\\d;q=\\q;e=ab\\;m=a=b;=v X",
         message({Tag::new_("k", "a;b c\\d"), Tag::new_("q", "q"), Tag::new_("e", "ab"),
                  Tag::new_("m", "a=b"), Tag::new_("", "v")},
                 {}, "X", {})},
        {"@k=\\r\\n X", message({Tag::new_("k", "\r\n")}, {}, "X", {})},
        {"@+draft/reply=1;a=1;a=2 TAGMSG #c",
         message({Tag::new_("+draft/reply", "1"), Tag::new_("a", "1"), Tag::new_("a", "2")}, {},
                 "TAGMSG", {"#c"})},
        {"@x :n X", message({valueless("x")}, source("n", {}, {}), "X", {})},
    };
}

// ASSERT stops at the first unparsed line so *parsed is never read from an empty optional; the
// line is streamed to name the failing case.
TEST(IrcMessageParse, ReadsWellFormedLines) {
    for (const auto& [line, expected] : well_formed_cases()) {
        const auto parsed = IrcMessage::parse(line);
        ASSERT_TRUE(parsed.has_value()) << line;
        EXPECT_EQ(*parsed, expected) << line;
    }
}

// Each line lacks a command: it holds nothing, only line endings or a leading space, or it has
// tags and/or a source followed by at most spaces.
TEST(IrcMessageParse, RefusesMalformedLines) {
    for (const std::string_view line : {"", "\r\n", "\n\r\n\r", " PING", "@a=b", ":nick",
                                        "@a=b :nick", "@a ", "@a   ", ": ", ":n   ", "@a :n "}) {
        EXPECT_FALSE(IrcMessage::parse(line).has_value()) << '"' << line << '"';
    }
}

// One message parsed into over and over keeps nothing of the line before: more or fewer
// tags, parameters and source parts, values that come and go.
TEST(IrcMessageParse, ParseIntoAReusedMessageEqualsAFreshParse) {
    // Two passes, the second in reverse, so each case is parsed over a different predecessor, for
    // example a message with four parameters overwritten by one with none.
    auto cases = well_formed_cases();
    for (int pass = 0; pass < 2; ++pass) {
        // Declared inside the pass so each pass begins from a default message.
        IrcMessage reused;
        for (const auto& [line, expected] : cases) {
            ASSERT_TRUE(IrcMessage::parse_into(line, reused)) << line;
            EXPECT_EQ(reused, expected) << line;
            const IrcMessage before = reused;
            // This line is in the malformed list; the check after it demands that a refusal leaves
            // every field exactly as it was.
            EXPECT_FALSE(IrcMessage::parse_into("@a=b :nick", reused));
            EXPECT_EQ(reused, before) << "a refused line changed the message";
        }
        std::ranges::reverse(cases);
    }
}

// The first '!' ends the name and the first '@' after it ends the user; with no '!', the first '@'
// ends the name. So "a@b!c" keeps '@' in the name, and "n!u@h@x" keeps the second '@' in the host.
TEST(SourceParse, SplitsNameUserAndHost) {
    const std::vector<std::pair<std::string_view, Source>> cases = {
        {"n!u@h", source("n", "u", "h")},
        {"n!u", source("n", "u", {})},
        {"n@h", source("n", {}, "h")},
        {"n!@", source("n", "", "")},
        {"n!u@h@x", source("n", "u", "h@x")},
        {"a@b!c", source("a@b", "c", {})},
        {"irc.example", source("irc.example", {}, {})},
        {"", source("", {}, {})},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Source::parse(text), expected) << text;
        std::string out;
        // Each expected Source is also formatted and must reproduce its text byte for byte, so
        // parse and fmt are inverses on these inputs.
        expected.fmt(out);
        EXPECT_EQ(out, text);
    }
}

// Only the last parameter gets a ':' prefix, and only when it is empty, contains a space or starts
// with ':'. Middle parameters are written as they are, so new_3 with "a b" and "" gives "X a b
// c".
TEST(IrcMessageFmt, WritesTheWireForm) {
    EXPECT_EQ(wire(IrcMessage::new_2("PRIVMSG", "#c", "hello world")), "PRIVMSG #c :hello world");
    EXPECT_EQ(wire(IrcMessage::new_2("PRIVMSG", "#c", ":)")), "PRIVMSG #c ::)");
    EXPECT_EQ(wire(IrcMessage::new_2("PRIVMSG", "#c", "")), "PRIVMSG #c :");
    EXPECT_EQ(wire(IrcMessage::new_2("PRIVMSG", "#c", "hi")), "PRIVMSG #c hi");
    EXPECT_EQ(wire(IrcMessage::new_3("X", "a b", "", "c")), "X a b  c");
    EXPECT_EQ(wire(IrcMessage::new_bare("AWAY")), "AWAY");

    IrcMessage full =
        message({Tag::new_("k", "a;b c\\"), Tag{"e", ""}, valueless("v"), Tag::new_("t", "\r\n\t")},
                source("n", "u", "h"), "PRIVMSG", {"#c", "x y"});
    // Tag values are escaped as follows: ';' as \:, space as \s, backslash as \\, CR as \r and LF
    // as \n, while the tab is written raw. An empty value keeps "e=", and a valueless tag is
    // written as its key alone.
    EXPECT_EQ(wire(full), "@k=a\\:b\\sc\\\\;e=;v;t=\\r\\n\t :n!u@h PRIVMSG #c :x y");

    // An empty value is written "k=" and reads back valueless.
    const auto reread = IrcMessage::parse(wire(full));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->tags[1], valueless("e"));
    // After rereading, the empty value of "e" has become valueless, so the expected message is
    // adjusted before the rest is compared.
    full.tags[1] = valueless("e");
    EXPECT_EQ(*reread, full);

    std::string appended = "prefix:";
    IrcMessage::new_1("PING", "x").fmt(appended);
    EXPECT_EQ(appended, "prefix:PING x");
}

// fmt normalises rather than echoes. Spaces collapse to one, "k=" shrinks to "k", empty tag
// entries vanish, and a needless ':' on the trailing parameter is dropped, while "::b" keeps both
// colons. The second check requires the normalised text to parse to the same message.
TEST(IrcMessageFmt, RoundTripsToAnEquivalentLine) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"CMD  a   :b", "CMD a b"},
        {"@k= CMD", "@k CMD"},
        {"@a=1;;b=x\\sy :n!u@h CMD p :q r", "@a=1;b=x\\sy :n!u@h CMD p :q r"},
        {"CMD :a", "CMD a"},
        {"CMD a ::b", "CMD a ::b"},
    };
    for (const auto& [line, written] : cases) {
        const auto parsed = IrcMessage::parse(line);
        ASSERT_TRUE(parsed) << line;
        EXPECT_EQ(wire(*parsed), written);
        EXPECT_EQ(IrcMessage::parse(written), parsed) << line;
    }
}

// Messages built at random from texts that the wire form can carry (middle parameters
// non-empty, without spaces and not beginning with ':'; no CR or LF outside tag values;
// present tag values non-empty) are read back exactly as written.
TEST(IrcMessageFmt, RandomMessagesSurviveTheRoundTrip) {
    // A fixed seed keeps the 3000 rounds identical on every run, so a failure can be reproduced.
    std::mt19937 rng(20240102);
    // Builds a string whose length is drawn from min..max inclusive, with each character drawn
    // from alphabet.
    const auto pick = [&](std::string_view alphabet, std::size_t min, std::size_t max) {
        std::string text(std::uniform_int_distribution<std::size_t>(min, max)(rng), ' ');
        for (char& c : text) {
            c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
        }
        return text;
    };
    const auto chance = [&] { return std::uniform_int_distribution<int>(0, 1)(rng) == 1; };
    // The explicit length of 16 keeps the embedded NUL and the bytes after it in the alphabet; a
    // view built from the literal alone would stop at the NUL.
    const std::string_view value_chars("ab;= \\\r\n\t\0:@!\xc3\xa9", 16);
    for (int round = 0; round < 3000; ++round) {
        IrcMessage original;
        // Draws one digit and uses it as the count, so 0 to 4 tags; the parameter loop below does
        // the same.
        for (std::size_t n = pick("01234", 1, 1)[0] - '0'; n > 0; --n) {
            Tag tag{pick("abc+/.-", 1, 6), std::nullopt};
            // Values are at least one character long because an empty value would read back
            // valueless.
            if (chance()) tag.value = pick(value_chars, 1, 8);
            original.tags.push_back(std::move(tag));
        }
        if (chance()) {
            Source& src = original.source.emplace();
            src.name = pick("nk.", 0, 4);
            if (chance()) src.user = pick("u~!:", 0, 4);
            // Without a user, a '!' in the host would be read as the start of a user, so '!' joins
            // the alphabet only when a user is present.
            if (chance()) src.host = pick(src.user ? "h.@!:" : "h.@:", 0, 4);
        }
        original.command = pick("PRIVMSG0123", 1, 6);
        for (std::size_t n = pick("01234", 1, 1)[0] - '0'; n > 0; --n) {
            // The leading "p" keeps each middle parameter non-empty and not starting with ':', and
            // its alphabet has no space.
            original.params.push_back("p" + pick("x:@;", 0, 3));
        }
        // The trailing parameter may be empty or hold ':', spaces and tabs, so fmt must decide
        // when it needs the ':' prefix.
        if (chance()) original.params.push_back(pick(":ab \t", 0, 6));

        const std::string line = wire(original);
        const auto reread = IrcMessage::parse(line);
        ASSERT_TRUE(reread) << line;
        EXPECT_EQ(*reread, original) << line;
    }
}

// tag() returns the value of the last tag whose key matches exactly, case included. If that last
// tag is valueless, the result is nullopt even when an earlier duplicate had a value.
TEST(IrcMessageTags, LookupTakesTheLastTagWithTheKey) {
    const auto two = IrcMessage::parse("@a=1;a=2;b=3 X");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->tag("a"), "2");
    EXPECT_EQ(two->tag("b"), "3");
    EXPECT_EQ(two->tag("c"), std::nullopt);
    EXPECT_EQ(two->tag("A"), std::nullopt);

    const auto last_valueless = IrcMessage::parse("@a=1;a X");
    ASSERT_TRUE(last_valueless);
    EXPECT_EQ(last_valueless->tag("a"), std::nullopt);
}

// set_tag overwrites only the first tag with the key, in its position, and leaves later duplicates
// alone. A message without tags gets the tag appended and an '@' section in its wire form.
TEST(IrcMessageTags, SetTagReplacesTheFirstMatchOrAppends) {
    auto msg = IrcMessage::parse("@a=1;b=2;a=3 X");
    ASSERT_TRUE(msg);
    msg->set_tag(Tag::new_("a", "9"));
    EXPECT_EQ(wire(*msg), "@a=9;b=2;a=3 X");
    msg->set_tag(valueless("b"));
    EXPECT_EQ(wire(*msg), "@a=9;b;a=3 X");

    IrcMessage bare = IrcMessage::new_str("PRIVMSG", "#c");
    bare.set_tag(Tag::new_("label", "L1"));
    EXPECT_EQ(wire(bare), "@label=L1 PRIVMSG #c");
}

// Only ASCII letters fold and lengths must match; '[' and '{' are not treated as the same
// character.
TEST(IrcMessage, CommandIsFoldsOnlyAsciiLetters) {
    const IrcMessage msg = IrcMessage::new_bare("PRIVMSG");
    EXPECT_TRUE(msg.command_is("privmsg"));
    EXPECT_TRUE(msg.command_is("PrivMsg"));
    EXPECT_FALSE(msg.command_is("PRIVMSGX"));
    EXPECT_FALSE(msg.command_is("PRIVMS"));
    EXPECT_FALSE(IrcMessage::new_bare("A[").command_is("a{"));
}

TEST(IrcMessage, ConstructorsCopyTheCommandAndTakeTheParameters) {
    EXPECT_EQ(IrcMessage::new_4("USER", "u", "0", "*", "Real Name"),
              message({}, {}, "USER", {"u", "0", "*", "Real Name"}));
    EXPECT_EQ(IrcMessage::new_vec("JOIN", {"#a,#b", "k1,k2"}),
              message({}, {}, "JOIN", {"#a,#b", "k1,k2"}));
    EXPECT_EQ(IrcMessage::new_str("NICK", "me"), message({}, {}, "NICK", {"me"}));
}

// A leading 0x01 is required, and one trailing 0x01 is stripped if present, so a second one stays
// in the argument. The command ends at the first space, and the argument keeps all further spaces.
TEST(ParseCtcp, SplitsCommandAndArgument) {
    using Pair = std::pair<std::string_view, std::string_view>;
    // '^' stands for the byte 0x01.
    const std::vector<std::pair<std::string, std::optional<Pair>>> cases = {
        {"^ACTION waves^", Pair("ACTION", "waves")},
        {"^VERSION^", Pair("VERSION", "")},
        {"^ACTION waves", Pair("ACTION", "waves")},
        {"^ACTION  big  wave^", Pair("ACTION", " big  wave")},
        {"^PING 1^^", Pair("PING", "1\x01")},
        {"^", Pair("", "")},
        {"hello", std::nullopt},
        {"", std::nullopt},
    };
    // text is taken by copy, so the replacement edits the copy rather than the table.
    for (auto [text, expected] : cases) {
        std::replace(text.begin(), text.end(), '^', '\x01');
        EXPECT_EQ(parse_ctcp(text), expected) << text;
    }
}

}  // namespace
}  // namespace tamber::protocol
