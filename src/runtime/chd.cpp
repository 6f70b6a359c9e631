#include "runtime/chd.h"

namespace vorntext::runtime {
std::uint64_t chd_hash(std::string_view key, std::uint64_t seed) {
    std::uint64_t hash = 0xcbf29ce484222325ULL ^ seed;
    for (const char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}
}  // namespace vorntext::runtime
