/*
 * Parses RPL_ISUPPORT tokens into the token map and the typed fields of Isupport, and keeps lookup
 * tables derived from those fields. apply_token decodes each token form, updates `tokens`, then
 * passes the key and its stored value to apply_value, which resets or reparses the typed field and
 * calls the matching index_ method to rebuild its CharTable. The query methods read only those
 * tables, so a field and its table must change together.
 */
#include "protocol/isupport.hpp"

#include <atomic>
#include <span>
#include <utility>

#include "protocol/utf8.hpp"

namespace tamber::protocol {
namespace {

std::vector<char32_t> chars_of(std::string_view text) {
    std::vector<char32_t> chars;
    chars.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) chars.push_back(next_utf8_char(text, pos));
    return chars;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Any other name, "rfc1459" and unknown ones alike, gives the rfc1459 mapping.
CaseMapping::Value casemapping_named(std::string_view name) {
    if (name == "rfc1459-strict") return CaseMapping::Rfc1459Strict;
    if (name == "ascii") return CaseMapping::Ascii;
    return CaseMapping::Rfc1459;
}

// What a channel mode letter's groups say of its argument, as bits of `mode_kind_`.
constexpr std::uint32_t kArgumentAlways = 1;   // groups A and B
constexpr std::uint32_t kArgumentWhenSet = 2;  // group C

// 1 + the index of each character in `chars`, the first place of a repeated one kept.
void index_ranks(CharTable& table, std::span<const char32_t> chars) {
    // Clearing first drops the ranks of the previous list; insert_first then keeps the earliest
    // place, so "ohv" stores o=1, h=2, v=3.
    table.clear();
    for (std::size_t i = 0; i < chars.size(); ++i)
        table.insert_first(chars[i], static_cast<std::uint32_t>(i + 1));
}

// `flags` for each character of the UTF-8 text.
void index_text(CharTable& table, std::string_view text, std::uint32_t flags) {
    // Flags are ORed, so a letter listed in several groups collects the bits of each.
    for (std::size_t pos = 0; pos < text.size();) table.add_flags(next_utf8_char(text, pos), flags);
}

}  // namespace

std::string unescape_isupport_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    std::size_t pos = 0;
    while (pos < value.size()) {
        const auto escape = value.find("\\x", pos);
        if (escape == std::string_view::npos) {
            out.append(value.substr(pos));
            break;
        }
        out.append(value.substr(pos, escape - pos));
        const std::string_view rest = value.substr(escape + 2);
        // "\x41" reads as code point 0x41 and "\x+7" as 7, each consuming four bytes from the
        // backslash; an escape without its digits, such as "\xz", keeps the "\x" and rescans from
        // the byte after it.
        if (rest.size() >= 2 && hex_digit(rest[0]) >= 0 && hex_digit(rest[1]) >= 0) {
            append_utf8(out, static_cast<char32_t>(hex_digit(rest[0]) * 16 + hex_digit(rest[1])));
            pos = escape + 4;
        } else if (rest.size() >= 2 && rest[0] == '+' && hex_digit(rest[1]) >= 0) {
            append_utf8(out, static_cast<char32_t>(hex_digit(rest[1])));
            pos = escape + 4;
        } else {
            out += "\\x";
            pos = escape + 2;
        }
    }
    return out;
}

std::optional<std::pair<std::vector<char32_t>, std::vector<char32_t>>> parse_prefix(
    std::string_view value) {
    // For "(ov)@+" the modes are o, v and the symbols @, +; "(ov)@" and "()" are refused, and all
    // text after the first ')' counts as symbols.
    if (value.empty() || value.front() != '(') return std::nullopt;
    const auto close = value.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    auto modes = chars_of(value.substr(1, close - 1));
    auto symbols = chars_of(value.substr(close + 1));
    if (modes.empty() || modes.size() != symbols.size()) return std::nullopt;
    return std::pair{std::move(modes), std::move(symbols)};
}

ChanModes parse_chanmodes(std::string_view value) {
    // Groups start empty rather than at their defaults, so "b,k,l" leaves group D empty; a fifth
    // group and later are never read because the loop stops after four fields.
    ChanModes groups{"", "", "", ""};
    std::string* fields[] = {&groups.a, &groups.b, &groups.c, &groups.d};
    std::size_t pos = 0;
    for (std::string* field : fields) {
        const auto comma = value.find(',', pos);
        field->assign(
            value.substr(pos, comma == std::string_view::npos ? value.npos : comma - pos));
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    return groups;
}

// Builds each table from the field defaults, so queries answer as for "(ov)@+", "#&" and the
// default CHANMODES before any token arrives.
Isupport::Isupport() {
    index_prefix();
    index_chanmodes();
    index_chantypes();
    index_statusmsg();
}

void Isupport::index_prefix() {
    index_ranks(mode_rank_, prefix_modes);
    // The same ranks again keep their identity, so that what was ordered by them need not
    // be ordered afresh (a server repeats its PREFIX on every connection).
    if (SymbolRanks ranks(prefix_symbols); !(ranks == symbol_ranks_))
        symbol_ranks_ = std::move(ranks);
}

void Isupport::index_chanmodes() {
    mode_kind_.clear();
    // Group D is not indexed: its letters keep 0 and so take no argument.
    index_text(mode_kind_, chanmodes.a, kArgumentAlways);
    index_text(mode_kind_, chanmodes.b, kArgumentAlways);
    index_text(mode_kind_, chanmodes.c, kArgumentWhenSet);
}

void Isupport::index_chantypes() {
    channel_char_.clear();
    // An empty CHANTYPES falls back to "#&", so removing the token restores the usual channel
    // prefixes.
    index_text(channel_char_, chantypes.empty() ? std::string_view("#&") : chantypes, 1);
}

void Isupport::index_statusmsg() {
    statusmsg_char_.clear();
    index_text(statusmsg_char_, statusmsg, 1);
}

void Isupport::apply_value(std::string_view key, std::optional<std::string_view> value) {
    if (key == "PREFIX") {
        // An absent value ("-PREFIX" or a bare "PREFIX") restores o, v with @, +.
        if (!value) {
            prefix_modes = {U'o', U'v'};
            prefix_symbols = {U'@', U'+'};
        } else if (auto parsed = parse_prefix(*value)) {
            prefix_modes = std::move(parsed->first);
            prefix_symbols = std::move(parsed->second);
        } else {
            // A malformed PREFIX leaves the modes, symbols and their tables as they were.
            return;
        }
        index_prefix();
    } else if (key == "CHANMODES") {
        chanmodes = value ? parse_chanmodes(*value) : ChanModes::default_();
        index_chanmodes();
    } else if (key == "CHANTYPES") {
        chantypes.assign(value.value_or(""));
        index_chantypes();
    } else if (key == "STATUSMSG") {
        statusmsg.assign(value.value_or(""));
        index_statusmsg();
    } else if (key == "CASEMAPPING") {
        casemapping = value ? casemapping_named(*value) : CaseMapping::Rfc1459;
    }
}

std::optional<IsupportChange> Isupport::apply_token(std::string_view token) {
    // "-KEY" erases the key; any "=value" after it is cut off, and the typed field returns to its
    // default.
    if (!token.empty() && token.front() == '-') {
        const std::string_view rest = token.substr(1);
        std::string key(rest.substr(0, rest.find('=')));
        if (const auto it = tokens.find(key); it != tokens.end()) tokens.erase(it);
        apply_value(key, std::nullopt);
        return IsupportChange{std::move(key), std::nullopt};
    }
    const auto eq = token.find('=');
    if (eq == std::string_view::npos) {
        std::string key(token);
        // A bare "KEY" is stored as present without a value, which apply_value handles like a
        // removal.
        tokens.insert_or_assign(key, std::nullopt);
        apply_value(key, std::nullopt);
        return IsupportChange{std::move(key), std::nullopt};
    }
    std::string_view key = token.substr(0, eq);
    std::string value = unescape_isupport_value(token.substr(eq + 1));
    // "KEY+=VALUE": the unescaped VALUE goes after the stored value, which counts as empty when
    // the key is missing or valueless. With 4000 bytes stored, appending 100 gives 4100 > 4096, so
    // the token is refused before anything changes.
    if (!key.empty() && key.back() == '+') {
        key.remove_suffix(1);
        const auto it = tokens.find(key);
        const std::string_view stored =
            it != tokens.end() && it->second ? std::string_view(*it->second) : std::string_view();
        if (stored.size() + value.size() > max_appended_isupport_value) return std::nullopt;
        value.insert(0, stored);
    }
    tokens.insert_or_assign(std::string(key), value);
    apply_value(key, value);
    return IsupportChange{std::string(key), std::move(value)};
}

bool Isupport::is_channel(std::string_view name) const {
    if (name.empty()) return false;
    std::size_t pos = 0;
    // Only the first character decides, read as UTF-8, so "#chan" is a channel under the default
    // CHANTYPES and "nick" is not.
    return channel_char_.find(next_utf8_char(name, pos)) != 0;
}

bool Isupport::is_statusmsg(char32_t c) const {
    return statusmsg_char_.find(c) != 0;
}

std::optional<char32_t> Isupport::prefix_symbol(char32_t mode) const {
    const std::uint32_t rank = mode_rank_.find(mode);
    // Ranks start at 1, so 0 means not a PREFIX mode; the upper bound keeps the index inside
    // prefix_symbols.
    if (rank == 0 || rank > prefix_symbols.size()) return std::nullopt;
    return prefix_symbols[rank - 1];
}

bool Isupport::is_prefix_symbol(char32_t c) const {
    return symbol_ranks_.contains(c);
}

SymbolRanks::SymbolRanks(std::span<const char32_t> symbols) : count_(symbols.size()) {
    // Counted across every table of the process, so that no two share a number even when
    // they belong to different clients or threads.
    static std::atomic<std::uint64_t> made{0};
    // Adding 1 keeps 0 for the default-built table.
    identity_ = made.fetch_add(1, std::memory_order_relaxed) + 1;
    index_ranks(index_, symbols);
}

std::size_t SymbolRanks::rank(char32_t symbol) const {
    const std::uint32_t rank = index_.find(symbol);
    // For symbols "@+": '@' ranks 0, '+' ranks 1, and any other, '%' say, ranks 2.
    return rank == 0 ? count_ : rank - 1;
}

bool Isupport::mode_takes_argument(char32_t mode, bool adding) const {
    // PREFIX modes take an argument in both directions. With the default groups, 'k' takes one
    // either way, 'l' only when adding, and 'i' never, its kind being 0.
    if (mode_rank_.find(mode) != 0) return true;
    const std::uint32_t kind = mode_kind_.find(mode);
    return (kind & kArgumentAlways) != 0 || (adding && (kind & kArgumentWhenSet) != 0);
}

std::optional<std::uint32_t> Isupport::number(std::string_view key) const {
    const auto it = tokens.find(key);
    if (it == tokens.end() || !it->second) return std::nullopt;
    std::string_view text = *it->second;
    // For "+42" the result is 42; "4294967296" is refused at its last digit because the check runs
    // after each digit, which also keeps the 64-bit value from overflowing.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::pair<std::string_view, std::string_view> Isupport::split_member_prefix(
    std::string_view entry) const {
    std::size_t end = 0;
    while (end < entry.size()) {
        std::size_t next = end;
        // `next` advances over one UTF-8 character and `end` moves only past a symbol, so with
        // symbols "@+", "@+nick" splits into "@+" and "nick", and "nick" gives an empty first
        // part.
        if (!is_prefix_symbol(next_utf8_char(entry, next))) break;
        end = next;
    }
    return {entry.substr(0, end), entry.substr(end)};
}

}  // namespace tamber::protocol
