#pragma once
// `Engine` is the whole state of one IRC connection. It does no input or output: the host
// feeds it received bytes and clock readings and calls its operations; the engine answers
// by appending complete outbound lines to `transmit` and events to `events`, and keeps
// what it knows in `model`. The host takes lines off the front of `transmit` one at a time
// and drains `events` front first; both queues are unbounded and only ever appended to by
// the engine. Events survive disconnection; outbound lines still queued when a connected
// transport goes down are dropped with it (those queued while down wait for the next one).
// None of the operations fails or throws: every outcome is a queued line, a queued event
// or a change of state. Single-threaded: one operation at a time.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/batches.hpp"
#include "engine/bots.hpp"
#include "engine/caps.hpp"
#include "engine/command.hpp"
#include "engine/config.hpp"
#include "engine/event.hpp"
#include "engine/fifo.hpp"
#include "engine/link.hpp"
#include "engine/model.hpp"
#include "engine/sasl.hpp"
#include "engine/timers.hpp"
#include "engine/voice_room.hpp"
#include "protocol/isupport.hpp"
#include "protocol/message.hpp"

namespace tamber::engine {

struct Engine {
    // Fields. Maps and sets keyed by a nick or channel name hold the name folded with the
    // case mapping in force when the entry was made; all iterate in byte order of the key.
    Config config;  // as given, with an empty username or realname replaced by the nick
    CapState caps;
    std::string current_nick;
    protocol::Isupport isupport;
    Model model;
    std::vector<std::string> metadata_subscriptions;
    std::string read_buffer;           // received bytes not yet ended by a line feed
    std::deque<std::string> transmit;  // outbound lines, each with its CR LF
    Fifo<Event> events;
    std::optional<ScramState> scram;
    BatchStore batches;
    std::set<std::string> watched_nicks;              // folded
    std::set<std::string> monitor_online;             // folded
    std::map<std::string, std::string> channel_keys;  // folded channel name -> key
    std::map<std::string, VoiceRoom> voice_rooms;     // folded target -> room
    std::set<std::string> allowed_commands;
    std::map<std::string, Bot> bots;  // folded nick -> bot
    TimerMap timers;                  // key -> monotonic deadline
    std::uint64_t label_counter = 0;
    std::map<std::string, PendingCommand> pending;       // label -> command
    std::map<std::string, std::string> labeled_batches;  // batch reference -> label
    // The deadline of each entry of `pending`, indexed so that a tick reads off only the due
    // ones; changed only beside `pending` (labels.cpp).
    DeadlineMap<std::string> label_deadlines;
    std::uint64_t reconnect_base_ms = 2000;
    std::uint64_t reconnect_max_ms = 300000;
    std::uint32_t reconnect_max_attempts = 100;
    std::uint32_t reconnect_attempts = 0;
    std::uint64_t monotonic_ms = 0;
    std::uint64_t unix_ms = 0;  // only moves forward
    std::uint64_t next_alt_nick = 0;
    bool discard_until_newline = false;
    // The received line being handled; kept so that its storage serves the next line.
    protocol::IrcMessage received;
    LinkState link_state = LinkState::Disconnected;
    SaslState sasl_state = SaslState::Idle;

    // ---- Operations of the host ----

    // A new engine in its initial state (`new` is a C++ keyword). Queues nothing and arms
    // no timer; an empty nick is accepted.
    static Engine create(Config config);

    // Appends received bytes and handles every complete line (framed at LF, decoded as
    // UTF-8 with replacement, parsed, dispatched), in order. An incomplete line waits for
    // the next call; one that reaches 8704 bytes at the end of a call is dropped together
    // with the rest of it up to its line feed.
    void handle_bytes(std::string_view bytes);

    // The earliest deadline in `timers`; absent when none is armed (labeled commands'
    // deadlines do not count).
    std::optional<std::uint64_t> poll_timeout() const;

    // The transport came up: queues the registration burst and arms the keep-alive.
    void handle_connected();
    // The transport went down: drops the state of one connection (the receive buffer and
    // the lines still queued for it included), keeps the model (less channel members and
    // WHOIS records), schedules a reconnect or gives up.
    void handle_disconnected();

    // Sets the monotonic clock, raises the wall clock to at least `unix_ms`, fires the due
    // timers in deadline order, then expires labeled commands past their deadline.
    void tick(std::uint64_t monotonic_ms, std::uint64_t unix_ms);

    // Turns one host command into its outbound lines and local changes.
    void execute(const Command& command);

    // ---- Shared by every part that sends or reports ----

    // Queues the message's wire form with CR LF as one element of `transmit`; queues
    // nothing when the message would not keep its shape on the wire (`keeps_line_shape`:
    // a CR, LF or NUL in it, or a middle parameter that is empty, holds a space or begins
    // with ':'). Never labels.
    void send_line(const protocol::IrcMessage& message);
    // Like `send_line`, with a fresh "label" tag and a pending entry when
    // "labeled-response" is enabled; a message that `send_line` would drop takes no label.
    void send_labeled(const protocol::IrcMessage& message);
    // Passes the message to the host as a `raw_line` event.
    void queue_raw_line(const protocol::IrcMessage& message);

    // ---- The received-line path (each part's handlers; see the files named) ----

    // framing.cpp: one received line, its line feed included.
    void handle_line(std::string_view raw_line);
    // dispatch.cpp: one parsed line through the dispatch table, batch holding and the model;
    // a line held for its batch is moved out of `message`.
    void dispatch(protocol::IrcMessage& message);
    // timers.cpp: a TAGMSG carrying a valued "+typing" tag, a parameter and a source.
    void handle_typing(const protocol::IrcMessage& message, std::string_view value);

    // registration.cpp
    void handle_welcome(const protocol::IrcMessage& message);
    void handle_nick_in_use(const protocol::IrcMessage& message);
    // caps.cpp
    void handle_cap(const protocol::IrcMessage& message);
    void finish_cap_negotiation();
    // sasl.cpp
    void handle_authenticate(const std::vector<std::string>& params);
    void send_authenticate(std::string_view payload);
    void fail_sasl(SaslFailure reason);
    void handle_sasl_success();  // 903
    // labels.cpp
    void settle_label(const protocol::IrcMessage& message);
    void expire_labels();
    // Removes one entry of `pending` and its deadline; its batch reference is the caller's.
    void forget_label(std::map<std::string, PendingCommand>::iterator entry);
    // batches.cpp
    void handle_batch(const protocol::IrcMessage& message);
    // apply.cpp
    void apply_inbound(const protocol::IrcMessage& message, bool historical);
    // execute.cpp
    void send_and_echo(const protocol::IrcMessage& message);
    // monitor.cpp
    void update_monitor(const std::vector<std::string>& nicks, bool add);
    void handle_monitor_reply(const protocol::IrcMessage& message);
    // voice.cpp: a TAGMSG with a valued "+flintline/rtc" tag and a parameter.
    void handle_voice_line(const protocol::IrcMessage& message, std::string_view frame);
    // The SendVoiceSignal command: one labeled TAGMSG carrying the frame; rooms unchanged.
    void send_voice_signal(const std::string& channel, const Signal& frame);
    // After a channel rename: the room under the old folded name moves to the new one.
    void move_voice_room(std::string_view old_name, std::string_view new_name);
    // bots.cpp
    void handle_cmdslist(const protocol::IrcMessage& message);
    void handle_bot_info(const protocol::IrcMessage& message, std::string_view payload);
    void handle_bot_commands(const protocol::IrcMessage& message, std::string_view payload);
};

}  // namespace tamber::engine
