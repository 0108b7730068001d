// Parsing and writing of a tag-heavy received line: server time, msgid, account and a client
// tag whose value needs escapes, about 200 bytes in all.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "protocol/message.hpp"

namespace {

using tamber::protocol::IrcMessage;

constexpr std::string_view kLine =
    "@time=2024-01-02T03:04:05.678Z;msgid=9f3kQz2LmX81bWdA0cTe;account=alice;"
    "+tamber/note=one\\stwo\\:three\\\\four :alice!~alice@user/alice/host.example.org "
    "PRIVMSG #tamber-dev :Has anyone tried the new build yet?";

void BM_Parse(benchmark::State& state) {
    for (auto _ : state) {
        auto message = IrcMessage::parse(kLine);
        benchmark::DoNotOptimize(message);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kLine.size()));
}
BENCHMARK(BM_Parse);

void BM_Fmt(benchmark::State& state) {
    const IrcMessage message = *IrcMessage::parse(kLine);
    std::string out;
    for (auto _ : state) {
        out.clear();
        message.fmt(out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}
BENCHMARK(BM_Fmt);

}  // namespace
