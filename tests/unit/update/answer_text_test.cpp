// The text of an answer that carries a path.
#include <gtest/gtest.h>

#include "base/utf8.hpp"

namespace {

TEST(AnswerText, InvalidSequencesBecomeReplacementCharacters) {
    const std::string fffd = "\xef\xbf\xbd";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/tmp/kelto-update/x.deb", "/tmp/kelto-update/x.deb"},
        {"/t\xc3\xa9mp/x.deb", "/t\xc3\xa9mp/x.deb"},
        {"/t\xffmp", "/t" + fffd + "mp"},
        {"a\xe2\x82", "a" + fffd},
        {"\xf0\x80\x80", fffd + fffd + fffd},
        {"\xed\xa0\x80", fffd + fffd + fffd},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(base::lossy_utf8(bytes), text);
}

}  // namespace
