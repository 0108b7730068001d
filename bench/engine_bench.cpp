// Received-line throughput of the engine: framing, UTF-8 decoding, parsing, dispatch and the
// message handler, for tagged PRIVMSG lines to a channel the engine holds, fed as a host
// would in 16 KiB reads, with the events drained after each read. Then the cost of one turn
// of the host's loop with nothing due while many typing timers are armed, or many labeled
// commands wait.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.hpp"

namespace {

using tamber::engine::Config;
using tamber::engine::Engine;

constexpr std::size_t line_count = 100000;
constexpr std::size_t chunk_size = 16 * 1024;

// A server time "2024-01-01T00:MM:SS.mmmZ", `ms` milliseconds into the hour.
std::string server_time(std::size_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "2024-01-01T00:%02zu:%02zu.%03zuZ", ms / 60000 % 60,
                  ms / 1000 % 60, ms % 1000);
    return text;
}

// Lines as a busy channel sends them: times that move forward, a msgid and an account each.
std::string tagged_lines(std::string_view command) {
    std::string lines;
    for (std::size_t i = 0; i < line_count; ++i) {
        const std::string n = std::to_string(i);
        lines += "@time=" + server_time(i * 7) + ";msgid=Xb7Qz" + n +
                 ";account=alice :alice!~alice@host.example.net " + std::string(command) +
                 " #chan :hello there, this is message number " + n + " of the benchmark\r\n";
    }
    return lines;
}

Engine engine_in_channel() {
    Config config;
    config.nick = "me";
    Engine engine = Engine::create(config);
    engine.handle_connected();
    engine.handle_bytes(":me!u@h JOIN #chan\r\n");
    engine.model.channel_entry("#chan", "#chan");  // held even where JOIN is not applied
    engine.transmit.clear();
    engine.events.clear();
    return engine;
}

// Feeds the lines in 16 KiB reads, draining the events after each read.
void receive_lines(benchmark::State& state, const std::string& input) {
    std::vector<std::string_view> chunks;
    for (std::size_t pos = 0; pos < input.size(); pos += chunk_size) {
        chunks.push_back(std::string_view(input).substr(pos, chunk_size));
    }
    std::size_t drained = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Engine engine = engine_in_channel();
        state.ResumeTiming();
        for (const std::string_view chunk : chunks) {
            engine.handle_bytes(chunk);
            drained += engine.events.size();
            engine.events.clear();
        }
        benchmark::DoNotOptimize(engine.model);
        state.PauseTiming();
        { Engine discarded = std::move(engine); }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * line_count));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["events_per_line"] =
        static_cast<double>(drained) / static_cast<double>(state.iterations() * line_count);
}

// The whole road of a chat message: framing, decoding, parsing, dispatch, the message
// handler storing it in the channel's log, and its event.
void BM_ReceivePrivmsgLines(benchmark::State& state) {
    receive_lines(state, tagged_lines("PRIVMSG"));
}
BENCHMARK(BM_ReceivePrivmsgLines)->Unit(benchmark::kMillisecond);

// The same lines as PONG, which the dispatch table consumes: framing, decoding, parsing and
// dispatch alone.
void BM_ReceiveConsumedLines(benchmark::State& state) {
    receive_lines(state, tagged_lines("PONG"));
}
BENCHMARK(BM_ReceiveConsumedLines)->Unit(benchmark::kMillisecond);

// Turns of a host's loop, `poll_timeout` then a `tick`, on a clock that stays below every
// deadline the engine was given at 0.
void turns_with_nothing_due(benchmark::State& state, Engine& engine) {
    std::uint64_t now = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.poll_timeout());
        engine.tick(++now % 1000, 0);
    }
}

// One turn of a host's loop, `poll_timeout` then a `tick` with nothing due, while a flood of
// typing notices from as many senders as the argument keeps their timers armed. Its cost
// should not grow with the number of timers.
void BM_PollAndTickAmongTypingTimers(benchmark::State& state) {
    Engine engine = engine_in_channel();
    std::string notices;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        notices += "@+typing=active :typist" + std::to_string(i) + "!u@h TAGMSG #chan\r\n";
    }
    engine.handle_bytes(notices);
    engine.events.clear();
    turns_with_nothing_due(state, engine);
    state.counters["timers"] = static_cast<double>(engine.timers.size());
}
BENCHMARK(BM_PollAndTickAmongTypingTimers)->Arg(5000)->Arg(20000)->Arg(80000);

// The same turn while as many labeled commands as the argument wait for their answers, none
// of them due yet. Its cost should not grow with the number of pending labels either.
void BM_PollAndTickAmongPendingLabels(benchmark::State& state) {
    Engine engine = engine_in_channel();
    engine.caps.enabled["labeled-response"];
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        engine.execute(tamber::engine::command::Whois{"user" + std::to_string(i)});
    }
    engine.transmit.clear();
    turns_with_nothing_due(state, engine);
    state.counters["labels"] = static_cast<double>(engine.pending.size());
}
BENCHMARK(BM_PollAndTickAmongPendingLabels)->Arg(5000)->Arg(20000)->Arg(80000);

// Every member of a channel of as many members as the argument leaves by QUIT, in 16 KiB
// reads with the events drained after each; the cost per line should not grow with the
// channel. Only the engine is timed, without the binding.
void BM_QuitEveryMemberOfALargeChannel(benchmark::State& state) {
    const std::int64_t members = state.range(0);
    std::string names;
    std::string quits;
    for (std::int64_t i = 0; i < members; i += 40) {
        names += ":srv 353 me = #chan :";
        for (std::int64_t j = i; j < std::min(members, i + 40); ++j)
            names += "n" + std::to_string(j) + " ";
        names += "\r\n";
    }
    for (std::int64_t i = 0; i < members; ++i)
        quits += ":n" + std::to_string(i) + "!u@h QUIT :gone\r\n";
    std::vector<std::string_view> chunks;
    for (std::size_t pos = 0; pos < quits.size();) {
        std::size_t end = std::min(quits.size(), pos + chunk_size);
        end = quits.rfind('\n', end - 1) + 1;
        chunks.push_back(std::string_view(quits).substr(pos, end - pos));
        pos = end;
    }
    for (auto _ : state) {
        state.PauseTiming();
        Engine engine = engine_in_channel();
        engine.handle_bytes(names);
        engine.events.clear();
        state.ResumeTiming();
        for (const std::string_view chunk : chunks) {
            engine.handle_bytes(chunk);
            engine.events.clear();
        }
        benchmark::DoNotOptimize(engine.model);
        state.PauseTiming();
        { Engine discarded = std::move(engine); }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * members);
}
BENCHMARK(BM_QuitEveryMemberOfALargeChannel)
    ->Arg(4000)
    ->Arg(16000)
    ->Arg(64000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
