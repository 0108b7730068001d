/*
 * Tests the engine's model: get-or-create entries for people, channels and conversations, renames
 * of channels and nicks under a case mapping, removal of a member everywhere, pruning of people
 * and WHOIS records, member prefix ordering, typing sets and metadata entries. Most tests call
 * Model directly, while the pruning tests drive a harness Transcript so that pruning happens as
 * the engine handles QUIT, PART and KICK lines. Two tests check the code against a plain
 * reference, ReferenceSymbols for prefixes and a full scan of the model for pruning and channel
 * lookup. Both run from fixed seeds, so any failure repeats.
 */
#include "engine/model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "harness.hpp"
#include "protocol/utf8.hpp"

namespace tamber::engine {
namespace {

using protocol::CaseMapping;

// Under this mapping "me[1]" and "ME{1}" name the same nick, as the own-nick rename test shows.
constexpr CaseMapping rfc1459 = CaseMapping::Rfc1459;

// Only the key and the text vary between uses: every message is a privmsg from "alice".
ChatMessage message_at(std::uint64_t time_ms, std::uint64_t seq, std::string text) {
    ChatMessage m;
    m.key = {time_ms, seq};
    m.sender = "alice";
    m.kind = message_kind::privmsg{};
    m.text = std::move(text);
    return m;
}

// The first call's display name sticks. Later calls with another casing return the same record
// without changing its nick or name. Each new log takes model.retention, which is 7 here.
TEST(ModelEntries, GetOrCreateKeepsAnExistingRecordUnchanged) {
    Model model;
    model.retention = 7;
    Person& made = model.person_entry("bob", "Bob");
    EXPECT_EQ(made.nick, "Bob");
    EXPECT_FALSE(made.bot);
    EXPECT_EQ(model.person_entry("bob", "BOB").nick, "Bob");
    EXPECT_EQ(model.people.size(), 1u);

    Channel& channel = model.channel_entry("#chan", "#Chan");
    EXPECT_EQ(channel.name, "#Chan");
    EXPECT_EQ(channel.log.retention, 7u);
    EXPECT_EQ(model.channel_entry("#chan", "#CHAN").name, "#Chan");

    Conversation& conversation = model.conversation_entry("bob", "Bob");
    EXPECT_EQ(conversation.nick, "Bob");
    EXPECT_EQ(conversation.log.retention, 7u);
}

// A retention of 0 in the model is raised to 1 in each new log.
TEST(ModelEntries, ALogNeverTakesARetentionBelowOne) {
    Model model;
    model.retention = 0;
    EXPECT_EQ(model.channel_entry("#a", "#a").log.retention, 1u);
}

// The lookup goes by the old display name under the mapping. The record, with its log and members,
// moves to key "#new" and takes "#new" as its name. The record already under "#new" is dropped,
// which is why its topic is gone.
TEST(RenameChannel, MovesTheRecordOntoTheNewKeyReplacingAnyThere) {
    Model model;
    model.channel_entry("#old", "#Old").log.insert(message_at(1, 0, "kept"));
    model.add_member(model.channel_entry("#old", "#Old"), "alice").prefixes = "@";
    model.channel_entry("#new", "#new").topic = "discarded";
    EXPECT_TRUE(model.rename_channel(rfc1459, "#Old", "#new"));
    ASSERT_EQ(model.channels.size(), 1u);
    const Channel& moved = model.channels.at("#new");
    EXPECT_EQ(moved.name, "#new");
    EXPECT_EQ(moved.log.messages.size(), 1u);
    EXPECT_EQ(moved.members.at("alice").prefixes, "@");
    EXPECT_FALSE(moved.topic);
}

// On a missing source the call returns false and the model still compares equal to the copy, so no
// "#b" entry is made.
TEST(RenameChannel, WithoutTheChannelChangesNothing) {
    Model model;
    model.channel_entry("#a", "#a");
    const Model before = model;
    EXPECT_FALSE(model.rename_channel(rfc1459, "#missing", "#b"));
    EXPECT_EQ(model, before);
}

// "Bob" and "bob" fold to the same key, so every entry stays where it is and only the stored
// display nick changes.
TEST(RenameNick, ACaseChangeKeepsKeysAndTakesTheNewNick) {
    Model model;
    model.add_member(model.channel_entry("#c", "#c"), "bob").prefixes = "+";
    model.conversation_entry("bob", "Bob");
    model.person_entry("bob", "Bob");
    model.rename_nick(rfc1459, "Bob", "bob");
    EXPECT_EQ(model.channels.at("#c").members.at("bob").prefixes, "+");
    EXPECT_EQ(model.conversations.at("bob").nick, "bob");
    EXPECT_EQ(model.people.at("bob").nick, "bob");
}

// The new key is already taken, and the record moved from "old" replaces it. The "@" member beats
// "+", the empty conversation from "old" replaces the one holding a message, and the person keeps
// the account.
TEST(RenameNick, TheMovedMemberWinsOverOneUnderTheNewKey) {
    Model model;
    Channel& channel = model.channel_entry("#c", "#c");
    model.add_member(channel, "old").prefixes = "@";
    model.add_member(channel, "new").prefixes = "+";
    model.conversation_entry("old", "Old");
    model.conversation_entry("new", "New").log.insert(message_at(1, 0, "gone"));
    model.person_entry("old", "Old").account = "acct";
    model.rename_nick(rfc1459, "Old", "New");
    ASSERT_EQ(model.channels.at("#c").members.size(), 1u);
    EXPECT_EQ(model.channels.at("#c").members.at("new").prefixes, "@");
    ASSERT_EQ(model.conversations.size(), 1u);
    EXPECT_EQ(model.conversations.at("new").nick, "New");
    EXPECT_TRUE(model.conversations.at("new").log.messages.empty());
    EXPECT_EQ(model.people.at("new").account, "acct");
    EXPECT_FALSE(model.people.contains("old"));
}

// The own nick is matched under the mapping, so "ME{1}" renames "me[1]". A rename of any other
// nick leaves it alone.
TEST(RenameNick, RenamesTheOwnNickUnderTheCaseMapping) {
    Model model;
    model.me.nick = "me[1]";
    model.rename_nick(rfc1459, "ME{1}", "ME");
    EXPECT_EQ(model.me.nick, "ME");
    model.rename_nick(rfc1459, "someone", "else");
    EXPECT_EQ(model.me.nick, "ME");
}

// Channels are keyed by folded name, and the result follows map key order: "#a" comes before "#b"
// though "#b" was added first. A nick in no channel gives an empty list.
TEST(RemoveMemberEverywhere, ListsTheChannelsLeftInKeyOrder) {
    Model model;
    model.add_member(model.channel_entry("#b", "#B"), "x");
    model.add_member(model.channel_entry("#a", "#A"), "x");
    model.add_member(model.channel_entry("#c", "#C"), "y");
    EXPECT_EQ(model.remove_member_everywhere("nobody"), std::vector<std::string>{});
    const auto left = model.remove_member_everywhere("x");
    EXPECT_EQ(left, (std::vector<std::string>{"#a", "#b"}));
    EXPECT_TRUE(model.channels.at("#a").members.empty());
    EXPECT_EQ(model.channels.at("#c").members.size(), 1u);

    // channels_with_member turns keys into change events carrying display names. "#a" and "#b" are
    // reported though "x" has left them, while "#gone", with no channel, is skipped.
    std::vector<std::string> keys = left;
    keys.push_back("#gone");
    EXPECT_EQ(channels_with_member(keys, model),
              (std::vector<ModelChange>{change::channel_members_changed{"#A"},
                                        change::channel_members_changed{"#B"}}));
}

// People stay when referenced by a channel member, a conversation, or the own nick folded ("Me" to
// "me"). WHOIS records stay only for members and conversations, so "me" keeps its person but loses
// its WHOIS record.
TEST(PrunePeople, KeepsMembersConversationsAndTheOwnPerson) {
    Model model;
    model.me.nick = "Me";
    model.add_member(model.channel_entry("#c", "#c"), "member");
    model.conversation_entry("talker", "talker");
    for (const char* nick : {"member", "talker", "me", "stranger"}) model.person_entry(nick, nick);
    for (const char* nick : {"member", "me", "stranger"}) model.whois_entry(nick, nick);
    model.prune_people(rfc1459);
    EXPECT_EQ(model.people.size(), 3u);
    EXPECT_TRUE(model.people.contains("me"));
    EXPECT_FALSE(model.people.contains("stranger"));
    EXPECT_EQ(model.whois.size(), 1u);
    EXPECT_TRUE(model.whois.contains("member"));
}

// Listed symbols go by their place in the list. Unlisted ones sort after all listed ones in the
// order they arrived: "!+~" plus "@" gives "@+!~". Adding a symbol already present changes
// nothing.
TEST(MemberPrefixes, AddKeepsPrefixRankOrderAndRemoveTakesEveryCopy) {
    const std::vector<char32_t> symbols{U'@', U'+'};
    struct Case {
        std::string before;
        char32_t added;
        std::string after;
    };
    for (const Case& c : {Case{"@", U'+', "@+"}, Case{"+", U'@', "@+"}, Case{"@", U'@', "@"},
                          Case{"@+", U'!', "@+!"}, Case{"@!", U'+', "@+!"}, Case{"", U'~', "~"},
                          Case{"!+~", U'@', "@+!~"}}) {
        Member member{c.before};
        member.add_prefix(c.added, symbols);
        EXPECT_EQ(member.prefixes, c.after) << c.before;
    }
    // A symbol beyond ASCII, ranked by the list it is given.
    Member wide{"@"};
    wide.add_prefix(U'\u2605', std::vector<char32_t>{U'\u2605', U'@'});
    EXPECT_EQ(wide.prefixes, "\u2605@");

    // With "@" held twice, one removal takes both copies, and a second removal finds nothing to
    // change.
    Member twice{"@@+"};
    twice.remove_prefix(U'@');
    EXPECT_EQ(twice.prefixes, "+");
    twice.remove_prefix(U'@');
    EXPECT_EQ(twice.prefixes, "+");
    // A removal keeps the order it finds, even one that is not by rank.
    Member unsorted{"+!@"};
    unsorted.remove_prefix(U'!');
    EXPECT_EQ(unsorted.prefixes, "+@");
}

// The rule as it reads, on a plain list of symbols: append and sort stably by rank, or take
// every occurrence out.
struct ReferenceSymbols {
    // The symbols are held as code points, so search, sort and erase work per symbol rather than
    // per UTF-8 byte. text() encodes them only for comparison.
    std::vector<char32_t> symbols;

    // A symbol not in ranked gets rank ranked.size(), after every listed one. A symbol listed
    // twice takes its first place. For example, ranked {@,+} and "+!" plus "@" gives "+!@", ranks
    // 1,2,0, sorted "@+!".
    void add(char32_t symbol, const std::vector<char32_t>& ranked) {
        if (std::ranges::find(symbols, symbol) != symbols.end()) return;
        symbols.push_back(symbol);
        const auto rank = [&](char32_t c) {
            return static_cast<std::size_t>(std::ranges::find(ranked, c) - ranked.begin());
        };
        std::ranges::stable_sort(symbols, {}, rank);
    }
    void remove(char32_t symbol) { std::erase(symbols, symbol); }
    std::string text() const {
        std::string out;
        for (const char32_t c : symbols) protocol::append_utf8(out, c);
        return out;
    }
};

// Random runs of additions, removals, PREFIX changes, copies and reads, on texts short and
// long enough to keep their index: every text equals what the rule gives, one change at a
// time.
TEST(MemberPrefixes, LongAndShortTextsFollowTheRuleThroughEveryChange) {
    // Besides ASCII prefixes and letters, the alphabet holds symbols of two, three and four UTF-8
    // bytes, so the texts mix byte widths.
    const std::u32string alphabet = U"@+%&~!abcdefghij\u2605\u00e9\U0001F600";
    // The fixed seed makes every run the same, so a failing run and step can be replayed.
    std::mt19937 random(7);
    const auto pick = [&] { return alphabet[random() % alphabet.size()]; };
    for (int run = 0; run < 60; ++run) {
        std::vector<char32_t> ranked;  // the PREFIX symbols, highest first; empty: one rank
        protocol::SymbolRanks ranks;
        // A quarter of the time the list stays empty and a default SymbolRanks is used. The
        // reference then gives every symbol one rank, so its stable sort keeps arrival order.
        // Otherwise up to alphabet.size() - 1 symbols are drawn, with duplicates possible.
        const auto new_ranks = [&] {
            ranked.clear();
            if (random() % 4 != 0) {
                for (std::size_t n = random() % alphabet.size(); n > 0; --n)
                    ranked.push_back(pick());
            }
            ranks = ranked.empty() ? protocol::SymbolRanks() : protocol::SymbolRanks(ranked);
        };
        new_ranks();
        ReferenceSymbols reference;
        // The start text holds up to 23 random symbols, duplicates included and in no rank order,
        // so later adds must cope with unsorted text.
        for (std::size_t n = random() % 24; n > 0; --n) reference.symbols.push_back(pick());
        Member member{reference.text()};
        for (int step = 0; step < 200; ++step) {
            const char32_t symbol = pick();
            // Of eight outcomes, one changes the ranking mid-run without resorting the current
            // text, one copies the member, one removes, and five add.
            switch (random() % 8) {
                case 0:
                    new_ranks();
                    break;
                case 1:
                    member = Member(member);
                    break;
                case 2:
                    reference.remove(symbol), member.remove_prefix(symbol);
                    break;
                default:
                    reference.add(symbol, ranked), member.add_prefix(symbol, ranks);
                    break;
            }
            // The texts are compared after roughly a third of the steps and always at the end of
            // each run.
            if (random() % 3 == 0) {
                ASSERT_EQ(member.prefixes, reference.text()) << "run " << run << " step " << step;
            }
        }
        ASSERT_EQ(member.prefixes, reference.text()) << "run " << run;
    }
    // The named form with the list of PREFIX symbols gives the same.
    Member listed{"+!"};
    listed.add_prefix(U'@', std::vector<char32_t>{U'@', U'+'});
    EXPECT_EQ(listed.prefixes, "@+!");
}

// The return is true only when the set changes. Adding a nick twice and removing one never added
// both return false. A conversation key works like a channel key. An unknown target returns false
// and creates no channel.
TEST(SetTyping, ReportsWhetherTheSetChanged) {
    Model model;
    model.channel_entry("#c", "#c");
    model.conversation_entry("bob", "bob");
    EXPECT_TRUE(model.set_typing("#c", "alice", true));
    EXPECT_FALSE(model.set_typing("#c", "alice", true));
    EXPECT_FALSE(model.set_typing("#c", "carol", false));
    EXPECT_TRUE(model.set_typing("#c", "alice", false));
    EXPECT_TRUE(model.set_typing("bob", "bob", true));
    EXPECT_EQ(model.conversations.at("bob").typing, std::set<std::string>{"bob"});
    EXPECT_FALSE(model.set_typing("#nowhere", "alice", true));
    EXPECT_FALSE(model.channels.contains("#nowhere"));
}

// The value comes first and the key second. A value sets or replaces, nullopt erases, and erasing
// a key that isn't there is a no-op.
TEST(SetMetadataEntry, SetsReplacesAndRemoves) {
    std::map<std::string, std::string> map;
    set_metadata_entry("one", "k", map);
    set_metadata_entry("two", "k", map);
    EXPECT_EQ(map.at("k"), "two");
    set_metadata_entry(std::nullopt, "absent", map);
    EXPECT_EQ(map.size(), 1u);
    set_metadata_entry(std::nullopt, "k", map);
    EXPECT_TRUE(map.empty());
}

TEST(PrunePeople, ForgetsPeopleLeftUnreferencedSinceTheLastPruning) {
    testing::Transcript t;
    Model& model = t.engine.model;
    t.connect();
    t.server({":srv 001 me :hi", ":me!u@h JOIN #a", ":me!u@h JOIN #b", ":srv 353 me = #a :al bo",
              ":srv 353 me = #b :cy", ":srv 311 me al u h * :Al"});
    // Our own PART takes its members without a pruning; so does the transport going down.
    t.server(":me!u@h PART #a");
    // "al" and "bo" left with #a's members but stay as people until a line that prunes. Here that
    // is a QUIT from "x", who is in no channel.
    EXPECT_TRUE(model.people.contains("al"));
    t.server(":x!u@h QUIT :bye");
    EXPECT_FALSE(model.people.contains("al"));
    EXPECT_FALSE(model.people.contains("bo"));
    EXPECT_FALSE(model.whois.contains("al"));
    // "cy" is still a member of #b, so it survives the pruning.
    EXPECT_TRUE(model.people.contains("cy"));

    // The own person stays only while the nick is ours.
    t.server({":srv METADATA me k * :v", ":me!u@h NICK mine", ":x!u@h QUIT :bye"});
    // The METADATA line made a person "me". After the NICK to "mine", the next pruning no longer
    // counts "me" as the own nick and drops it.
    EXPECT_FALSE(model.people.contains("me"));
    t.server({":srv METADATA mine k * :v", ":x!u@h QUIT :bye"});
    EXPECT_TRUE(model.people.contains("mine"));

    // The disconnect drops #b's members, yet "cy" stays a person until the QUIT after the new
    // welcome prunes it. The NAMES reply makes "dee" a member, so "dee" is kept.
    t.engine.handle_disconnected();
    t.engine.handle_connected();
    t.server({":srv 001 mine :hi", ":srv 353 mine = #b :dee", ":x!u@h QUIT :bye"});
    EXPECT_FALSE(model.people.contains("cy"));
    EXPECT_TRUE(model.people.contains("dee"));
}

// Random transcripts over a few nicks and channels: after every line that prunes, exactly
// the people and WHOIS records that a full look at the model keeps are left, unchanged.
class RandomTranscript {
  public:
    // Connects and takes the welcome as "me" so that every later line is handled on a registered
    // link.
    explicit RandomTranscript(unsigned seed) : random_(seed) {
        t_.connect();
        t_.server(":srv 001 me :hi");
    }

    // Plays one random line; true when it was one that prunes.
    bool step() {
        // Nicks, the own nick and the channel are drawn before the switch, so every case uses the
        // current own nick.
        const std::string nick = pick(nicks_);
        const std::string other = pick(nicks_);
        const std::string channel = pick(channels_);
        const std::string own = t_.engine.model.me.nick;
        // is_own uses the live case mapping, which case 17 can switch between ascii and rfc1459.
        const bool is_own = t_.engine.isupport.casemapping.equals(nick, own);
        // The flag returned is what the test holds pruning to. Every QUIT, and a PART or KICK of a
        // nick that isn't ours, count as pruning. The own PART or KICK and all other lines do not.
        switch (random_() % 19) {
            case 0:
                return play(":" + own + "!u@h JOIN " + channel), false;
            case 1:
                return play(":" + own + "!u@h PART " + channel), false;
            case 2:
                return play(":op!u@h KICK " + channel + " " + own), false;
            case 3:
                return play(":" + nick + "!u@h JOIN " + channel + " acct"), false;
            case 4:
                return play(":" + nick + "!u@h PART " + channel), !is_own;
            case 5:
                return play(":op!u@h KICK " + channel + " " + nick), !is_own;
            case 6:
                return play(":" + nick + "!u@h QUIT :gone"), true;
            case 7:
                return play(":" + nick + "!u@h NICK " + other), false;
            case 8:
                return play(":srv 353 " + own + " = " + channel + " :@" + nick + " +" + other),
                       false;
            case 9:
                return play(":srv 352 " + own + " " + (random_() % 2 ? channel : "*") +
                            " u h srv " + nick + " H@ :0 Real"),
                       false;
            case 10:
                return play(":" + nick + "!u@h ACCOUNT acct"), false;
            case 11:
                return play(":" + nick + "!u@h AWAY :out"), false;
            case 12:
                return play(":srv METADATA " + nick + " avatar * :url"), false;
            case 13:
                return play(":" + nick + "!u@h PRIVMSG " + own + " :hello"), false;
            case 14:
                play(":srv 311 " + own + " " + nick + " u h * :Real");
                if (random_() % 2) play(":srv 318 " + own + " " + nick + " :End");
                return false;
            case 15:
                return play(":srv RENAME " + channel + " " + pick(channels_) + " :why"), false;
            case 16:
                // A reconnect drops members, and the welcome after it rejoins.
                t_.engine.handle_disconnected();
                t_.engine.handle_connected();
                return play(":srv 001 " + own + " :hi"), false;
            case 17:
                return play(std::string(":srv 005 me CASEMAPPING=") +
                            (random_() % 2 ? "ascii" : "rfc1459") + " :are supported"),
                       false;
            default:
                // The own nick is renamed to a random pick, which may collide with another nick
                // present.
                return play(":" + own + "!u@h NICK " + nick), false;
        }
    }

    Model& model() { return t_.engine.model; }
    CaseMapping mapping() const { return t_.engine.isupport.casemapping; }

  private:
    // Sends the line and then discards what the engine sent and reported, so neither piles up. The
    // true it returns is thrown away by the comma expressions in step.
    bool play(const std::string& line) {
        t_.server(line);
        t_.discard();
        return true;
    }
    template <std::size_t N>
    std::string pick(const char* const (&names)[N]) {
        return names[random_() % N];
    }

    // The picks hold nicks equal only by case ("me"/"Me", "al"/"AL") and equal only under rfc1459
    // ("e[1]"/"E{1}"), plus channels "#B"/"#b". Renames and mapping changes therefore move records
    // onto keys that are already taken.
    static constexpr const char* nicks_[] = {"me", "Me", "al", "AL", "bo", "cy", "e[1]", "E{1}"};
    static constexpr const char* channels_[] = {"#a", "#B", "#b", "#c"};
    testing::Transcript t_;
    std::mt19937 random_;
};

// Keys are compared as stored, already folded. A key is held by a conversation with that key or by
// membership in any channel.
bool held_by_channel_or_conversation(const Model& model, const std::string& key) {
    if (model.conversations.contains(key)) return true;
    for (const auto& [name, channel] : model.channels) {
        if (channel.members.contains(key)) return true;
    }
    return false;
}

// Finding the channels of a nick, and removing it everywhere as QUIT does, must reach exactly
// the channels that a full look finds holding it, in key order, whatever renames and moves came
// before.
void expect_removal_everywhere_finds_every_channel(const Model& model, const std::string& where) {
    // The channels map is walked in key order, so each nick's list comes out in key order, the
    // order both calls must return.
    std::map<std::string, std::vector<std::string>> holding;
    for (const auto& [key, channel] : model.channels) {
        for (const auto& [nick, member] : channel.members) holding[nick].push_back(key);
    }
    for (const auto& [nick, keys] : holding) {
        ASSERT_EQ(model.channels_holding(nick), keys) << where << " nick " << nick;
        // Removal runs on a copy so that the next nick still sees the unchanged model.
        Model copy = model;
        ASSERT_EQ(copy.remove_member_everywhere(nick), keys) << where << " nick " << nick;
        for (const auto& [key, channel] : copy.channels)
            ASSERT_FALSE(channel.members.contains(nick)) << where << " nick " << nick;
        // The copy refers to its own channels: the original still holds the nick.
        ASSERT_EQ(model.channels_holding(nick), keys) << where << " nick " << nick;
        ASSERT_TRUE(model.channels.at(keys.front()).members.contains(nick)) << where;
    }
}

// For 40 seeds of 300 lines, the model is copied before each line. After any line that prunes,
// each person and WHOIS record must be its copy from before, kept only if still held, and for
// people also if it is the own nick.
TEST(PrunePeople, RandomTranscriptsKeepWhatAFullLookKeeps) {
    std::size_t pruned = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        RandomTranscript transcript(seed);
        for (int line = 0; line < 300; ++line) {
            const Model before = transcript.model();
            const bool prunes = transcript.step();
            const Model& after = transcript.model();
            // Channel lookup is checked after every line, pruning or not, since renames and moves
            // come from many kinds of line.
            expect_removal_everywhere_finds_every_channel(
                after, "seed " + std::to_string(seed) + " line " + std::to_string(line));
            if (!prunes) continue;
            // The own nick is folded with the mapping in force after the line, since that line may
            // have changed the mapping or the nick.
            const std::string own = transcript.mapping().fold(after.me.nick);
            std::map<std::string, Person> people;
            for (const auto& [key, person] : before.people) {
                if (key == own || held_by_channel_or_conversation(after, key))
                    people.emplace(key, person);
            }
            std::map<std::string, WhoisRecord> whois;
            for (const auto& [key, record] : before.whois) {
                if (held_by_channel_or_conversation(after, key)) whois.emplace(key, record);
            }
            ASSERT_EQ(after.people, people) << "seed " << seed << " line " << line;
            ASSERT_EQ(after.whois, whois) << "seed " << seed << " line " << line;
            pruned += before.people.size() - people.size();
        }
    }
    // Requiring over 100 drops overall shows the random runs really prune, rather than passing
    // because nothing was ever removed.
    EXPECT_GT(pruned, 100u);
}

}  // namespace
}  // namespace tamber::engine
