// A clean sign-in world per test: its own sign-in directory, no stored entry, a fresh service.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "service.hpp"
#include "shared_signin/context.hpp"
#include "shared_signin/lock.hpp"
#include "shared_signin/record.hpp"
#include "shared_signin/vault.hpp"
#include "test_support/env.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"

namespace signin_test {

inline const std::string OLD_TOKEN = "old-refresh-token-0001";

class SigninWorld : public testing::Test {
protected:
    void SetUp() override {
        if (with_service_) service_reset();
        ASSERT_TRUE(shared_signin::delete_shared_record(shared_signin::vault_entry_ids()).has_value() || !with_vault_);
    }

    // A context on this test's directory, with a short lock wait unless told otherwise.
    shared_signin::SigninContext context(std::chrono::nanoseconds lock_wait = std::chrono::milliseconds(200)) const {
        auto c = shared_signin::SigninContext::build(dir());
        c.lock_wait = lock_wait;
        return c;
    }

    const std::filesystem::path& dir() const { return dir_; }

    // Stores a valid record for "user-1" and answers it.
    static shared_signin::SharedRecord stash_record(const std::string& token = OLD_TOKEN) {
        auto record = shared_signin::new_shared_record("user-1", token);
        EXPECT_TRUE(record.has_value());
        EXPECT_TRUE(shared_signin::store_shared_record(shared_signin::vault_entry_ids(),
                                                       shared_signin::shared_record_json(*record))
                        .has_value());
        return *record;
    }

    static std::optional<shared_signin::SharedRecord> stored_record() {
        auto loaded = shared_signin::load_shared_record(shared_signin::vault_entry_ids());
        EXPECT_TRUE(loaded.has_value());
        return loaded ? *loaded : std::nullopt;
    }

    // Another process's live lock.
    void hold_lock_elsewhere() const {
        std::filesystem::create_directories(dir());
        test_support::write_file(dir() / "device.lock", "1\n");
    }

    // Locks the secret store's default collection from another thread once the service has seen
    // a request for path, while that call waits for its delayed reply. Nothing unlocks it again
    // without a prompt, so each such test runs in a keyring of its own.
    static std::thread lock_vault_during(std::string path) {
        return std::thread([path = std::move(path)] {
            for (int i = 0; i < 250 && service_requests(path).empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(
                std::system("gdbus call --session -d org.freedesktop.secrets -o /org/freedesktop/secrets -m "
                            "org.freedesktop.Secret.Service.Lock \"['/org/freedesktop/secrets/aliases/default']\" "
                            ">/dev/null"),
                0);
        });
    }

    // Takes the lock over, as another process of ours would, once the service has seen a request
    // for path: the holder waits on that call without renewing, so its file is made to look
    // abandoned first. The new holder's guard lands in taken.
    std::thread take_over_lock_during(std::string path, std::optional<shared_signin::DeviceLock>& taken) const {
        return std::thread([this, path = std::move(path), &taken] {
            for (int i = 0; i < 250 && service_requests(path).empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            test_support::set_mtime_from_now(dir() / "device.lock", -std::chrono::seconds(30));
            auto lock = shared_signin::acquire_device_lock(dir(), std::chrono::seconds(0));
            ASSERT_TRUE(lock.has_value());
            taken.emplace(std::move(*lock));
        });
    }

    bool with_service_ = true;
    bool with_vault_ = true;

private:
    test_support::TempDir tmp_;
    std::filesystem::path dir_ = tmp_ / "signin";
    test_support::ScopedEnv env_{"KELTO_SIGNIN_DIR", dir_.string()};
};

}  // namespace signin_test
