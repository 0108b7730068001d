// NAMES, WHO and WHOIS replies: the member lists of channels, what the model knows of each
// user, and the WHOIS cache of at most 64 records.

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "engine/apply_handlers.hpp"
#include "engine/timers.hpp"
#include "protocol/unicode.hpp"
#include "protocol/utf8.hpp"

namespace tamber::engine {

using protocol::IrcMessage;

namespace {

// An unsigned decimal number: an optional '+', then digits only; absent beyond 64 bits.
std::optional<std::uint64_t> read_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The status symbols among the flags of a WHO row, in their order, repeats included.
std::string status_symbols(const protocol::Isupport& isupport, std::string_view flags) {
    std::string symbols;
    for (std::size_t pos = 0; pos < flags.size();) {
        const char32_t c = protocol::next_utf8_char(flags, pos);
        if (isupport.is_prefix_symbol(c)) protocol::append_utf8(symbols, c);
    }
    return symbols;
}

// What each WHOIS numeric sets in the record; every row sets its fields afresh, so a
// repeated numeric overwrites (or clears) what an earlier one set.
struct WhoisRow {
    std::string_view numeric;
    void (*apply)(WhoisRecord& record, const std::vector<std::string>& params);
};

// An optional copy of params[index].
std::optional<std::string> param_at(const std::vector<std::string>& params, std::size_t index) {
    if (index >= params.size()) return std::nullopt;
    return params[index];
}

void set_actual_host(WhoisRecord& record, const std::vector<std::string>& params) {
    record.actual_host = params.size() >= 4 ? params[2] : params.back();
}

constexpr WhoisRow whois_rows[] = {
    // 311 (RPL_WHOISUSER): user name, host and realname.
    {"311",
     [](WhoisRecord& record, const std::vector<std::string>& params) {
         record.username = param_at(params, 2);
         record.host = param_at(params, 3);
         record.realname = params.back();
     }},
    // 312 (RPL_WHOISSERVER): the server the user is on.
    {"312",
     [](WhoisRecord& record, const std::vector<std::string>& params) {
         record.server = param_at(params, 2);
         record.server_info = params.back();
     }},
    // 313 (RPL_WHOISOPERATOR): the user is an IRC operator.
    {"313", [](WhoisRecord& record,
               const std::vector<std::string>& params) { record.operator_ = params.back(); }},
    // 317 (RPL_WHOISIDLE): seconds idle and the sign-on time in seconds.
    {"317",
     [](WhoisRecord& record, const std::vector<std::string>& params) {
         record.idle_secs = params.size() > 2 ? read_number(params[2]) : std::nullopt;
         const auto signon = params.size() > 3 ? read_number(params[3]) : std::nullopt;
         record.signon_ms =
             signon ? std::optional<std::uint64_t>(saturating_mul(*signon, 1000)) : std::nullopt;
     }},
    // 319 (RPL_WHOISCHANNELS): channels with status symbols. Servers split a long list over
    // several 319 lines, so each adds to the list.
    {"319",
     [](WhoisRecord& record, const std::vector<std::string>& params) {
         if (params.size() < 3) return;
         for (const std::string_view word : protocol::split_white_space(params[2]))
             record.channels.emplace_back(word);
     }},
    // 330 (RPL_WHOISACCOUNT): the account the user is logged in to.
    {"330", [](WhoisRecord& record,
               const std::vector<std::string>& params) { record.account = param_at(params, 2); }},
    // 338 (RPL_WHOISACTUALLY) and 378 (RPL_WHOISHOST): the real host.
    {"338", set_actual_host},
    {"378", set_actual_host},
    // 671 (RPL_WHOISSECURE): the user is connected over TLS.
    {"671", [](WhoisRecord& record, const std::vector<std::string>&) { record.secure = true; }},
};

}  // namespace

// 353 (RPL_NAMREPLY): one batch of a channel's member list with their status symbols, sent
// after joining and on asking for NAMES.
Changes apply_names_reply(InboundContext& context, const IrcMessage& message) {
    if (message.params.size() < 3) return {};
    const std::string& channel_name = message.params[2];
    // Looked up once, at the first member: the channel's name may be as long as the list.
    Channel* channel = nullptr;
    for (const std::string_view word : protocol::split_white_space(message.params.back())) {
        const auto [symbols, rest] = context.isupport.split_member_prefix(word);
        const std::string_view nick = rest.substr(0, rest.find('!'));
        if (nick.empty()) continue;
        if (channel == nullptr) channel = find_channel(context, channel_name);
        if (channel == nullptr) return {};
        std::string key = fold(context, nick);
        context.model.person_entry(key, nick).nick = std::string(nick);
        context.model.add_member(*channel, std::move(key)) = Member{std::string(symbols)};
    }
    return {change::channel_members_changed{channel_name}};
}

// 352 (RPL_WHOREPLY): one user of a WHO reply, the answer to the WHO sent after joining.
Changes apply_who_reply(InboundContext& context, const IrcMessage& message) {
    if (message.params.size() < 7) return {};
    const std::string_view last = message.params.back();
    const std::size_t space = last.find(' ');
    const WhoRow row{
        .channel = message.params[1],
        .nick = message.params[5],
        .user = message.params[2],
        .host = message.params[3],
        .flags = message.params[6],
        .realname = space == std::string_view::npos
                        ? std::nullopt
                        : std::optional<std::string_view>(last.substr(space + 1)),
        .account = std::nullopt,
    };
    return apply_who_row(context, row);
}

// 354 (RPL_WHOSPCRPL): one user of a WHOX reply; only the engine's own query type 332,
// with the fields channel, user, host, nick, flags, account and realname, is read.
Changes apply_whox_reply(InboundContext& context, const IrcMessage& message) {
    const auto& params = message.params;
    if (params.size() < 8 || params[1] != "332") return {};
    const bool logged_out = params[7] == "*" || params[7] == "0";
    const WhoRow row{
        .channel = params[2],
        .nick = params[5],
        .user = params[3],
        .host = params[4],
        .flags = params[6],
        .realname = params.size() >= 9 ? std::optional<std::string_view>(params[8]) : std::nullopt,
        .account = logged_out ? std::optional<std::string_view>()
                              : std::optional<std::string_view>(params[7]),
    };
    return apply_who_row(context, row);
}

Changes apply_who_row(InboundContext& context, const WhoRow& row) {
    std::string key = fold(context, row.nick);
    Person& person = context.model.person_entry(key, row.nick);
    person.nick = std::string(row.nick);
    person.username = std::string(row.user);
    person.host = std::string(row.host);
    if (row.realname) person.realname = std::string(*row.realname);
    person.operator_ = row.flags.contains('*');
    person.bot = row.flags.contains('B');
    if (!row.flags.starts_with('G')) {
        person.away.reset();
    } else if (!person.away) {
        person.away.emplace();
    }
    if (row.account) {
        person.account = *row.account ? std::optional<std::string>(**row.account) : std::nullopt;
    }

    if (!context.isupport.is_channel(row.channel)) return {};
    Channel* channel = find_channel(context, row.channel);
    if (channel == nullptr) return {};
    context.model.add_member(*channel, std::move(key)) =
        Member{status_symbols(context.isupport, row.flags)};
    return {change::channel_members_changed{std::string(row.channel)}};
}

WhoisRecord& Model::whois_entry(std::string key, std::string_view nick) {
    if (whois.size() >= max_whois_records && !whois.contains(key)) {
        const auto complete =
            std::ranges::find_if(whois, [](const auto& entry) { return entry.second.complete; });
        forget_whois(complete != whois.end() ? complete : whois.begin());
    }
    auto [it, made] = whois.try_emplace(std::move(key));
    if (made) note_if_unreferenced(it->first);
    WhoisRecord& record = it->second;
    if (record.nick.empty() || record.complete) {
        record = WhoisRecord();
        record.nick = std::string(nick);
    }
    return record;
}

// 311 to 671: the parts of a WHOIS reply, gathered in one record per nick; 318 ends it.
Changes apply_whois_reply(InboundContext& context, const IrcMessage& message) {
    const auto& params = message.params;
    if (params.size() < 2) return {};
    const std::string& nick = params[1];
    std::string key = fold(context, nick);
    const std::string_view numeric = message.command;
    if (numeric == "318") {
        const auto record = context.model.whois.find(key);
        if (record == context.model.whois.end()) return {};
        record->second.complete = true;
        return {change::whois_received{nick}};
    }

    const auto row = std::ranges::find(whois_rows, numeric, &WhoisRow::numeric);
    if (row != std::end(whois_rows))
        row->apply(context.model.whois_entry(std::move(key), nick), params);
    return {};
}

}  // namespace tamber::engine
