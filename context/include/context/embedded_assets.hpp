// The packaged front-end files: constant tables of Brotli streams made when the program is built.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/context.hpp"

namespace kelto {

struct AssetEntry {
    std::string_view path;            // begins with "/"
    std::span<const uint8_t> stored;  // Brotli stream
};

struct PageCspHashes {
    std::string_view path;
    std::span<const std::string_view> hashes;
};

// A small movable value over static tables; it owns no bytes. A lookup matches the path byte
// for byte and decodes on every call, so any number of gets may run at once.
class EmbeddedAssets final : public fw::AssetProvider {
public:
    explicit EmbeddedAssets(std::span<const AssetEntry> entries, std::span<const std::string_view> global_csp = {},
                            std::span<const PageCspHashes> page_csp = {})
        : entries_(entries), global_csp_(global_csp), page_csp_(page_csp) {}

    std::optional<std::vector<uint8_t>> get(std::string_view path) const override;
    std::vector<std::pair<std::string_view, std::span<const uint8_t>>> iterate() const override;
    std::vector<std::string> csp_hashes(std::string_view path) const override;

private:
    std::span<const AssetEntry> entries_;
    std::span<const std::string_view> global_csp_;
    std::span<const PageCspHashes> page_csp_;
};

// The files packed from dist-stub/ at build time, with no CSP hashes.
EmbeddedAssets embedded_assets();

// A whole Brotli stream decoded; none when it is damaged, cut short or followed by extra bytes.
std::optional<std::vector<uint8_t>> brotli_decode(std::span<const uint8_t> stream);

}  // namespace kelto
