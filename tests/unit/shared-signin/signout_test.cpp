// Sign-out everywhere, with a real secret store and the scripted service.
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "shared_signin/clock.hpp"
#include "shared_signin/marker.hpp"
#include "shared_signin/signout.hpp"

using namespace shared_signin;
using nlohmann::json;
using signin_test::service_requests;

namespace {

// Derived fixtures switch parts of the world off; here both the secret store and the service are
// present.
class Signout : public signin_test::SigninWorld {
protected:
    // Reads 0 when there is no readable stamp, so the tests use 0 to mean that nothing was
    // stamped.
    int64_t marker() const { return read_signed_out_at(dir()); }
    // Tells only that the file exists, not who holds the lock.
    bool lock_file() const { return std::filesystem::exists(dir() / "device.lock"); }
};

class Offline : public Signout {
protected:
    // The flag is set in the constructor because GoogleTest constructs the fixture before it runs
    // SetUp.
    Offline() { with_service_ = false; }
};

class NoSecretService : public Signout {
protected:
    NoSecretService() { with_vault_ = false; }
};

}  // namespace

TEST_F(Signout, NoEntry) {
    // Taken before the call, so a marker at or above it must come from this sign-out, even though
    // there was nothing to forget.
    const int64_t before = now_millis();
    auto ctx = context();
    EXPECT_EQ(forget_shared_signin(ctx), false);
    EXPECT_TRUE(service_requests().empty()) << "no record, no logout";
    EXPECT_GE(marker(), before);
    EXPECT_FALSE(lock_file());
}

TEST_F(Signout, EntryThatIsNoValidRecord) {
    ASSERT_TRUE(signin_test::secret_tool_store("not a record"));
    auto ctx = context();
    // The result is false as with no entry at all, yet the unusable entry is removed and the
    // marker is stamped.
    EXPECT_EQ(forget_shared_signin(ctx), false);
    EXPECT_TRUE(service_requests().empty());
    EXPECT_EQ(signin_test::secret_tool_lookup(), std::nullopt) << "the invalid entry is deleted";
    EXPECT_GT(marker(), 0);
    EXPECT_FALSE(lock_file());
}

TEST_F(Signout, ValidRecordWhateverTheServerSays) {
    // One set of expectations serves all three statuses: the server's answer changes neither the
    // result nor the local clean-up.
    for (int status : {200, 401, 500}) {
        // Each round needs a fresh service, as the count of exactly one logout below must not
        // include the round before.
        signin_test::service_reset();
        signin_test::service_script({{"path", "/api/auth/logout"}, {"status", status}, {"body", "{}"}});
        const auto record = stash_record();
        // The marker outlives a round: the first compares with 0, the later ones with the stamp
        // just written.
        const int64_t previous = marker();
        auto ctx = context();
        EXPECT_EQ(forget_shared_signin(ctx), true) << status;
        const json logouts = service_requests("/api/auth/logout");
        ASSERT_EQ(logouts.size(), 1u);
        // The body is compared as text, so the key order and the lack of spaces count too.
        EXPECT_EQ(logouts[0]["body"], R"({"everywhere":true,"refreshToken":")" + record.refresh_token + R"("})");
        EXPECT_EQ(signin_test::secret_tool_lookup(), std::nullopt);
        EXPECT_GT(marker(), previous) << "each sign-out stamps a newer marker";
        EXPECT_FALSE(lock_file());
    }
}

TEST_F(Signout, BusyLeavesEverythingAlone) {
    const auto record = stash_record();
    hold_lock_elsewhere();
    auto ctx = context();
    EXPECT_EQ(forget_shared_signin(ctx), std::unexpected(SigninError::busy()));
    EXPECT_EQ(stored_record(), record);
    EXPECT_EQ(marker(), 0);
    EXPECT_TRUE(service_requests().empty());
    EXPECT_TRUE(lock_file()) << "the other holder's lock stays";
}

TEST_F(Signout, LockTakenOverDuringTheLogoutWritesNothing) {
    const auto record = stash_record();
    // The reply is held back for 0.8 seconds so that the lock can change hands while the request
    // is in flight.
    signin_test::service_script({{"path", "/api/auth/logout"}, {"status", 200}, {"body", "{}"}, {"delay", 0.8}});
    std::optional<DeviceLock> taken;
    std::thread taker = take_over_lock_during("/api/auth/logout", taken);
    auto ctx = context();
    EXPECT_EQ(forget_shared_signin(ctx), std::unexpected(SigninError::busy()));
    // The thread writes into taken, so it is read only after the join. The check before it is an
    // EXPECT because an ASSERT would return with the thread still joinable, which ends the
    // process.
    taker.join();
    EXPECT_EQ(stored_record(), record) << "not deleted";
    EXPECT_EQ(marker(), 0) << "no marker";
    ASSERT_TRUE(taken.has_value());
    EXPECT_TRUE(taken->refresh()) << "the new holder's lock stands";
}

TEST_F(Signout, MarkerThatCannotBeWritten) {
    stash_record();
    // A directory under the marker's name defeats the write even for root, whom permission bits
    // would not stop.
    std::filesystem::create_directories(dir() / "signed-out-at");
    auto ctx = context();
    EXPECT_EQ(forget_shared_signin(ctx), true) << "the sign-out stands";
    EXPECT_EQ(signin_test::secret_tool_lookup(), std::nullopt);
    EXPECT_FALSE(lock_file());
}

TEST_F(Offline, ValidRecordAndUnreachableService) {
    stash_record();
    auto ctx = context();
    EXPECT_EQ(forget_shared_signin(ctx), true);
    EXPECT_EQ(signin_test::secret_tool_lookup(), std::nullopt);
    EXPECT_GT(marker(), 0);
    EXPECT_FALSE(lock_file());
}

TEST_F(NoSecretService, SignoutFailsWithoutMarker) {
    auto ctx = context();
    // Without a secret store the sign-out ends early: no marker, no request and no lock left
    // behind.
    EXPECT_EQ(forget_shared_signin(ctx), std::unexpected(SigninError::no_vault()));
    EXPECT_EQ(marker(), 0);
    EXPECT_FALSE(lock_file());
    EXPECT_TRUE(service_requests().empty());
}
