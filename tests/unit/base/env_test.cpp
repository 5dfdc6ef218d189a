// The environment readers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/env.hpp"

namespace {

TEST(Env, TextOnlyWhenValid) {
    ::setenv("BASE_TEST_VALUE", "ok", 1);
    EXPECT_EQ(base::env_text("BASE_TEST_VALUE"), "ok");
    EXPECT_EQ(base::env_value("BASE_TEST_VALUE"), "ok");
    ::setenv("BASE_TEST_VALUE", "\xff", 1);
    // The byte 0xff never occurs in UTF-8, so the text reader gives none while the raw reader
    // below passes it through.
    EXPECT_EQ(base::env_text("BASE_TEST_VALUE"), std::nullopt);
    EXPECT_EQ(base::env_value("BASE_TEST_VALUE"), "\xff");
    ::setenv("BASE_TEST_VALUE", "", 1);
    // Set but empty differs from unset: this reads as an empty string, the unset variable below as
    // none.
    EXPECT_EQ(base::env_value("BASE_TEST_VALUE"), "");
    ::unsetenv("BASE_TEST_VALUE");
    EXPECT_EQ(base::env_text("BASE_TEST_VALUE"), std::nullopt);
    EXPECT_EQ(base::env_value("BASE_TEST_VALUE"), std::nullopt);
}

}  // namespace
