// The failure value of every sign-in job and the words it is told by.
#pragma once
#include <cstdint>
#include <string_view>

#include "shared_signin/net.hpp"

namespace shared_signin {

class SigninError {
public:
    enum class Kind : uint8_t { Busy, Refused, NoVault, Text };

    static constexpr SigninError busy() { return {Kind::Busy, "busy"}; }
    static constexpr SigninError refused() { return {Kind::Refused, "refused"}; }
    static constexpr SigninError no_vault() { return {Kind::NoVault, "no-vault"}; }
    // The Text case only ever carries one of these built-in words.
    static constexpr SigninError bad_token() { return {Kind::Text, "bad-token"}; }
    static constexpr SigninError bad_ticket() { return {Kind::Text, "bad-ticket"}; }
    static constexpr SigninError unavailable() { return {Kind::Text, "unavailable"}; }
    static constexpr SigninError bad_reply() { return {Kind::Text, "bad-reply"}; }

    constexpr Kind kind() const { return kind_; }
    // What jobs answer, log and print.
    constexpr std::string_view word() const { return word_; }

    friend constexpr bool operator==(const SigninError& a, const SigninError& b) {
        return a.kind_ == b.kind_ && a.word_ == b.word_;
    }

private:
    constexpr SigninError(Kind kind, std::string_view word) : kind_(kind), word_(word) {}
    Kind kind_;
    std::string_view word_;
};

inline constexpr std::string_view display_word(const SigninError& error) { return error.word(); }

// A server call's failure as a job reports it: Refused, "unavailable", "bad-reply".
SigninError signin_error_of(NetError error);

}  // namespace shared_signin
