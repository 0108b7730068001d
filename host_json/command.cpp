/*
 * Reads one engine Command from the host's JSON in two steps. First, read_union with kCommandForm
 * reads the envelope and yields the variant's index and a buffered body. Then deserialize_command
 * picks the reader for that index from kVariantReaders, a table built at compile time. Each reader
 * hands read_union_variant the field list from the fields_of overload for its alternative.
 * parse_command wraps the same call in read_whole.
 */
#include "host_json/command.hpp"

#include <tuple>
#include <type_traits>
#include <utility>

#include "host_json/enums.hpp"
#include "host_json/signal.hpp"
#include "host_json/tagged_union.hpp"

namespace tamber::host_json {
namespace {

namespace c = engine::command;
using engine::Command;

// Bundles the tag key "type", the table of variant names, and two descriptive names that
// read_union and read_union_variant receive for every command.
constexpr UnionForm kCommandForm{"type", kCommandNames, "Command",
                                 "internally tagged enum Command"};

// The fields of each variant, in declaration order.
template <typename V>
using Of = std::type_identity<V>;

// The overloads are picked by std::type_identity of the alternative, so each variant's field list
// is found by type alone. The order inside each tuple is the order of the values in the array
// form, e.g. ["join",C,K]. A member added to a command needs its field here.
constexpr auto fields_of(Of<c::Join>) {
    return std::tuple{field("channel", &c::Join::channel), field("key", &c::Join::key)};
}
constexpr auto fields_of(Of<c::Part>) {
    return std::tuple{field("channel", &c::Part::channel), field("reason", &c::Part::reason)};
}
constexpr auto fields_of(Of<c::SendMessage>) {
    return std::tuple{field("target", &c::SendMessage::target),
                      field("text", &c::SendMessage::text)};
}
constexpr auto fields_of(Of<c::SendNotice>) {
    return std::tuple{field("target", &c::SendNotice::target), field("text", &c::SendNotice::text)};
}
constexpr auto fields_of(Of<c::SendAction>) {
    return std::tuple{field("target", &c::SendAction::target), field("text", &c::SendAction::text)};
}
constexpr auto fields_of(Of<c::SetNick>) {
    return std::tuple{field("nick", &c::SetNick::nick)};
}
constexpr auto fields_of(Of<c::SetTopic>) {
    return std::tuple{field("channel", &c::SetTopic::channel), field("topic", &c::SetTopic::topic)};
}
constexpr auto fields_of(Of<c::SetAway>) {
    return std::tuple{field("message", &c::SetAway::message)};
}
// The state is not read as a plain text. The buffered value goes through deserialize_typing_state,
// which matches it against "active", "paused" or "done".
constexpr auto fields_of(Of<c::SetTyping>) {
    return std::tuple{field("target", &c::SetTyping::target),
                      field("state", &c::SetTyping::state, &deserialize_typing_state)};
}
constexpr auto fields_of(Of<c::AddReaction>) {
    return std::tuple{field("target", &c::AddReaction::target),
                      field("msgid", &c::AddReaction::msgid),
                      field("emoji", &c::AddReaction::emoji)};
}
constexpr auto fields_of(Of<c::RemoveReaction>) {
    return std::tuple{field("target", &c::RemoveReaction::target),
                      field("msgid", &c::RemoveReaction::msgid),
                      field("emoji", &c::RemoveReaction::emoji)};
}
constexpr auto fields_of(Of<c::RedactMessage>) {
    return std::tuple{field("target", &c::RedactMessage::target),
                      field("msgid", &c::RedactMessage::msgid),
                      field("reason", &c::RedactMessage::reason)};
}
constexpr auto fields_of(Of<c::MarkRead>) {
    return std::tuple{field("target", &c::MarkRead::target), field("at_ms", &c::MarkRead::at_ms)};
}
constexpr auto fields_of(Of<c::FetchHistory>) {
    return std::tuple{field("target", &c::FetchHistory::target),
                      field("before_msgid", &c::FetchHistory::before_msgid),
                      field("limit", &c::FetchHistory::limit)};
}
constexpr auto fields_of(Of<c::SetMetadata>) {
    return std::tuple{field("key", &c::SetMetadata::key), field("value", &c::SetMetadata::value)};
}
constexpr auto fields_of(Of<c::SubscribeMetadata>) {
    return std::tuple{field("keys", &c::SubscribeMetadata::keys)};
}
constexpr auto fields_of(Of<c::Whois>) {
    return std::tuple{field("nick", &c::Whois::nick)};
}
constexpr auto fields_of(Of<c::RenameChannel>) {
    return std::tuple{field("channel", &c::RenameChannel::channel),
                      field("new_name", &c::RenameChannel::new_name),
                      field("reason", &c::RenameChannel::reason)};
}
constexpr auto fields_of(Of<c::CreateInviteLink>) {
    return std::tuple{field("channel", &c::CreateInviteLink::channel),
                      field("description", &c::CreateInviteLink::description)};
}
// The variant has no fields, so only its tag is read.
constexpr auto fields_of(Of<c::ListInviteLinks>) {
    return std::tuple{};
}
constexpr auto fields_of(Of<c::DeleteInviteLink>) {
    return std::tuple{field("share_id", &c::DeleteInviteLink::share_id)};
}
constexpr auto fields_of(Of<c::RedeemInviteCode>) {
    return std::tuple{field("code", &c::RedeemInviteCode::code)};
}
constexpr auto fields_of(Of<c::GenerateToken>) {
    return std::tuple{field("service", &c::GenerateToken::service)};
}
constexpr auto fields_of(Of<c::WatchNicks>) {
    return std::tuple{field("nicks", &c::WatchNicks::nicks)};
}
constexpr auto fields_of(Of<c::UnwatchNicks>) {
    return std::tuple{field("nicks", &c::UnwatchNicks::nicks)};
}
// The record and field types are named explicitly rather than deduced from the converter pointer.
// The signal is converted by deserialize_signal.
constexpr auto fields_of(Of<c::SendVoiceSignal>) {
    return std::tuple{field("channel", &c::SendVoiceSignal::channel),
                      field<c::SendVoiceSignal, engine::Signal>(
                          "signal", &c::SendVoiceSignal::signal, &deserialize_signal)};
}
constexpr auto fields_of(Of<c::Quit>) {
    return std::tuple{field("reason", &c::Quit::reason)};
}
constexpr auto fields_of(Of<c::SendRawLine>) {
    return std::tuple{field("line", &c::SendRawLine::line)};
}

// Reads variant I of `Command` from the buffered body.
template <std::size_t I>
Result<Command> read_command_variant(UnionBody&& body) {
    using V = std::variant_alternative_t<I, Command>;
    return read_union_variant<Command, I>(std::move(body), kCommandForm, fields_of(Of<V>{}));
}

using VariantReader = Result<Command> (*)(UnionBody&&);

// The reader of each variant, by index.
constexpr auto kVariantReaders = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<VariantReader, sizeof...(I)>{&read_command_variant<I>...};
}
(std::make_index_sequence<std::variant_size_v<Command>>{});

// Only the counts are compared here. A reordering of names or alternatives still compiles.
static_assert(kVariantReaders.size() == kCommandNames.size());

}  // namespace

// An envelope error is passed on unchanged. The body is moved into the selected reader and is not
// used afterwards.
Result<Command> deserialize_command(Reader& reader) {
    auto tagged = read_union(reader, kCommandForm);
    if (!tagged) return std::unexpected(std::move(tagged.error()));
    // read_tag only yields indexes of kCommandNames.
    return kVariantReaders[tagged->variant](std::move(tagged->body));
}

// read_whole supplies the reader and requires that only whitespace follows the command.
Result<Command> parse_command(std::string_view text) {
    return read_whole(text, [](Reader& reader) { return deserialize_command(reader); });
}

}  // namespace tamber::host_json
