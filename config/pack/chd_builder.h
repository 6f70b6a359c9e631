#pragma once
// Chooses a seed and displacement pairs that put every key of a set in a slot of its own
// (a minimal perfect hash in the CHD scheme), using the runtime's own hash and slot functions.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "runtime/chd.h"
#include "runtime/result.h"

namespace vorntext::pack {

struct ChdLayout {
    std::uint64_t seed = 0;
    std::vector<runtime::DisplacementPair> displacements;
    std::vector<std::size_t> slot_keys;  // slot -> index of the key in the input
};

// Deterministic: the same keys and first seed give the same layout. Tries seeds from first_seed
// on; fails only when no seed works, which for distinct keys means something is badly wrong.
runtime::Result<ChdLayout> build_chd(std::span<const std::string_view> keys, std::uint64_t first_seed);

}  // namespace vorntext::pack
