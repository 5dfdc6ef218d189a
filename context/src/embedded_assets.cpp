/*
 * Serves packed files from constant tables, decoding the Brotli stream afresh on each get. Nothing
 * decoded is kept. iterate, by contrast, hands out the stored streams still compressed, so its
 * callers must decode them or go through get.
 */
#include "context/embedded_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "packed_assets.hpp"

namespace kelto {

namespace {

struct DecoderFree {
    void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

}  // namespace

std::optional<std::vector<uint8_t>> brotli_decode(std::span<const uint8_t> stream) {
    std::unique_ptr<BrotliDecoderState, DecoderFree> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return std::nullopt;
    // Start at the stored length and grow: the output is at least as long for any real page.
    std::vector<uint8_t> out(std::max<size_t>(stream.size(), 1));
    size_t in_left = stream.size();
    const uint8_t* in = stream.data();
    size_t produced = 0;
    while (true) {
        // Space and write position are worked out anew in each round, since growing the vector may
        // have moved its bytes.
        size_t out_left = out.size() - produced;
        uint8_t* next_out = out.data() + produced;
        auto result = BrotliDecoderDecompressStream(decoder.get(), &in_left, &in, &out_left, &next_out, nullptr);
        produced = out.size() - out_left;
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            // The decoder stops at the end of its stream and leaves what follows in in_left, so a
            // rest means extra bytes.
            if (in_left != 0) return std::nullopt;
            out.resize(produced);
            return out;
        // Doubling keeps the rounds few: a stream of 1000 bytes that decodes to 3500 goes through
        // buffers of 1000, 2000 and 4000, and the result is cut to 3500. The first size is at
        // least 1, so doubling always grows it.
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: out.resize(out.size() * 2); break;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the whole stream was given: it is cut short
        case BROTLI_DECODER_RESULT_ERROR: return std::nullopt;
        }
    }
}

std::optional<std::vector<uint8_t>> EmbeddedAssets::get(std::string_view path) const {
    // The search is linear, and if a path were listed twice the first entry would win.
    for (const auto& entry : entries_)
        if (entry.path == path) return brotli_decode(entry.stored);
    return std::nullopt;
}

std::vector<std::pair<std::string_view, std::span<const uint8_t>>> EmbeddedAssets::iterate() const {
    std::vector<std::pair<std::string_view, std::span<const uint8_t>>> all;
    for (const auto& entry : entries_) all.emplace_back(entry.path, entry.stored);
    return all;
}

std::vector<std::string> EmbeddedAssets::csp_hashes(std::string_view path) const {
    // The global hashes come first and are returned for an unknown path too; those of every
    // matching page entry follow, with duplicates kept.
    std::vector<std::string> hashes(global_csp_.begin(), global_csp_.end());
    for (const auto& page : page_csp_)
        if (page.path == path) hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
    return hashes;
}

EmbeddedAssets embedded_assets() { return EmbeddedAssets(packed_assets()); }

}  // namespace kelto
