/*
 * Looks up assets and page digests in the generated hash tables and unpacks Brotli data on demand.
 * Each successful lookup decompresses afresh into a buffer the caller owns, and nothing is cached.
 * Keys, digests and listed bytes are handed out as views into the generated data, so they stay
 * valid only as long as that data does.
 */
#include "runtime/assets.h"

#include <brotli/decode.h>

#include <algorithm>

namespace vorntext::runtime {

namespace {

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using DecoderHandle = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

// One hash, one displacement pair, one key comparison.
template <typename Value, typename KeyOf>
const Value* find_in(const ChdTable<Value>& table, std::string_view key, KeyOf key_of) {
    // Hashing tells apart the keys the table was built from, but a foreign key can still land on
    // an occupied slot. The key comparison below turns that case into a miss.
    const auto slot = chd_locate(key, table.seed, table.displacements, table.slots.size());
    if (!slot) return nullptr;
    const Value& candidate = table.slots[*slot];
    return key_of(candidate) == key ? &candidate : nullptr;
}

class EmbeddedAssetProvider final : public AssetProvider {
public:
    explicit EmbeddedAssetProvider(EmbeddedAssets assets) : assets_(assets) {}

    void setup() override {}

    [[nodiscard]] std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const override {
        const AssetEntry* entry =
            find_in(assets_.entries, key, [](const AssetEntry& candidate) { return candidate.key; });
        if (entry == nullptr) return std::nullopt;
        // Damaged data gives the same empty result as an unknown key, so callers cannot tell the
        // two apart.
        return decompress_brotli(entry->stored);
    }

    [[nodiscard]] std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> listing()
        const override {
        std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> entries;
        entries.reserve(assets_.entries.slots.size());
        // Lists the bytes as stored, still compressed, in slot order rather than sorted by key.
        for (const AssetEntry& entry : assets_.entries.slots) entries.emplace_back(entry.key, entry.stored);
        return entries;
    }

    // The digests shared by all pages come first, then those of this page. An unknown page gets
    // just the shared ones.
    [[nodiscard]] std::vector<std::string_view> digests_for_page(std::string_view html_key) const override {
        std::vector<std::string_view> sources(assets_.global_digests.begin(), assets_.global_digests.end());
        const PageDigests* own = find_in(assets_.page_digests, html_key,
                                         [](const PageDigests& candidate) { return candidate.page; });
        if (own != nullptr) sources.insert(sources.end(), own->sources.begin(), own->sources.end());
        return sources;
    }

private:
    EmbeddedAssets assets_;
};

}  // namespace

std::unique_ptr<AssetProvider> make_embedded_asset_provider(EmbeddedAssets assets) {
    return std::make_unique<EmbeddedAssetProvider>(assets);
}

std::optional<std::vector<std::uint8_t>> decompress_brotli(std::span<const std::uint8_t> stored) {
    const DecoderHandle decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return std::nullopt;

    std::vector<std::uint8_t> out;
    // At least one byte, because the buffer grows by doubling and zero would never grow.
    out.resize(std::max<std::size_t>(stored.size(), 1));
    std::size_t produced = 0;
    const std::uint8_t* next_in = stored.data();
    std::size_t available_in = stored.size();
    for (;;) {
        // Worked out again on each turn, since the resize below may move the buffer. The input
        // position and the decoder state carry over, so decoding resumes where it stopped.
        std::uint8_t* next_out = out.data() + produced;
        std::size_t available_out = out.size() - produced;
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        produced = out.size() - available_out;
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Exactly one stream: bytes after its end mean the entry is not what was stored.
                if (available_in != 0) return std::nullopt;
                out.resize(produced);
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                // 1000 stored bytes that unpack to 3500 take buffers of 1000, 2000 and 4000 bytes;
                // success then trims the size to the 3500 produced.
                out.resize(out.size() * 2);
                break;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the whole stream was given: truncated
            case BROTLI_DECODER_RESULT_ERROR:
            default:
                return std::nullopt;
        }
    }
}

}  // namespace vorntext::runtime
