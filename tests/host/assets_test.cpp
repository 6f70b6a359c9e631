// The embedded asset table as the program carries it, and the provider's edge cases on small
// tables built here.
#include "runtime/assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "chd_builder.h"
#include "csp_digests.h"
#include "packer.h"
#include "runtime/generated.h"

namespace {

namespace fs = std::filesystem;
using vorntext::runtime::AssetEntry;
using vorntext::runtime::AssetProvider;
using vorntext::runtime::chd_locate;
using vorntext::runtime::EmbeddedAssets;
using vorntext::runtime::make_embedded_asset_provider;
using Bytes = std::vector<std::uint8_t>;

const fs::path kDist = fs::path(VORNTEXT_SOURCE_DIR) / "dist";

// A file that cannot be opened reads as empty bytes, not as an error.
Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Every file of the built page folder by key, as the build step should have packed it.
std::map<std::string, Bytes> dist_files() {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(kDist)) {
        if (entry.is_regular_file()) {
            // Keys are the path below the folder with a leading slash, so dist/assets/a.js becomes
            // "/assets/a.js". generic_string keeps the separators forward slashes on each
            // platform.
            files["/" + entry.path().lexically_relative(kDist).generic_string()] = read_file(entry.path());
        }
    }
    return files;
}

// Finds the script by its suffix, so no test has to spell out its file name. It takes the first
// match in key order and returns an empty key when there is none, which the caller must check.
std::string script_key() {
    for (const auto& [key, bytes] : dist_files()) {
        if (key.ends_with(".js")) return key;
    }
    return {};
}

// GoogleTest builds a new fixture for each test, so each one starts with its own provider over the
// compiled-in table.
class EmbeddedTable : public ::testing::Test {
protected:
    std::unique_ptr<AssetProvider> provider =
        make_embedded_asset_provider(vorntext::generated::embedded_assets);
};

TEST_F(EmbeddedTable, IndexHtmlGivesTheBuiltDocument) {
    const auto document = provider->lookup("/index.html");
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(*document, read_file(kDist / "index.html"));
}

TEST_F(EmbeddedTable, EveryFileOfThePageRoundTrips) {
    const auto files = dist_files();
    ASSERT_FALSE(files.empty());
    // Equal counts, together with the lookups below, mean that the table has neither missing nor
    // extra files.
    EXPECT_EQ(provider->listing().size(), files.size());
    for (const auto& [key, bytes] : files) {
        const auto found = provider->lookup(key);
        ASSERT_TRUE(found.has_value()) << key;
        EXPECT_EQ(*found, bytes) << key;
    }
}

// The provider does no clean-up of keys: case, a missing or doubled slash and a trailing space
// each make a different key. Falling back to another page is not its job.
TEST_F(EmbeddedTable, KeysThatAreNotExactlyAFileGiveNothing) {
    for (const std::string_view key :
         {"/index.htm", "/INDEX.html", "/Index.html", "/index.HTML", "index.html", "/index.html/",
          "//index.html", "/index.html ", "", "/", "/assets", "/nothing-here.js"}) {
        EXPECT_FALSE(provider->lookup(key).has_value()) << '"' << key << '"';
    }
}

TEST_F(EmbeddedTable, AnAbsentKeyLandingOnAnOccupiedSlotGivesNothing) {
    const auto& entries = vorntext::generated::embedded_assets.entries;
    // The index is minimal: every slot holds an entry, so any absent key hashes onto one.
    for (const std::string_view key : {"/index.htm", "/assets/other.js", "/favicon.ico"}) {
        // Locating only computes a slot and does not tell whether the key is there. Lookup must
        // compare the key stored in that slot; otherwise "/index.htm" would return the bytes of
        // whichever file lives there.
        const auto slot = chd_locate(key, entries.seed, entries.displacements, entries.slots.size());
        ASSERT_TRUE(slot.has_value());
        ASSERT_NE(entries.slots[*slot].key, key);
        EXPECT_FALSE(entries.slots[*slot].stored.empty());
        EXPECT_FALSE(provider->lookup(key).has_value()) << key;
    }
}

TEST_F(EmbeddedTable, ListingYieldsTheStoredBytesInSlotOrder) {
    const auto files = dist_files();
    const auto listing = provider->listing();
    const auto& slots = vorntext::generated::embedded_assets.entries.slots;
    ASSERT_EQ(listing.size(), slots.size());
    for (std::size_t slot = 0; slot < listing.size(); ++slot) {
        const auto& [key, stored] = listing[slot];
        EXPECT_EQ(key, slots[slot].key);
        // Equal addresses prove that the listing gives views of the table's own bytes.
        EXPECT_EQ(stored.data(), slots[slot].stored.data()) << "listing copies instead of handing out";
        ASSERT_TRUE(files.contains(std::string(key))) << key;
        const Bytes& raw = files.at(std::string(key));
        // The stored bytes must differ from the file, which shows that the listing hands them out
        // still compressed. The next check shows that they decompress to it.
        EXPECT_NE(Bytes(stored.begin(), stored.end()), raw) << key;
        EXPECT_EQ(vorntext::runtime::decompress_brotli(stored), raw) << key;
    }
}

TEST_F(EmbeddedTable, GlobalDigestIsThatOfTheDecompressedScript) {
    const std::string key = script_key();
    ASSERT_FALSE(key.empty());
    const auto script = provider->lookup(key);
    ASSERT_TRUE(script.has_value());
    const auto& global = vorntext::generated::embedded_assets.global_digests;
    ASSERT_EQ(global.size(), 1U);
    // The digest covers the decompressed script because a browser hashes the text it runs, not the
    // stored stream.
    EXPECT_EQ(global[0], vorntext::pack::csp_sha256_source(*script));
    // The length is 8 for the opening quote and "sha256-", 44 for 32 bytes in base64, and 1 for
    // the closing quote: 53.
    EXPECT_EQ(global[0].size(), 53U);
    EXPECT_TRUE(global[0].starts_with("'sha256-"));
    EXPECT_TRUE(global[0].ends_with("'"));
}

TEST_F(EmbeddedTable, DigestsForTheDocumentAreExactlyTheGlobalList) {
    const auto& global = vorntext::generated::embedded_assets.global_digests;
    EXPECT_EQ(provider->digests_for_page("/index.html"),
              std::vector<std::string_view>(global.begin(), global.end()));
    // With no digests for single pages in the table, the document's list can only be the global
    // one.
    EXPECT_TRUE(vorntext::generated::embedded_assets.page_digests.slots.empty());
}

// Compares addresses as well as keys, so a setup that moved or rebuilt the stored data would be
// noticed.
TEST_F(EmbeddedTable, SetupDoesNothingVisible) {
    const auto before = provider->listing();
    provider->setup();
    const auto after = provider->listing();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].first, before[i].first);
        EXPECT_EQ(after[i].second.data(), before[i].second.data());
    }
    EXPECT_TRUE(provider->lookup("/index.html").has_value());
}

// A table built here, in the shape the build step generates, with damaged streams in it.
class SmallTable : public ::testing::Test {
protected:
    // Builds both tables by the same steps: lay out the keys, then fill the slots in the order the
    // layout gives. The names and streams are paired by position, so a new case has to go at the
    // same index in stored_ and keys_.
    void SetUp() override {
        const Bytes good = *vorntext::pack::compress_brotli(bytes_of("hello, table"), 11);
        // Brotli carries no checksum: a damaged byte is caught only where it breaks the format,
        // here a reserved window size in the stream header.
        Bytes bad_header = good;
        bad_header[0] = 0x11;
        Bytes truncated(good.begin(), good.end() - 2);
        // The stream itself is intact here and has one extra byte after its end.
        Bytes trailing = good;
        trailing.push_back(0);
        stored_ = {good, bad_header, truncated, trailing, Bytes{}, Bytes{0xff, 0xff, 0xff}};
        keys_ = {"/good.txt",     "/bad-header.txt", "/truncated.txt",
                 "/trailing.txt", "/empty.txt",      "/garbage.txt"};

        std::vector<std::string_view> views(keys_.begin(), keys_.end());
        auto layout = vorntext::pack::build_chd(views, 7);
        ASSERT_TRUE(layout.ok()) << layout.error();
        layout_ = std::move(layout).value();
        // slot_keys gives, for each slot, the index of the key that belongs there. If it began
        // with 2, "/truncated.txt" would go into slot 0. Pushing the entries in any other order
        // would leave keys in slots where lookup does not search.
        for (const std::size_t key : layout_.slot_keys)
            entries_.push_back(AssetEntry{keys_[key], stored_[key]});

        page_keys_ = {"/index.html", "/other.html"};
        std::vector<std::string_view> page_views(page_keys_.begin(), page_keys_.end());
        auto page_layout = vorntext::pack::build_chd(page_views, 99);
        ASSERT_TRUE(page_layout.ok());
        page_layout_ = std::move(page_layout).value();
        // Here key is an index into page_keys_, so 0 means "/index.html" in whichever slot it
        // lands. The spans point into the fixture's source lists, which must therefore live as
        // long as the pages.
        for (const std::size_t key : page_layout_.slot_keys) {
            pages_.push_back(vorntext::runtime::PageDigests{
                page_keys_[key], key == 0 ? std::span<const std::string_view>(index_sources_)
                                          : std::span<const std::string_view>(other_sources_)});
        }
    }

    // Makes a new provider on each call. Each seed and its displacements must come from the same
    // layout that ordered the entries beside them, or keys would hash to the wrong slots.
    std::unique_ptr<AssetProvider> provider() const {
        return make_embedded_asset_provider(EmbeddedAssets{
            .entries = {layout_.seed, layout_.displacements, entries_},
            .global_digests = global_,
            .page_digests = {page_layout_.seed, page_layout_.displacements, pages_},
        });
    }

    std::vector<Bytes> stored_;
    std::vector<std::string> keys_;
    vorntext::pack::ChdLayout layout_;
    std::vector<AssetEntry> entries_;
    std::vector<std::string> page_keys_;
    vorntext::pack::ChdLayout page_layout_;
    std::vector<vorntext::runtime::PageDigests> pages_;
    const std::vector<std::string_view> global_{"'sha256-global'"};
    const std::vector<std::string_view> index_sources_{"'sha256-inline-a'", "'sha256-inline-b'"};
    const std::vector<std::string_view> other_sources_{"'sha256-other'"};
};

TEST_F(SmallTable, AnIntactStreamDecompresses) {
    EXPECT_EQ(provider()->lookup("/good.txt"), bytes_of("hello, table"));
}

// Damage must give no value at all, not the part that could still be decoded. Zero stored bytes
// count as damage too, since even an empty file compresses to a stream of at least one byte.
TEST_F(SmallTable, ADamagedStreamGivesNothing) {
    const auto table = provider();
    for (const char* key :
         {"/bad-header.txt", "/truncated.txt", "/trailing.txt", "/empty.txt", "/garbage.txt"}) {
        EXPECT_FALSE(table->lookup(key).has_value()) << key;
    }
}

// The order matters to the comparison: global digests first, then the page's own in their listed
// order. An unknown page still gets the global ones, and not those of the page whose slot it
// hashes to.
TEST_F(SmallTable, DigestsForAPageAreTheGlobalOnesThenItsOwn) {
    const auto table = provider();
    EXPECT_EQ(table->digests_for_page("/index.html"),
              (std::vector<std::string_view>{"'sha256-global'", "'sha256-inline-a'", "'sha256-inline-b'"}));
    EXPECT_EQ(table->digests_for_page("/other.html"),
              (std::vector<std::string_view>{"'sha256-global'", "'sha256-other'"}));
    EXPECT_EQ(table->digests_for_page("/missing.html"), (std::vector<std::string_view>{"'sha256-global'"}));
}

// A default table has no slots for a key to land in, so lookup must give nothing without indexing
// into it.
TEST(EmptyTable, GivesNothingAndListsNothing) {
    const auto table = make_embedded_asset_provider(EmbeddedAssets{});
    EXPECT_FALSE(table->lookup("/index.html").has_value());
    EXPECT_TRUE(table->listing().empty());
    EXPECT_TRUE(table->digests_for_page("/index.html").empty());
}

TEST(DecompressBrotli, GrowsPastTheStoredLength) {
    // Highly compressible: the output is far larger than the stored length it starts with.
    const Bytes raw(1 << 20, 'x');
    // The input is 1,048,576 equal bytes, and the check below requires fewer than 10,485 stored
    // ones. The output is thus over 100 times the stored length, so a buffer sized from that
    // length has to grow without losing what is already written.
    const Bytes stored = *vorntext::pack::compress_brotli(raw, 5);
    ASSERT_LT(stored.size(), raw.size() / 100);
    EXPECT_EQ(vorntext::runtime::decompress_brotli(stored), raw);
}

}  // namespace
