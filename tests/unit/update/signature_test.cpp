// The trailer and signature check, and the signing tool that makes what it accepts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"
#include "update/signature.hpp"

namespace {

using namespace kelto::update;
using update_test::Bytes;
using update_test::TestKey;

// An empty text passes, though verify_signed answers "no trusted key" for it below. These checks
// run at compile time, so a change that breaks them stops the build.
static_assert(plausible_key_text(""));
// 32 bytes make 44 characters with one "=". The two lines below show that the padding is required
// and the URL-safe "-" is not accepted.
static_assert(plausible_key_text("fsn0YSQnbOPbpvhM3Sf+ZosvNvVh+ZftG0OhdyhHlzk="));
static_assert(!plausible_key_text("fsn0YSQnbOPbpvhM3Sf+ZosvNvVh+ZftG0OhdyhHlzk"));
static_assert(!plausible_key_text("fsn0YSQnbOPbpvhM3Sf-ZosvNvVh+ZftG0OhdyhHlzk="));

std::string error_of(const base::Result<void>& result) { return result ? "ok" : result.error(); }

TEST(Signature, AcceptsOnlyTheTrustedSignature) {
    TestKey key, other;
    const Bytes installer = update_test::pattern_bytes(5000);
    // The blob is the installer, then the signature, then the tag; the offsets used below rely on
    // this order.
    const Bytes good = key.signed_blob(installer);
    // Changes a single bit in a copy, so good stays intact for the other rows.
    auto flipped = [&](size_t at) {
        Bytes b = good;
        b[at] ^= 0x01;
        return b;
    };
    const std::string trusted = key.public_base64();
    struct Case {
        std::string name;
        Bytes blob;
        std::string key;
        std::string answer;
    };
    // Offset 10 lies in the installer, installer.size() + 3 in the signature and good.size() - 3
    // in the tag. A well-formed key that does not fit gives "bad signature", but a text that is no
    // 32-byte key gives "no trusted key": 31 bytes are valid base64 and still one byte short.
    const std::vector<Case> cases = {
        {"good", good, trusted, "ok"},
        {"empty installer", key.signed_blob({}), trusted, "ok"},
        {"other key", good, other.public_base64(), "bad signature"},
        {"installer byte", flipped(10), trusted, "bad signature"},
        {"signature byte", flipped(installer.size() + 3), trusted, "bad signature"},
        {"tag byte", flipped(good.size() - 3), trusted, "bad signature"},
        {"no trailer", installer, trusted, "bad signature"},
        {"71 bytes", Bytes(good.end() - 71, good.end()), trusted, "bad signature"},
        {"empty", {}, trusted, "bad signature"},
        {"no key", good, "", "no trusted key"},
        {"short key", good, update_test::base64(Bytes(31, 7)), "no trusted key"},
        {"key not base64", good, "not a key!", "no trusted key"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(verify_signed(c.blob, c.key)), c.answer) << c.name;
}

TEST(SignInstallerTool, MakesWhatTheCheckAccepts) {
    test_support::TempDir dir;
    TestKey key;
    key.write_private_pem(dir.path() / "key.pem");
    const Bytes installer = update_test::pattern_bytes(70'000);
    test_support::write_bytes(dir.path() / "in.deb", installer);
    const std::string tool = SIGN_INSTALLER;
    const std::string d = dir.str();
    ASSERT_EQ(std::system((tool + " " + d + "/key.pem " + d + "/in.deb " + d + "/out1").c_str()), 0);
    // Without a third argument the tool writes to standard output, and the bytes must equal those
    // written to a named file.
    ASSERT_EQ(std::system((tool + " " + d + "/key.pem " + d + "/in.deb > " + d + "/out2").c_str()), 0);
    const Bytes out = test_support::read_bytes(dir.path() / "out1");
    EXPECT_EQ(out, test_support::read_bytes(dir.path() / "out2"));
    EXPECT_EQ(out, key.signed_blob(installer));  // Ed25519 signatures are deterministic
    // Closes the circle: the tool's output has to pass the check, not just equal the test's own
    // blob.
    EXPECT_EQ(error_of(verify_signed(out, key.public_base64())), "ok");

    // A readable private key of the wrong type, so the tool must refuse it for its algorithm and
    // not for a broken file.
    std::string rsa = "openssl genpkey -algorithm rsa -pkeyopt rsa_keygen_bits:1024 -out " + d + "/rsa.pem 2>/dev/null";
    ASSERT_EQ(std::system(rsa.c_str()), 0);
    EXPECT_NE(std::system((tool + " " + d + "/rsa.pem " + d + "/in.deb " + d + "/out3 2>/dev/null").c_str()), 0);
    // With the installer argument left out, the tool must report failure through its exit status.
    EXPECT_NE(std::system((tool + " " + d + "/key.pem 2>/dev/null").c_str()), 0);
}

}  // namespace
