#include "runtime/chd.h"

namespace vorntext::runtime {

namespace {

// Final avalanche step (MurmurHash3's fmix64): every input bit reaches every output bit, so the
// low and high halves and the bucket below behave as independent values.
std::uint64_t mix64(std::uint64_t value) {
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ULL;
    value ^= value >> 33;
    return value;
}

}  // namespace

std::uint64_t chd_hash(std::string_view key, std::uint64_t seed) {
    std::uint64_t hash = 0xcbf29ce484222325ULL ^ mix64(seed + 0x9e3779b97f4a7c15ULL);
    for (const char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return mix64(hash ^ (key.size() * 0x9e3779b97f4a7c15ULL) ^ seed);
}

std::size_t chd_bucket(std::uint64_t hash, std::size_t bucket_count) {
    return static_cast<std::size_t>(mix64(hash ^ 0x5bd1e9955bd1e995ULL) % bucket_count);
}

std::size_t chd_slot(std::uint64_t hash, DisplacementPair pair, std::size_t slot_count) {
    // Everything reduced below slot_count (< 2^32) first, so the product cannot overflow.
    const std::uint64_t n = slot_count;
    const std::uint64_t f1 = (hash & 0xffffffffULL) % n;
    const std::uint64_t f2 = (hash >> 32) % n;
    return static_cast<std::size_t>((f1 + (pair.d0 % n) * f2 % n + pair.d1 % n) % n);
}

std::optional<std::size_t> chd_locate(std::string_view key, std::uint64_t seed,
                                      std::span<const DisplacementPair> displacements,
                                      std::size_t slot_count) {
    if (slot_count == 0 || displacements.empty()) return std::nullopt;
    const std::uint64_t hash = chd_hash(key, seed);
    return chd_slot(hash, displacements[chd_bucket(hash, displacements.size())], slot_count);
}

}  // namespace vorntext::runtime
