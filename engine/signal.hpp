#pragma once
// One voice-signalling frame, carried as JSON in the client tag "+flintline/rtc" of a
// TAGMSG addressed to a channel, with the records and enumerations it holds. The engine
// carries frames and interprets none of their WebRTC texts.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tamber::engine {

// Wire text "streamer" / "viewer"; the host's JSON says "publisher" for `streamer`.
enum class VoiceRole : std::uint8_t { streamer, viewer };
// Wire text "voice" / "stream"; the host's JSON says "publish" for `voice`.
enum class VoiceMode : std::uint8_t { voice, stream };
// Wire texts as the names, with "deaf-on" and "deaf-off" for the last two.
enum class PresenceState : std::uint8_t {
    joined,
    left,
    on,
    off,
    speaking,
    silent,
    deaf_on,
    deaf_off
};
enum class PresenceKind : std::uint8_t { mic, video, screen, hand };
enum class Toggle : std::uint8_t { on, off };

struct TrackHint {
    std::string mid;
    std::string member;
    bool operator==(const TrackHint&) const = default;
};

struct TurnCredentials {
    std::vector<std::string> urls;
    std::string username;
    std::string password;
    bool operator==(const TurnCredentials&) const = default;
};

// One chunk of an offer or answer that its sender cut into pieces.
struct ChunkMeta {
    std::string id;
    std::uint32_t seq = 0;
    std::uint32_t total = 0;
    bool operator==(const ChunkMeta&) const = default;
};

namespace signal {
struct Join {
    std::string channel;
    bool operator==(const Join&) const = default;
};
struct Leave {
    std::string channel;
    bool operator==(const Leave&) const = default;
};
struct Joined {
    std::vector<std::string> members;
    std::optional<VoiceMode> mode;
    std::optional<VoiceRole> role;
    std::optional<std::vector<std::string>> streamers;
    std::optional<TurnCredentials> turn;
    std::optional<std::vector<TrackHint>> tracks;
    bool operator==(const Joined&) const = default;
};
struct Offer {
    std::string sdp;
    std::optional<std::vector<TrackHint>> tracks;
    std::optional<ChunkMeta> chunk;
    bool operator==(const Offer&) const = default;
};
struct Answer {
    std::string sdp;
    std::optional<ChunkMeta> chunk;
    bool operator==(const Answer&) const = default;
};
struct Ice {
    std::string cand;
    std::optional<std::string> mid;
    std::optional<std::uint32_t> mlineidx;
    bool operator==(const Ice&) const = default;
};
struct Presence {
    std::string member;
    PresenceState state = PresenceState::joined;
    std::optional<PresenceKind> kind;
    std::optional<VoiceRole> role;
    bool operator==(const Presence&) const = default;
};
struct Mic {
    Toggle state = Toggle::off;
    bool operator==(const Mic&) const = default;
};
struct Video {
    Toggle state = Toggle::off;
    bool operator==(const Video&) const = default;
};
struct Screen {
    Toggle state = Toggle::off;
    bool operator==(const Screen&) const = default;
};
struct Hand {
    Toggle state = Toggle::off;
    bool operator==(const Hand&) const = default;
};
struct Deaf {
    Toggle state = Toggle::off;
    bool operator==(const Deaf&) const = default;
};
struct Speaking {
    bool operator==(const Speaking&) const = default;
};
struct Silent {
    bool operator==(const Silent&) const = default;
};
struct React {
    std::optional<std::string> member;
    std::string emoji;
    bool operator==(const React&) const = default;
};
struct Promote {
    std::string target;
    bool operator==(const Promote&) const = default;
};
struct Demote {
    std::string target;
    bool operator==(const Demote&) const = default;
};
struct Role {
    std::string member;
    VoiceRole role = VoiceRole::viewer;
    bool operator==(const Role&) const = default;
};
struct Error {
    std::optional<std::string> error;
    bool operator==(const Error&) const = default;
};
}  // namespace signal

using Signal =
    std::variant<signal::Join, signal::Leave, signal::Joined, signal::Offer, signal::Answer,
                 signal::Ice, signal::Presence, signal::Mic, signal::Video, signal::Screen,
                 signal::Hand, signal::Deaf, signal::Speaking, signal::Silent, signal::React,
                 signal::Promote, signal::Demote, signal::Role, signal::Error>;

namespace signal {
// The "type" text of each variant, by variant index: the same on the wire and in the
// host's JSON.
inline constexpr std::array<std::string_view, std::variant_size_v<Signal>> type_names = {
    "join",  "leave",   "joined", "offer", "answer", "ice",      "presence",
    "mic",   "video",   "screen", "hand",  "deaf",   "speaking", "silent",
    "react", "promote", "demote", "role",  "error"};

// The frame's wire text: a compact JSON object, "type" first, then the variant's entries;
// an absent optional field has no entry, a present one is written even when empty. A
// chunk is flattened into its offer or answer ("id", "seq", "total"). Cannot fail.
std::string to_wire_json(const Signal& frame);

// Reads a frame from the tag's value as the IRC parser left it (unescaped). Absent when
// the text is not one JSON object (white space around it aside) with a known "type" and
// every required field of its variant; an unreadable optional field is left absent and
// the frame stays valid. Of entries with the same key, only the first counts.
std::optional<Signal> from_wire_json(std::string_view text);
}  // namespace signal

}  // namespace tamber::engine
