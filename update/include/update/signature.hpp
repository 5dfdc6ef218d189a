// Signed installers: the installer's bytes, their Ed25519 signature, then the tag "KTSIG\x01\0\0".
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.hpp"
#include "update/slot.hpp"

namespace kelto::update {

inline constexpr std::string_view SIGNATURE_TAG{"KTSIG\x01\0\0", 8};
static_assert(SIGNATURE_SIZE + SIGNATURE_TAG.size() == TRAILER_SIZE);

// Checks that blob ends with the trailer and that its signature covers the bytes before it,
// under trusted_key (base64 of a raw 32-byte Ed25519 public key). Fails with "no trusted key"
// when the key is empty or unusable, else with "bad signature".
base::Result<void> verify_signed(std::span<const uint8_t> blob, std::string_view trusted_key);

// Whether text can be a trusted key setting at all: empty, or 44 base64 symbols ending "=".
constexpr bool plausible_key_text(std::string_view text) {
    if (text.empty()) return true;
    if (text.size() != 44 || text[43] != '=') return false;
    for (char c : text.substr(0, 43)) {
        bool symbol = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                      c == '/';
        if (!symbol) return false;
    }
    return true;
}

}  // namespace kelto::update
