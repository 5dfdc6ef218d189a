// The feature switch.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shared_signin/switch.hpp"
#include "test_support/env.hpp"

using namespace shared_signin;
using test_support::ScopedEnv;

// Only a lone 0 left after trimming switches the feature off, so "false" and "00" keep it on.
// Trimming covers the UTF-8 no-break and ideographic spaces; that literal is split because \xA0
// followed by 0 would read as one longer hex escape.
TEST(Switch, FollowsTrimmedValue) {
    const struct {
        std::optional<std::string> value;
        bool enabled;
    } cases[] = {
        {std::nullopt, true},
        {"", true},
        {"1", true},
        {"false", true},
        {"00", true},
        {"0 0", true},
        {"\xff", true},
        {"0", false},
        {" 0", false},
        {"0\n", false},
        {"\t0\r\n", false},
        {"\xC2\xA0"
         "0\xE3\x80\x80",
         false},
    };
    for (const auto& c : cases) {
        ScopedEnv env("KELTO_SHARED_SIGNIN", c.value);
        EXPECT_EQ(shared_signin_enabled(), c.enabled) << (c.value ? "'" + *c.value + "'" : "unset");
    }
}
