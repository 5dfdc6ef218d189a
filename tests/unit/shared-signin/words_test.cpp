// The words jobs answer and log: failures and the log line.
#include <gtest/gtest.h>

#include <string_view>

#include "shared_signin/error.hpp"
#include "shared_signin/handoff.hpp"
#include "shared_signin/log.hpp"

using namespace shared_signin;

// Whole strings are compared, so a changed hyphen or letter case in a word fails here.
TEST(Words, ErrorsAndLogLine) {
    // The line carries its own newline, so a caller that adds another would log a blank line.
    EXPECT_EQ(signin_line("forget: no record"), "[kelto-signin] forget: no record\n");
    const struct {
        SigninError error;
        std::string_view word;
    } errors[] = {
        {SigninError::busy(), "busy"},
        {SigninError::refused(), "refused"},
        {SigninError::no_vault(), "no-vault"},
        {SigninError::bad_token(), "bad-token"},
        {SigninError::bad_ticket(), "bad-ticket"},
        {SigninError::unavailable(), "unavailable"},
        {SigninError::bad_reply(), "bad-reply"},
    };
    for (const auto& e : errors) EXPECT_EQ(display_word(e.error), e.word);
    // Offline becomes unavailable here, while the hand-off failure of the same name keeps the word
    // "offline" below. The two vocabularies must not be merged.
    EXPECT_EQ(signin_error_of(NetError::Refused), SigninError::refused());
    EXPECT_EQ(signin_error_of(NetError::Offline), SigninError::unavailable());
    EXPECT_EQ(signin_error_of(NetError::BadReply), SigninError::bad_reply());
    // "refused", "busy" and "no-vault" also appear among the sign-in errors above, so the word
    // alone does not tell which type it came from.
    EXPECT_EQ(handoff_failure_word(HandoffFailure::NoRecord), "no-record");
    EXPECT_EQ(handoff_failure_word(HandoffFailure::Refused), "refused");
    EXPECT_EQ(handoff_failure_word(HandoffFailure::Offline), "offline");
    EXPECT_EQ(handoff_failure_word(HandoffFailure::Busy), "busy");
    EXPECT_EQ(handoff_failure_word(HandoffFailure::NoVault), "no-vault");
}
