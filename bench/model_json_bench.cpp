// Writing the whole model as the host's JSON: 50 channels holding 5,000 messages each, with
// msgids, accounts, the odd reaction, reply and link preview, as a busy connection's model
// looks when the host asks for it. Reports the bytes of JSON written per second, into a fresh
// buffer per call (as the binding's model method does) and into a reused one.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/model.hpp"
#include "host_json/model.hpp"

namespace {

namespace engine = tamber::engine;

constexpr std::size_t channel_count = 50;
constexpr std::size_t messages_per_channel = 5000;

engine::ChatMessage message_at(std::uint64_t time_ms, std::uint64_t seq) {
    engine::ChatMessage m;
    m.key = engine::MessageKey{time_ms, seq};
    m.msgid = "Xb7Qz" + std::to_string(seq);
    m.sender = "alice" + std::to_string(seq % 17);
    m.kind = engine::message_kind::privmsg{};
    m.text = "hello there, this is message number " + std::to_string(seq) +
             " of the benchmark, with \"quotes\" and caf\xC3\xA9";
    m.account = "alice" + std::to_string(seq % 17);
    m.historical = seq % 5 == 0;
    if (seq % 10 == 0) m.reply_to = "Xb7Qz" + std::to_string(seq - 1);
    if (seq % 25 == 0) m.reactions["+1"] = {"bob", "carol"};
    if (seq % 100 == 0) m.link_preview = engine::LinkPreview{"A page", "Its snippet", std::nullopt};
    return m;
}

engine::Model busy_model() {
    engine::Model model;
    model.me.nick = "me";
    model.retention = messages_per_channel;
    std::uint64_t seq = 0;
    for (std::size_t c = 0; c < channel_count; ++c) {
        std::string name = "#channel" + std::to_string(c);
        engine::Channel& channel = model.channel_entry(name, name);
        channel.name = name;
        channel.topic = "The topic of " + name;
        channel.topic_by = "op";
        channel.modes = {{'n', std::nullopt}, {'t', std::nullopt}, {'l', "50"}};
        channel.log = engine::MessageLog(messages_per_channel);
        for (std::size_t i = 0; i < 20; ++i)
            model.add_member(channel, "nick" + std::to_string(i)) = {i % 4 == 0 ? "@" : ""};
        for (std::size_t i = 0; i < messages_per_channel; ++i, ++seq)
            channel.log.insert(message_at(1700000000000 + seq * 250, seq));
    }
    model.next_seq = seq;
    return model;
}

void BM_SerializeModel(benchmark::State& state) {
    const engine::Model model = busy_model();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out;
        out.reserve(128);
        tamber::host_json::serialize_model(model, out);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SerializeModel)->Unit(benchmark::kMillisecond);

// The same model into a buffer that keeps its capacity between calls: the writer alone,
// without the page faults of a fresh buffer.
void BM_SerializeModelWarm(benchmark::State& state) {
    const engine::Model model = busy_model();
    std::string out;
    for (auto _ : state) {
        out.clear();
        tamber::host_json::serialize_model(model, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_SerializeModelWarm)->Unit(benchmark::kMillisecond);

}  // namespace
