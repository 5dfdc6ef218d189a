// Shared by the update tests: keys and signed installers.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "openssl.hpp"
#include "update/signature.hpp"

namespace update_test {

using Bytes = std::vector<uint8_t>;

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline std::string base64(std::span<const uint8_t> bytes) {
    // Four characters for each started group of three bytes, and one more because EVP_EncodeBlock
    // also writes a closing NUL. For 32 bytes that is 4 * 11 + 1 = 45.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), int(bytes.size()));
    // The returned count leaves the NUL out, so this cuts it off: 45 becomes 44.
    text.resize(size_t(n));
    return text;
}

// Lets a unique_ptr own a BIO.
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// A fresh Ed25519 key pair.
class TestKey {
public:
    TestKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {
        if (!key_) throw std::runtime_error("key generation failed");
    }

    // As the build setting carries it.
    std::string public_base64() const {
        // A raw Ed25519 public key is 32 bytes long.
        Bytes raw(32);
        size_t size = raw.size();
        EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &size);
        return base64(raw);
    }

    Bytes sign(std::span<const uint8_t> message) const {
        kelto::update::MdCtx ctx(EVP_MD_CTX_new());
        Bytes signature(kelto::SIGNATURE_SIZE);
        // Tells EVP_DigestSign how much room there is, and receives the length written.
        size_t size = signature.size();
        // The digest must be null: Ed25519 hashes the message itself and can only sign it in one
        // call, not through updates.
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get());
        EVP_DigestSign(ctx.get(), signature.data(), &size, message.data(), message.size());
        return signature;
    }

    // installer, its signature, the tag.
    Bytes signed_blob(std::span<const uint8_t> installer) const {
        Bytes blob(installer.begin(), installer.end());
        // The signature covers the installer alone, not the tag.
        Bytes signature = sign(installer);
        blob.insert(blob.end(), signature.begin(), signature.end());
        blob.insert(blob.end(), kelto::update::SIGNATURE_TAG.begin(), kelto::update::SIGNATURE_TAG.end());
        return blob;
    }

    void write_private_pem(const std::filesystem::path& path) const {
        // Freed on return, which closes the file, so the caller can hand it to another program at
        // once.
        std::unique_ptr<BIO, BioFree> bio(BIO_new_file(path.c_str(), "w"));
        // No cipher and no passphrase, so the key can be read without a prompt.
        PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
    }

private:
    kelto::update::Pkey key_;
};

// Some installer-like bytes.
inline Bytes pattern_bytes(size_t size, uint32_t seed = 1) {
    Bytes bytes(size);
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after very short
        // periods.
        b = uint8_t(seed >> 24);
    }
    return bytes;
}

}  // namespace update_test
