// Writing queued events as the host's JSON: 100,000 events a run, half model_changed
// (a stored message) and half raw_line (a tagged PRIVMSG), appended to one buffer as the
// binding does. Reported as bytes of JSON written per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host_json/event.hpp"

namespace tamber::host_json {
namespace {

constexpr std::size_t kEvents = 100'000;

std::vector<engine::Event> sample_events() {
    auto line = protocol::IrcMessage::parse(
        "@time=2026-12-15T08:00:00.000Z;msgid=AbCdEf0123456789;account=someone "
        ":someone!~user@host.example.net PRIVMSG #channel :hello there, \"quoted\" text\tand a "
        "tab, caf\xc3\xa9");
    std::vector<engine::Event> events;
    events.reserve(kEvents);
    for (std::size_t i = 0; i < kEvents; ++i) {
        if (i % 2 == 0)
            events.push_back(engine::event::model_changed{
                engine::change::message_added{"#channel", {1765785600000 + i, i}}});
        else
            events.push_back(engine::event::raw_line{*line});
    }
    return events;
}

void WriteEvents(benchmark::State& state) {
    const std::vector<engine::Event> events = sample_events();
    std::string out;
    std::size_t bytes = 0;
    for (auto _ : state) {
        out.clear();
        out.push_back('[');
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (i != 0) out.push_back(',');
            serialize_event(events[i], out);
        }
        out.push_back(']');
        benchmark::DoNotOptimize(out.data());
        bytes += out.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events.size()));
}
BENCHMARK(WriteEvents)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tamber::host_json
