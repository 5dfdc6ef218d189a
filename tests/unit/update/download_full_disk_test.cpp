// Writes that the disk refuses: run by full-disk-run on a small file system of its own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support.hpp"
#include "update/download.hpp"

namespace {

using namespace kelto::update;

TEST(FullDisk, RefusedWriteCountsNothing) {
    const char* small = std::getenv("KELTO_TEST_SMALL_FS");
    if (!small) GTEST_SKIP() << "no small file system: needs a private mount namespace (see full-disk-run)";
    kelto::UpdateSlot slot;
    update_test::TestKey key;
    ASSERT_TRUE(begin(slot, "x.deb", 0, {small, ""}));
    const std::string piece = update_test::base64(update_test::pattern_bytes(size_t{40} * 1024));
    auto first = append_chunk(slot, piece);
    ASSERT_TRUE(first) << first.error();
    auto second = append_chunk(slot, piece);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "No space left on device");
    EXPECT_EQ(slot.pending->received, 40u * 1024);
    // Whatever part of the refused chunk reached the file makes the download incomplete.
    auto install = prepare_install(slot, key.public_base64());
    ASSERT_FALSE(install);
    EXPECT_EQ(install.error(), "incomplete download");
    // Beginning again gets the space back.
    ASSERT_TRUE(begin(slot, "x.deb", 0, {small, ""}));
    auto again = append_chunk(slot, piece);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->received, 40u * 1024);
}

}  // namespace
