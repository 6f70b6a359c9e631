// The perfect-hash generator must place any key set, and the runtime must then find exactly the
// keys of the set through the provider.
#include "chd_builder.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "packer.h"
#include "runtime/assets.h"

namespace {

using vorntext::pack::build_chd;
using vorntext::runtime::AssetEntry;
using Bytes = std::vector<std::uint8_t>;

// Returns distinct keys that start with a slash, followed by 0 to 24 letters, so "/" alone can
// occur. The set drops repeats, and the loop goes on until enough different keys are there.
std::set<std::string> random_keys(std::mt19937_64& random, std::size_t count) {
    static constexpr std::string_view kAlphabet = "abcXYZ019-_./";
    std::uniform_int_distribution<std::size_t> length(0, 24);
    std::uniform_int_distribution<std::size_t> letter(0, kAlphabet.size() - 1);
    std::set<std::string> keys;
    while (keys.size() < count) {
        std::string key = "/";
        for (std::size_t i = length(random); i > 0; --i) key += kAlphabet[letter(random)];
        keys.insert(key);
    }
    return keys;
}

// Near-identical keys, the kind a page build produces.
std::set<std::string> sequential_keys(std::size_t count) {
    std::set<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) {
        // The two spellings of a number differ in the case of one letter, so a comparison that
        // ignored case would confuse them.
        keys.insert("/assets/chunk-" + std::to_string(i) + ".js");
        if (keys.size() == count) break;
        keys.insert("/assets/Chunk-" + std::to_string(i) + ".js");
    }
    return keys;
}

// Builds a table over the keys (each entry stores its own key, compressed) and checks that every
// key has its own slot, that every key finds its own bytes and that no other key finds anything.
void check_key_set(const std::set<std::string>& key_set, const std::set<std::string>& others,
                   std::uint64_t seed) {
    const std::vector<std::string> keys(key_set.begin(), key_set.end());
    // The views point into keys, which therefore has to stay unchanged as long as the layout is
    // being built and checked.
    const std::vector<std::string_view> views(keys.begin(), keys.end());
    const auto layout = build_chd(views, seed);
    ASSERT_TRUE(layout.ok()) << layout.error();
    ASSERT_EQ(layout->slot_keys.size(), keys.size());
    // slot_keys names, for each slot, the index of the key that belongs there. As many slots as
    // keys and no index twice means that no slot is left empty.
    ASSERT_EQ(std::set<std::size_t>(layout->slot_keys.begin(), layout->slot_keys.end()).size(), keys.size())
        << "two keys share a slot";

    std::vector<Bytes> stored;
    stored.reserve(keys.size());
    std::vector<AssetEntry> slots;
    // Entries are appended in slot order, so the position in slots is the slot number chd_locate
    // must return. Since the content is the key itself, a lookup that lands in the wrong slot
    // returns visibly wrong bytes.
    for (const std::size_t key : layout->slot_keys) {
        stored.push_back(*vorntext::pack::compress_brotli(Bytes(keys[key].begin(), keys[key].end()), 0));
        slots.push_back(AssetEntry{keys[key], stored.back()});
    }
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        // The seed is taken from the layout, because the displacements belong to that one.
        EXPECT_EQ(
            vorntext::runtime::chd_locate(slots[slot].key, layout->seed, layout->displacements, slots.size()),
            slot);
    }
    const auto provider = vorntext::runtime::make_embedded_asset_provider(
        {.entries = {layout->seed, layout->displacements, slots}, .global_digests = {}, .page_digests = {}});
    for (const std::string& key : keys) {
        // The comparison is with the plain key, so the provider must also have unpacked the stored
        // bytes.
        EXPECT_EQ(provider->lookup(key), Bytes(key.begin(), key.end())) << key;
    }
    for (const std::string& other : others) {
        // Random others may happen to be in the set. The rest matter because the hash leads an
        // unknown key to some slot too, so the provider has to compare the stored key before it
        // answers.
        if (!key_set.contains(other)) {
            EXPECT_FALSE(provider->lookup(other).has_value()) << other;
        }
    }
}

TEST(ChdBuilder, PlacesRandomKeySetsOfManySizes) {
    // A fixed seed brings a failing key set back on the next run of the same build.
    std::mt19937_64 random(20261217);
    for (const std::size_t count : {1U, 2U, 3U, 7U, 16U, 100U, 1000U, 4000U}) {
        // Sizes up to 1000 get six rounds, 4000 gets two.
        for (int round = 0; round < (count > 1000 ? 2 : 6); ++round) {
            SCOPED_TRACE("keys: " + std::to_string(count) + ", round " + std::to_string(round));
            check_key_set(random_keys(random, count), random_keys(random, 300), random());
        }
    }
}

TEST(ChdBuilder, PlacesNearIdenticalKeys) {
    for (const std::size_t count : {1U, 2U, 50U, 3000U}) {
        SCOPED_TRACE("keys: " + std::to_string(count));
        const auto keys = sequential_keys(count);
        std::set<std::string> others;
        for (const std::string& key : keys) {
            // Near misses on purpose: one character too many at the end, or the leading slash
            // gone. Neither form can be in the set, whose keys begin with a slash and end in
            // ".js".
            others.insert(key + "x");
            others.insert(key.substr(1));
        }
        check_key_set(keys, others, 0);
    }
}

TEST(ChdBuilder, TheSameKeysAndSeedGiveTheSameLayout) {
    const std::vector<std::string_view> keys{"/index.html", "/favicon.png", "/assets/a.js", "/assets/b.css"};
    const auto first = build_chd(keys, 42);
    const auto second = build_chd(keys, 42);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(first->seed, second->seed);
    EXPECT_EQ(first->slot_keys, second->slot_keys);
    // An assertion, since the loop below indexes both lists by the length of the first.
    ASSERT_EQ(first->displacements.size(), second->displacements.size());
    for (std::size_t i = 0; i < first->displacements.size(); ++i) {
        EXPECT_EQ(first->displacements[i].d0, second->displacements[i].d0);
        EXPECT_EQ(first->displacements[i].d1, second->displacements[i].d1);
    }
}

// No keys is a valid input with an empty result, not an error.
TEST(ChdBuilder, AnEmptySetGivesAnEmptyIndex) {
    const auto layout = build_chd({}, 5);
    ASSERT_TRUE(layout.ok());
    EXPECT_TRUE(layout->slot_keys.empty());
    EXPECT_TRUE(layout->displacements.empty());
}

// Equal keys hash alike under any seed, so no layout can separate them. The builder has to report
// this, and the message must name the key.
TEST(ChdBuilder, ADuplicateKeyIsRefused) {
    const std::vector<std::string_view> keys{"/a", "/b", "/a"};
    const auto layout = build_chd(keys, 0);
    ASSERT_FALSE(layout.ok());
    EXPECT_NE(layout.error().find("/a"), std::string::npos);
}

}  // namespace
