#include "update/signature.hpp"

#include <openssl/err.h>

#include "openssl.hpp"
#include "update/base64.hpp"

namespace kelto::update {
namespace {

constexpr size_t KEY_SIZE = 32;

Pkey trusted_public_key(std::string_view text) {
    auto raw = decode_lenient_base64(text);
    if (!raw || raw->size() != KEY_SIZE) return nullptr;
    return Pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size()));
}

}  // namespace

base::Result<void> verify_signed(std::span<const uint8_t> blob, std::string_view trusted_key) {
    Pkey key = trusted_public_key(trusted_key);
    if (!key) return base::fail("no trusted key");
    if (blob.size() < TRAILER_SIZE) return base::fail("bad signature");
    auto installer = blob.first(blob.size() - TRAILER_SIZE);
    auto signature = blob.subspan(installer.size(), SIGNATURE_SIZE);
    auto tag = blob.last(SIGNATURE_TAG.size());
    if (!std::equal(tag.begin(), tag.end(), SIGNATURE_TAG.begin())) return base::fail("bad signature");
    // Ed25519 signs the message in one pass: no streaming update exists for it.
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), installer.data(), installer.size()) != 1) {
        ERR_clear_error();  // the queue is per thread: leave nothing for the next OpenSSL user
        return base::fail("bad signature");
    }
    return {};
}

}  // namespace kelto::update
