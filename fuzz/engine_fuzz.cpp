// The whole engine on hostile server input. A registered engine, with every capability it
// asks for acknowledged, logged in and joined to a channel, may first execute one command
// given as JSON on the input's first line; it is then fed the rest in pieces of varying
// size with ticks of the clocks between them, disconnected, reconnected and registered
// again. Every event and the whole model are written as the host's JSON and must be well
// formed; every outbound line must be one whole line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/caps.hpp"
#include "engine/engine.hpp"
#include "host_json/command.hpp"
#include "host_json/event.hpp"
#include "host_json/model.hpp"
#include "host_json/reader.hpp"

namespace tamber {
namespace {

using engine::Engine;

constexpr std::string_view kNick = "me";

void check_json(std::string_view text) {
    if (!host_json::read_whole(text, [](host_json::Reader& r) { return r.skip_value(); })) {
        std::abort();
    }
}

// Takes every queued event and outbound line, checking each.
void drain(Engine& engine) {
    std::string out;
    while (!engine.events.empty()) {
        out.clear();
        host_json::serialize_event(engine.events.front(), out);
        check_json(out);
        engine.events.pop_front();
    }
    for (const std::string& line : engine.transmit) {
        if (line.size() < 2 || !line.ends_with("\r\n")) std::abort();
        if (line.find_first_of(std::string_view("\r\n\0", 3)) != line.size() - 2) std::abort();
    }
    engine.transmit.clear();
}

void feed(Engine& engine, std::string_view line) {
    std::string bytes(line);
    bytes += "\r\n";
    engine.handle_bytes(bytes);
}

// Answers the registration burst: every capability offered and acknowledged, SASL PLAIN
// accepted, the welcome with ISUPPORT, and the channel joined.
void register_and_join(Engine& engine) {
    std::string offer = "CAP * LS :";
    for (const std::string_view cap : engine::supported_caps) {
        offer.append(cap);
        if (cap == "sasl") offer.append("=PLAIN,EXTERNAL,SCRAM-SHA-256");
        if (cap == "draft/multiline") offer.append("=max-bytes=4096,max-lines=24");
        offer.push_back(' ');
    }
    feed(engine, offer);
    // Every REQ line is acknowledged as it stands.
    for (std::size_t round = 0; round < 4; ++round) {
        std::vector<std::string> requests;
        for (const std::string& line : engine.transmit) {
            if (line.starts_with("CAP REQ :")) {
                requests.push_back(line.substr(9, line.size() - 11));
            }
        }
        engine.transmit.clear();
        for (const std::string& caps : requests) feed(engine, "CAP me ACK :" + caps);
    }
    feed(engine, "AUTHENTICATE +");
    feed(engine, ":srv 900 me me!u@h acct :You are now logged in as acct");
    feed(engine, ":srv 903 me :SASL authentication successful");
    feed(engine, ":srv 001 me :Welcome");
    feed(engine,
         ":srv 005 me CASEMAPPING=rfc1459 CHANTYPES=#& PREFIX=(qaohv)~&@%+ "
         "CHANMODES=beI,k,l,imnpst MODES=4 NETWORK=Fuzz MONITOR=100 TARGMAX=PRIVMSG:4 "
         ":are supported by this server");
    feed(engine, ":srv 376 me :End of /MOTD command.");
    feed(engine, ":me!u@h JOIN #chan acct :Real Name");
    feed(engine, ":srv 332 me #chan :the topic");
    feed(engine, ":srv 353 me = #chan :@me +alice!a@h bob!b@h");
    feed(engine, ":srv 366 me #chan :End of /NAMES list.");
}

Engine make_registered() {
    engine::Config config;
    config.nick = std::string(kNick);
    config.alt_nicks = {"me_", "me__"};
    config.retention = 64;
    config.sasl = engine::credentials::Plain{"acct", "secret"};
    Engine engine = Engine::create(std::move(config));
    engine.tick(1000, 1700000000000);
    engine.handle_connected();
    register_and_join(engine);
    drain(engine);
    return engine;
}

// A small deterministic generator, so that an input always runs the same way.
struct Steps {
    std::uint64_t state;
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

}  // namespace
}  // namespace tamber

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tamber;
    static const Engine registered = make_registered();
    Engine engine = registered;
    std::string_view input(reinterpret_cast<const char*>(data), size);

    if (input.starts_with('{') || input.starts_with('[')) {
        const std::size_t end = input.find('\n');
        if (const auto command = host_json::parse_command(input.substr(0, end))) {
            engine.execute(*command);
        }
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    }
    drain(engine);

    Steps steps{0x9e3779b97f4a7c15u ^ size};
    std::uint64_t monotonic = engine.monotonic_ms;
    std::uint64_t unix_ms = engine.unix_ms;
    while (!input.empty()) {
        const std::size_t piece = 1 + steps.next() % (steps.next() % 8 == 0 ? 2048 : 48);
        engine.handle_bytes(input.substr(0, piece));
        input.remove_prefix(std::min(piece, input.size()));
        // Mostly short pauses; now and then one long enough for the timers to fire.
        const std::uint64_t pause =
            steps.next() % 16 == 0 ? steps.next() % 120000 : steps.next() % 500;
        monotonic += pause;
        unix_ms += pause;
        engine.tick(monotonic, unix_ms);
        drain(engine);
    }

    engine.handle_disconnected();
    drain(engine);
    if (const auto due = engine.poll_timeout()) {
        monotonic = std::max(monotonic, *due);
        engine.tick(monotonic, unix_ms);
    }
    engine.handle_connected();
    register_and_join(engine);
    drain(engine);

    std::string model;
    host_json::serialize_model(engine.model, model);
    check_json(model);
    return 0;
}
