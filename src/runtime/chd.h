#pragma once
// The hash and slot function of our CHD perfect-hash index. The build step and the runtime must
// agree on every bit of it: the build step chooses the seed and the displacement pairs with these
// functions, the runtime finds a key's slot with them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vorntext::runtime {

struct DisplacementPair {
    std::uint32_t d0;
    std::uint32_t d1;
};

// 64-bit hash of a key under a seed. Different seeds give unrelated hashes, so a build step that
// meets a collision can simply try the next seed.
std::uint64_t chd_hash(std::string_view key, std::uint64_t seed);

// Which displacement pair (bucket) a hash uses; bucket_count > 0.
std::size_t chd_bucket(std::uint64_t hash, std::size_t bucket_count);

// The slot a hash lands in with the pair of its bucket; slot_count > 0.
std::size_t chd_slot(std::uint64_t hash, DisplacementPair pair, std::size_t slot_count);

// One hash, one displacement pair: the only slot where `key` can be. Nothing for an empty index.
// The caller still compares the key stored in that slot.
std::optional<std::size_t> chd_locate(std::string_view key, std::uint64_t seed,
                                      std::span<const DisplacementPair> displacements,
                                      std::size_t slot_count);

}  // namespace vorntext::runtime
