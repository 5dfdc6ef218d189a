// What one sign-in action works with; built afresh per action and dropped at its end.
#pragma once
#include <chrono>
#include <filesystem>

#include "shared_signin/net.hpp"
#include "shared_signin/record.hpp"

namespace shared_signin {

struct SigninContext {
    VaultEntryIds vault;
    std::filesystem::path dir;
    std::chrono::nanoseconds lock_wait;
    HttpClient http;

    // vault_entry_ids(), dir (signin_dir() when not given), LOCK_WAIT, signin_http_client().
    static SigninContext build();
    static SigninContext build(std::filesystem::path dir);
};

}  // namespace shared_signin
