/*
 * Builds the layout by search: `build_chd` refuses oversized sets and duplicates, then runs
 * `try_seed` with successive seeds until one yields a complete layout. For its seed, `try_seed`
 * groups the keys into buckets by hash and looks for one displacement pair per bucket that sends
 * its keys to free, distinct slots. There are as many slots as keys, so success fills the table
 * exactly. Seed, pairs and slot order come from the same attempt and are valid only together.
 */
#include "chd_builder.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <unordered_set>

namespace vorntext::pack {

namespace {

// Average keys per bucket: larger buckets mean fewer pairs but a longer search.
constexpr std::size_t kKeysPerBucket = 4;
constexpr std::uint64_t kSeedAttempts = 1000;

std::optional<ChdLayout> try_seed(std::span<const std::string_view> keys, std::uint64_t seed) {
    const std::size_t n = keys.size();
    // Rounds up: 9 keys make (9 + 3) / 4 = 3 buckets, and a set that is not empty has at least
    // one.
    const std::size_t bucket_count = (n + kKeysPerBucket - 1) / kKeysPerBucket;

    // Kept because the search below needs the hash of a key again for each pair it tries.
    std::vector<std::uint64_t> hashes(n);
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < n; ++i) {
        hashes[i] = runtime::chd_hash(keys[i], seed);
        buckets[runtime::chd_bucket(hashes[i], bucket_count)].push_back(i);
    }

    // Largest buckets first, while the table is still empty enough to give them room.
    std::vector<std::size_t> order(bucket_count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable, so buckets of equal size stay in index order and the layout does not depend on how
    // the library sorts.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    constexpr std::size_t kFree = std::numeric_limits<std::size_t>::max();
    ChdLayout layout;
    layout.seed = seed;
    layout.displacements.assign(bucket_count, runtime::DisplacementPair{0, 0});
    layout.slot_keys.assign(n, kFree);

    std::vector<std::size_t> candidate;
    for (const std::size_t bucket : order) {
        const std::vector<std::size_t>& members = buckets[bucket];
        if (members.empty()) continue;
        bool placed = false;
        for (std::uint64_t d0 = 0; d0 < n && !placed; ++d0) {
            for (std::uint64_t d1 = 0; d1 < n && !placed; ++d1) {
                // Narrowing loses nothing: d0 and d1 stay below n, which `build_chd` limits to 32
                // bits.
                const runtime::DisplacementPair pair{static_cast<std::uint32_t>(d0),
                                                     static_cast<std::uint32_t>(d1)};
                candidate.clear();
                bool fits = true;
                for (const std::size_t key : members) {
                    const std::size_t slot = runtime::chd_slot(hashes[key], pair, n);
                    // `candidate` holds the slots this bucket has claimed under the current pair.
                    // They are not in `slot_keys` yet, so both must be checked, and a pair that
                    // fails leaves nothing to undo.
                    if (layout.slot_keys[slot] != kFree ||
                        std::find(candidate.begin(), candidate.end(), slot) != candidate.end()) {
                        fits = false;
                        break;
                    }
                    candidate.push_back(slot);
                }
                if (!fits) continue;
                for (std::size_t i = 0; i < members.size(); ++i) layout.slot_keys[candidate[i]] = members[i];
                layout.displacements[bucket] = pair;
                placed = true;
            }
        }
        // Two keys of this bucket share both hash halves: no pair separates them under this seed.
        if (!placed) return std::nullopt;
    }
    return layout;
}

}  // namespace

runtime::Result<ChdLayout> build_chd(std::span<const std::string_view> keys, std::uint64_t first_seed) {
    if (keys.size() > std::numeric_limits<std::uint32_t>::max()) {
        return runtime::make_error("too many keys for a perfect-hash index");
    }
    std::unordered_set<std::string_view> seen;
    for (const std::string_view key : keys) {
        // Equal keys hash alike under any seed, so a duplicate would use up the whole search
        // before failing.
        if (!seen.insert(key).second) {
            return runtime::make_error("the key \"" + std::string(key) + "\" appears twice");
        }
    }
    if (keys.empty()) return ChdLayout{.seed = first_seed, .displacements = {}, .slot_keys = {}};
    for (std::uint64_t attempt = 0; attempt < kSeedAttempts; ++attempt) {
        if (auto layout = try_seed(keys, first_seed + attempt)) return std::move(*layout);
    }
    return runtime::make_error("no seed of " + std::to_string(kSeedAttempts) + " tried places " +
                               std::to_string(keys.size()) + " keys in slots of their own");
}

}  // namespace vorntext::pack
