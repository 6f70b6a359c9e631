// Benchmarks of the embedded asset table, run by scripts/bench.sh:
//   vorntext_asset_bench sizes    the page script's size, raw and stored
//   vorntext_asset_bench lookup   lookup + decompress per request, against a plain memcpy
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/assets.h"
#include "runtime/generated.h"

namespace {

using Clock = std::chrono::steady_clock;

// The page script of the reference build that these figures are held against.
constexpr double kReferenceScriptRaw = 428337;
// Both reference sizes are byte counts held as doubles, so the divisions in sizes() keep their
// fraction. The 0.75 target allows a stored script of 97030 bytes (0.75 * 129374 = 97030.5).
constexpr double kReferenceScriptStored = 129374;

// One figure for the table of scripts/bench.sh (see scripts/bench/lib/record.mjs); names are plain
// text without quotes or backslashes.
void record(const std::string& name, double value, const char* unit, double floor, double ratio, double limit,
            const char* target) {
    // Recording is optional: without this variable the figures are only printed.
    const char* path = std::getenv("VORNTEXT_BENCH_RECORD");  // NOLINT(concurrency-mt-unsafe)
    if (path == nullptr) return;
    // Append mode lets the several records of one run add up instead of replacing each other.
    std::FILE* file = std::fopen(path, "a");
    if (file == nullptr) return;
    // A negative number means "no such figure" and becomes JSON null: lookup() passes -1 as its
    // limit, while 0.80 is written as 0.800000.
    const auto optional = [](double number) {
        return number < 0 ? std::string("null") : std::to_string(number);
    };
    // The strings go in unescaped, so a quote in a name would break the JSON line. The temporaries
    // from optional() live until the call ends, which keeps their c_str() valid.
    std::fprintf(file,
                 "{\"name\":\"%s\",\"value\":%f,\"unit\":\"%s\",\"floor\":%s,\"ratio\":%f,\"limit\":%s,"
                 "\"target\":\"%s\"}\n",
                 name.c_str(), value, unit, optional(floor).c_str(), ratio, optional(limit).c_str(), target);
    std::fclose(file);
}

// The empty asm makes the compiler assume the bytes behind the pointer are read. Without it, a
// timed copy whose result nobody uses could be optimised away.
void keep(const void* pointer) { asm volatile("" : : "r"(pointer) : "memory"); }

// Median time of one call, in microseconds: calls are timed in batches long enough for the clock
// to be exact, and the median of the batches is taken.
template <typename Call>
double median_us(Call call) {
    std::size_t batch = 1;
    // Doubles the batch until one run exceeds 200 us: a 3 us call stops at 128, since 64 calls
    // take only 192 us. The 2^24 cap ends the search for calls that cost almost nothing.
    for (;;) {
        const auto start = Clock::now();
        for (std::size_t i = 0; i < batch; ++i) call();
        if (Clock::now() - start > std::chrono::microseconds(200) || batch >= (1U << 24)) break;
        batch *= 2;
    }
    std::vector<double> samples;
    for (int round = 0; round < 31; ++round) {
        const auto start = Clock::now();
        for (std::size_t i = 0; i < batch; ++i) call();
        const std::chrono::duration<double, std::micro> spent = Clock::now() - start;
        samples.push_back(spent.count() / static_cast<double>(batch));
    }
    // With 31 samples this is index 15, which leaves 15 on either side, so a few disturbed batches
    // don't shift the result.
    const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
}

int sizes(const vorntext::runtime::AssetProvider& assets) {
    int found = 0;
    for (const auto& [key, stored] : assets.listing()) {
        if (!key.ends_with(".js")) continue;
        const auto raw = assets.lookup(key);
        if (!raw) return 1;
        const double raw_size = static_cast<double>(raw->size());
        const double stored_size = static_cast<double>(stored.size());
        std::printf("page script raw %.*s: %zu bytes (ratio %.2f to %.0f; target <= 0.80)\n",
                    static_cast<int>(key.size()), key.data(), raw->size(), raw_size / kReferenceScriptRaw,
                    kReferenceScriptRaw);
        std::printf("page script stored %.*s: %zu bytes (ratio %.2f to %.0f; target <= 0.75)\n",
                    static_cast<int>(key.size()), key.data(), stored.size(),
                    stored_size / kReferenceScriptStored, kReferenceScriptStored);
        const std::string script(key);
        record("page script raw " + script, raw_size, "B", kReferenceScriptRaw,
               raw_size / kReferenceScriptRaw, 0.80, "<= 0.80x reference");
        record("page script stored " + script, stored_size, "B", kReferenceScriptStored,
               stored_size / kReferenceScriptStored, 0.75, "<= 0.75x reference");
        ++found;
    }
    // Missing the size targets doesn't affect the exit code; finding no script at all does, as
    // does a failed lookup.
    return found > 0 ? 0 : 1;
}

int lookup(const vorntext::runtime::AssetProvider& assets) {
    double all_lookup = 0;
    double all_copy = 0;
    for (const auto& entry : assets.listing()) {
        const std::string_view key = entry.first;
        const std::span<const std::uint8_t> stored = entry.second;
        // This untimed lookup proves that the key resolves, so the timed one dereferences its
        // result unchecked. Its bytes are also the source for the memcpy.
        const auto reference = assets.lookup(key);
        if (!reference) return 1;
        const double lookup_us = median_us([&] {
            const auto bytes = assets.lookup(key);
            keep(bytes->data());
        });
        // Allocated outside the timed call, so copy_us covers the copy alone, whereas lookup_us
        // also includes releasing each result.
        std::vector<std::uint8_t> target(reference->size());
        const double copy_us = median_us([&] {
            std::memcpy(target.data(), reference->data(), reference->size());
            keep(target.data());
        });
        // Sums the medians per asset, so the final ratio is weighted by time: 10 us against 1 and
        // 90 us against 3 give 100 / 4 = 25, not the mean of 10 and 30.
        all_lookup += lookup_us;
        all_copy += copy_us;
        std::printf("asset lookup %.*s (%zu -> %zu bytes): %.2f us median (ratio %.2f to memcpy %.3f us)\n",
                    static_cast<int>(key.size()), key.data(), stored.size(), reference->size(), lookup_us,
                    lookup_us / copy_us, copy_us);
    }
    std::printf("asset lookup, every asset once: %.2f us (ratio %.2f to memcpy %.3f us)\n", all_lookup,
                all_lookup / all_copy, all_copy);
    record("asset lookup + decompression, every asset once", all_lookup, "us", all_copy,
           all_lookup / all_copy, -1, "");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    const auto assets = vorntext::runtime::make_embedded_asset_provider(vorntext::generated::embedded_assets);
    if (mode == "sizes") return sizes(*assets);
    if (mode == "lookup") return lookup(*assets);
    // Status 2 sets wrong usage apart from the 1 that a failed benchmark returns.
    std::fprintf(stderr, "usage: vorntext_asset_bench sizes|lookup\n");
    return 2;
}
