/*
 * Benchmarks the SHA-256 primitives: PBKDF2 at 4096 iterations, hashing 64 KiB, a short HMAC, and
 * one block compression in both its portable and accelerated forms. The two compression benchmarks
 * share one helper that compresses the same block again and again into one set of state words.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "protocol/sha256.hpp"
#include "protocol/sha256_compress.hpp"

namespace {

using tamber::protocol::hmac_sha256;
using tamber::protocol::pbkdf2_hmac_sha256;
using tamber::protocol::sha256_digest;

// The SCRAM-SHA-256 key derivation at the iteration count servers commonly send.
void BM_Pbkdf2HmacSha256_4096(benchmark::State& state) {
    const std::string password = "correct horse battery staple";
    const std::string salt = "QSXCR+Q6sek8bf92";
    for (auto _ : state) benchmark::DoNotOptimize(pbkdf2_hmac_sha256(password, salt, 4096));
    // Items count PBKDF2 iterations, so the reported rate is per iteration rather than per
    // derivation.
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_Pbkdf2HmacSha256_4096)->Unit(benchmark::kMillisecond);

void BM_Sha256_64KiB(benchmark::State& state) {
    const std::string data(64 * 1024, 'x');
    for (auto _ : state) benchmark::DoNotOptimize(sha256_digest(data));
    // Setting bytes processed makes the report a throughput in bytes per second.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_Sha256_64KiB);

void BM_HmacSha256_Short(benchmark::State& state) {
    const std::string key(32, 'k');
    for (auto _ : state) benchmark::DoNotOptimize(hmac_sha256(key, "Client Key"));
}
BENCHMARK(BM_HmacSha256_Short);

namespace detail = tamber::protocol::sha256_detail;

void run_compression(benchmark::State& state,
                     void (*compress)(detail::Words&, const unsigned char*)) {
    // The state words are never reset, so each call compresses onto the previous call's output.
    detail::Words words{};
    const unsigned char block[64] = {1, 2, 3};
    for (auto _ : state) {
        compress(words, block);
        // Marking the words as used keeps the compiler from dropping calls whose result is never
        // read.
        benchmark::DoNotOptimize(words);
    }
}

// One block compression each way: the plain form is what machines without SHA
// instructions run (PBKDF2 4096 costs 8194 compressions).
void BM_CompressPortable(benchmark::State& state) {
    run_compression(state, detail::compress_portable);
}
BENCHMARK(BM_CompressPortable);

void BM_CompressAccelerated(benchmark::State& state) {
    // Processors without SHA instructions report an error for this benchmark instead of calling
    // the accelerated form.
    if (!detail::has_accelerated()) {
        state.SkipWithError("no SHA instructions on this processor");
        return;
    }
    run_compression(state, detail::compress_accelerated);
}
BENCHMARK(BM_CompressAccelerated);

}  // namespace
