#pragma once
#include <cstdint>
#include <string_view>

namespace vorntext::runtime {
std::uint64_t chd_hash(std::string_view key, std::uint64_t seed);
}
