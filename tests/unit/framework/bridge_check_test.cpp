#include <gtest/gtest.h>

#include "bridge.hpp"

namespace {

TEST(BridgeTransport, Table) {
    const std::string key = "k3y";
    struct Case {
        const char* method;
        const char* key;
        const char* origin;
        int status;   // 0: passes
        const char* text;
    } cases[] = {
        {"POST", "k3y", "https://a.example", 0, ""},
        {"POST", "k3y", "null", 0, ""},
        {"GET", "k3y", "https://a.example", 405, "method not allowed"},
        {"post", "k3y", "https://a.example", 405, "method not allowed"},
        {nullptr, "k3y", "https://a.example", 405, "method not allowed"},
        {"POST", "k3Y", "https://a.example", 403, "invalid invoke key"},
        {"POST", "k3y ", "https://a.example", 403, "invalid invoke key"},
        {"POST", "", "https://a.example", 403, "invalid invoke key"},
        {"POST", nullptr, "https://a.example", 403, "invalid invoke key"},
        {"POST", "k3y", nullptr, 403, "missing origin"},
        {"POST", "bad", nullptr, 403, "invalid invoke key"},
    };
    for (const auto& c : cases) {
        auto refusal = fw::check_transport(c.method, c.key, c.origin, key);
        std::string where = std::string(c.method ? c.method : "(none)") + " " + (c.key ? c.key : "(none)") + " " +
                            (c.origin ? c.origin : "(none)");
        if (c.status == 0) {
            EXPECT_FALSE(refusal) << where;
            continue;
        }
        ASSERT_TRUE(refusal) << where;
        EXPECT_EQ(refusal->status, c.status) << where;
        EXPECT_EQ(refusal->text, c.text) << where;
    }
}

// The media types as the engine reports them without parameters: only the page API's two pass.
TEST(BridgeTransport, BodyTypes) {
    const struct {
        const char* type;
        const char* text;   // nullptr: passes
    } cases[] = {
        {"application/json", nullptr},
        {"application/octet-stream", nullptr},
        {"Application/JSON", nullptr},
        {nullptr, "invalid request body: no content type"},
        {"", "invalid request body: unsupported content type "},
        {"text/plain", "invalid request body: unsupported content type text/plain"},
        {"multipart/form-data", "invalid request body: unsupported content type multipart/form-data"},
        {"application/x-www-form-urlencoded",
         "invalid request body: unsupported content type application/x-www-form-urlencoded"},
        {"application/jsonx", "invalid request body: unsupported content type application/jsonx"},
    };
    for (const auto& c : cases) {
        auto refusal = fw::check_body_type(c.type);
        const char* where = c.type ? c.type : "(none)";
        if (!c.text) {
            EXPECT_FALSE(refusal) << where;
            continue;
        }
        ASSERT_TRUE(refusal) << where;
        EXPECT_EQ(refusal->status, 400) << where;
        EXPECT_EQ(refusal->text, c.text) << where;
    }
}

TEST(BridgeTransport, LocalOrigins) {
    EXPECT_TRUE(fw::is_local_origin("wvapp://localhost"));
    EXPECT_FALSE(fw::is_local_origin("https://wvapp.example"));
    EXPECT_FALSE(fw::is_local_origin("wvappx://localhost"));
    EXPECT_FALSE(fw::is_local_origin("null"));
    EXPECT_FALSE(fw::is_local_origin(""));
}

}  // namespace
