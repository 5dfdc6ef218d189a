// Percent-encoding, the path of an address and the hand-off address.
#include <gtest/gtest.h>

#include <string>

#include "kelto/build_settings.hpp"
#include "shared_signin/url.hpp"

using namespace shared_signin;

TEST(Url, PercentEncode) {
    // Only letters, digits and - . _ ~ pass unchanged; every other byte becomes an escape. The
    // explicit length of 8 keeps the leading zero byte in the text.
    const struct {
        std::string text, encoded;
    } cases[] = {
        {"a b+c/\xC3\xA9", "a%20b%2Bc%2F%C3%A9"},
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {std::string("\0\xff:?&=#%", 8), "%00%FF%3A%3F%26%3D%23%25"},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_encode(c.text), c.encoded);
}

TEST(Url, PathOfAddress) {
    // A query or fragment right after the host gets a slash in front, so "?x=1" becomes "/?x=1".
    // Repeated slashes shrink to one at the start of the path only, and an address without a path
    // gives "/".
    const struct {
        std::string address, path;
    } cases[] = {
        {std::string(kelto::settings::START_ADDRESS), "/app/lumo?standalone=1&sv=1.0.0.13"},
        {"https://app.kelto.tv", "/"},
        {"https://app.kelto.tv?x=1", "/?x=1"},
        {"https://app.kelto.tv#f", "/#f"},
        {"https://app.kelto.tv//a//b", "/a//b"},
        {"https://app.kelto.tv///", "/"},
        {"app.kelto.tv/path", "/path"},
        {"app.kelto.tv", "/"},
        {"  https://app.kelto.tv/x?y#z \n", "/x?y#z"},
        {"a://b://c/d", "/c/d"},
        {"https://h/%41?q=%20", "/%41?q=%20"},
        {"", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(url_path(c.address), c.path) << c.address;
}

TEST(Url, HandoffAddress) {
    // The ticket and this path are each encoded on their own: "T-1/+x" becomes "T-1%2F%2Bx", and
    // the & inside the path cannot start a new parameter.
    const std::string next = url_path(kelto::settings::START_ADDRESS);
    EXPECT_EQ(session_handoff_url("T-1/+x", next),
              std::string(kelto::settings::SERVICE_ORIGIN) +
                  "/api/sso/session?ticket=T-1%2F%2Bx&next=%2Fapp%2Flumo%3Fstandalone%3D1%26sv%3D1.0.0.13");
}
