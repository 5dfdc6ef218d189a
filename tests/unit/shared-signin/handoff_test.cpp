// The start-up hand-off, row by row: what it answers, logs, asks the service, and leaves stored.
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "kelto/build_settings.hpp"
#include "shared_signin/clock.hpp"
#include "shared_signin/handoff.hpp"
#include "shared_signin/lock.hpp"
#include "shared_signin/log.hpp"
#include "shared_signin/marker.hpp"
#include "shared_signin/url.hpp"
#include "test_support/files.hpp"

using namespace shared_signin;
using nlohmann::json;
using signin_test::service_requests;

namespace {

const std::string START(kelto::settings::START_ADDRESS);
const std::string NEW_TOKEN = "new-refresh-token-0002";
const std::string TICKET = "one-time-ticket-0123";

class Handoff : public signin_test::SigninWorld {
protected:
    static void reply(const std::string& path, int status, const std::string& body) {
        signin_test::service_script({{"path", path}, {"status", status}, {"body", body}});
    }
    static void refresh_ok() {
        reply("/api/auth/refresh", 200, R"({"token":"fresh-access","refreshToken":")" + NEW_TOKEN + R"("})");
    }
    static std::vector<std::string> paths() {
        std::vector<std::string> p;
        for (const auto& r : service_requests()) p.push_back(r["path"]);
        return p;
    }
    HandoffRun run(std::chrono::nanoseconds lock_wait = std::chrono::milliseconds(200)) {
        auto ctx = context(lock_wait);
        HandoffRun r = run_signin_handoff(START, ctx);
        EXPECT_FALSE(std::filesystem::exists(dir() / "device.lock") && !held_elsewhere_) << "lock released";
        return r;
    }
    void expect_failure(const HandoffRun& r, HandoffFailure failure) {
        EXPECT_EQ(r.failure, failure);
        EXPECT_EQ(r.address, START);
        EXPECT_EQ(r.line, "start: own sign-in (" + std::string(handoff_failure_word(failure)) + ")");
    }
    void expect_rotated(int64_t since) {
        const auto now = stored_record();
        ASSERT_TRUE(now.has_value());
        EXPECT_EQ(now->user_id, "user-1");
        EXPECT_EQ(now->refresh_token, NEW_TOKEN);
        EXPECT_GE(now->updated_at, since);
    }
    bool held_elsewhere_ = false;
};

class NoSecretServiceHandoff : public Handoff {
protected:
    NoSecretServiceHandoff() { with_vault_ = false; }
};

class OfflineHandoff : public Handoff {
protected:
    OfflineHandoff() { with_service_ = false; }
};

}  // namespace

TEST_F(Handoff, NoRecord) {
    expect_failure(run(), HandoffFailure::NoRecord);
    EXPECT_TRUE(service_requests().empty());
}

TEST_F(Handoff, BusyDoesNotReadTheRecord) {
    const auto record = stash_record();
    hold_lock_elsewhere();
    held_elsewhere_ = true;
    expect_failure(run(), HandoffFailure::Busy);
    EXPECT_TRUE(service_requests().empty());
    EXPECT_EQ(stored_record(), record);
}

TEST_F(Handoff, OfflineAtRefreshKeepsTheRecord) {
    const struct {
        int status;
        std::string body;
    } cases[] = {
        {500, "{}"},
        {404, "{}"},
        {200, "not json"},
        {200, R"({"refreshToken":"new-refresh-token-0002"})"},
        {200, R"({"token":"fresh-access"})"},
    };
    for (const auto& c : cases) {
        signin_test::service_reset();
        const auto record = stash_record();
        reply("/api/auth/refresh", c.status, c.body);
        expect_failure(run(), HandoffFailure::Offline);
        EXPECT_EQ(paths(), std::vector<std::string>{"/api/auth/refresh"}) << c.body;
        EXPECT_EQ(stored_record(), record) << c.body;
    }
}

TEST_F(Handoff, RefusedAtRefreshDeletesTheRecord) {
    for (int status : {401, 403}) {
        signin_test::service_reset();
        stash_record();
        reply("/api/auth/refresh", status, "denied");
        expect_failure(run(), HandoffFailure::Refused);
        EXPECT_EQ(paths(), std::vector<std::string>{"/api/auth/refresh"});
        EXPECT_EQ(signin_test::secret_tool_lookup(), std::nullopt);
    }
}

TEST_F(Handoff, RotatedTokenBreakingTheRulesKeepsTheOldRecord) {
    for (const std::string& token : std::vector<std::string>{"short", "", "has space in the token"}) {
        signin_test::service_reset();
        const auto record = stash_record();
        reply("/api/auth/refresh", 200, R"({"token":"fresh-access","refreshToken":")" + token + R"("})");
        expect_failure(run(), HandoffFailure::NoVault);
        EXPECT_EQ(paths(), std::vector<std::string>{"/api/auth/refresh"}) << "no ticket asked for";
        EXPECT_EQ(stored_record(), record);
    }
}

TEST_F(Handoff, RefusedAtTicketDeletesTheRotatedRecord) {
    stash_record();
    refresh_ok();
    reply("/api/sso/ticket", 403, "{}");
    expect_failure(run(), HandoffFailure::Refused);
    EXPECT_EQ(paths(), (std::vector<std::string>{"/api/auth/refresh", "/api/sso/ticket"}));
    EXPECT_EQ(signin_test::secret_tool_lookup(), std::nullopt);
}

TEST_F(Handoff, OfflineAtTicketKeepsTheRotatedRecord) {
    for (const auto& [status, body] :
         std::vector<std::pair<int, std::string>>{{200, R"({"ticket":"fifteen-bytes-x"})"}, {500, "{}"}, {200, "[]"}}) {
        signin_test::service_reset();
        stash_record();
        refresh_ok();
        reply("/api/sso/ticket", status, body);
        const int64_t before = now_millis();
        expect_failure(run(), HandoffFailure::Offline);
        EXPECT_EQ(paths(), (std::vector<std::string>{"/api/auth/refresh", "/api/sso/ticket"}));
        expect_rotated(before);
    }
}

TEST_F(Handoff, Success) {
    stash_record();
    refresh_ok();
    reply("/api/sso/ticket", 200, R"({"ticket":")" + TICKET + R"("})");
    const int64_t before = now_millis();
    const HandoffRun r = run();
    EXPECT_EQ(r.failure, std::nullopt);
    EXPECT_EQ(r.address, std::string(kelto::settings::SERVICE_ORIGIN) + "/api/sso/session?ticket=" + TICKET +
                             "&next=%2Fapp%2Flumo%3Fstandalone%3D1%26sv%3D1.0.0.13");
    EXPECT_EQ(r.line, "start: shared session \u2192 ticket hand-off");
    expect_rotated(before);

    const json requests = service_requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["path"], "/api/auth/refresh");
    EXPECT_EQ(requests[0]["body"], R"({"refreshToken":")" + signin_test::OLD_TOKEN + R"("})");
    EXPECT_EQ(requests[1]["path"], "/api/sso/ticket");
    EXPECT_EQ(requests[1]["body"], R"({"panel":"zorv-desktop"})");
    EXPECT_EQ(requests[1]["headers"]["Authorization"], "Bearer fresh-access");
    EXPECT_EQ(read_signed_out_at(dir()), 0) << "a hand-off writes no marker";
}

TEST_F(Handoff, LockTakenOverDuringACallWritesNothing) {
    const std::string rotated_reply = R"({"token":"fresh-access","refreshToken":")" + NEW_TOKEN + R"("})";
    const struct {
        std::string name, path;
        std::vector<std::pair<int, std::string>> refresh;  // the refresh's reply, when the delayed call is the ticket
        int status;
        std::string body;
        std::vector<std::string> calls;
        bool rotated;  // the record afterwards: the rotated one, else the one stored before
    } cases[] = {
        {"refused refresh, not deleted", "/api/auth/refresh", {}, 401, "{}", {"/api/auth/refresh"}, false},
        {"refused ticket, not deleted",
         "/api/sso/ticket",
         {{200, rotated_reply}},
         403,
         "{}",
         {"/api/auth/refresh", "/api/sso/ticket"},
         true},
    };
    for (const auto& c : cases) {
        signin_test::service_reset();
        const auto record = stash_record();
        for (const auto& [status, body] : c.refresh) reply("/api/auth/refresh", status, body);
        signin_test::service_script({{"path", c.path}, {"status", c.status}, {"body", c.body}, {"delay", 0.8}});
        std::optional<DeviceLock> taken;
        std::thread taker = take_over_lock_during(c.path, taken);
        auto ctx = context();
        const HandoffRun r = run_signin_handoff(START, ctx);
        taker.join();
        expect_failure(r, HandoffFailure::Busy);
        EXPECT_EQ(paths(), c.calls) << c.name;
        const auto now = stored_record();
        ASSERT_TRUE(now.has_value()) << c.name;
        EXPECT_EQ(now->refresh_token, c.rotated ? NEW_TOKEN : record.refresh_token) << c.name;
        ASSERT_TRUE(taken.has_value());
        EXPECT_TRUE(taken->refresh()) << c.name << ": the new holder's lock stands";
    }
}

// The server has rotated the token while our lock was removed: the new token is stored unless
// the record was changed meanwhile, and the run goes on when the lock could be taken again.
TEST_F(Handoff, RotatedTokenIsKeptWhenTheLockWasLostDuringTheRefresh) {
    enum class During { PeerReleases, PeerHolds, OtherRecordStored, RecordDeleted };
    const struct {
        const char* name;
        During during;
        std::optional<HandoffFailure> failure;
        std::optional<std::string> after;  // the stored token afterwards; none: no record
    } cases[] = {
        {"a peer removes the lock by its path", During::PeerReleases, std::nullopt, NEW_TOKEN},
        {"a peer takes it over and keeps it", During::PeerHolds, std::nullopt, NEW_TOKEN},
        {"another app stores its own record", During::OtherRecordStored, HandoffFailure::Busy,
         "others-refresh-token-0009"},
        {"another app signs out", During::RecordDeleted, HandoffFailure::Busy, std::nullopt},
    };
    for (const auto& c : cases) {
        signin_test::service_reset();
        stash_record();
        signin_test::service_script({{"path", "/api/auth/refresh"},
                                     {"status", 200},
                                     {"delay", 0.8},
                                     {"body", R"({"token":"fresh-access","refreshToken":")" + NEW_TOKEN + R"("})"}});
        reply("/api/sso/ticket", 200, R"({"ticket":")" + TICKET + R"("})");
        std::optional<DeviceLock> taken;
        std::thread peer([&] {
            for (int i = 0; i < 250 && service_requests("/api/auth/refresh").empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::filesystem::remove(dir() / "device.lock");
            if (c.during == During::PeerHolds) test_support::write_file(dir() / "device.lock", "1\n");
            if (c.during == During::OtherRecordStored) stash_record("others-refresh-token-0009");
            if (c.during == During::RecordDeleted) (void)delete_shared_record(vault_entry_ids());
        });
        auto ctx = context();
        const HandoffRun r = run_signin_handoff(START, ctx);
        peer.join();
        EXPECT_EQ(r.failure, c.failure) << c.name;
        const auto now = stored_record();
        EXPECT_EQ(now ? std::optional(now->refresh_token) : std::nullopt, c.after) << c.name;
        EXPECT_EQ(paths().size(), c.failure ? 1u : 2u) << c.name << ": a ticket only over the stored token";
        if (c.during == During::PeerHolds) {
            EXPECT_EQ(test_support::read_file(dir() / "device.lock"), "1\n") << "the peer's lock stays";
            std::filesystem::remove(dir() / "device.lock");
        }
        EXPECT_FALSE(std::filesystem::exists(dir() / "device.lock")) << c.name;
    }
}

// Another client stored the record with one more attribute; each refresh token is good once.
TEST_F(Handoff, RecordOfAnotherClientIsReplacedSoTheNextStartHandsOffToo) {
    const auto old = new_shared_record("user-1", signin_test::OLD_TOKEN);
    ASSERT_TRUE(signin_test::secret_tool_store(shared_record_json(*old), "application other-app"));
    const std::string newer = "newer-refresh-token-0003";
    signin_test::service_script({{"path", "/api/auth/refresh"},
                                 {"when", signin_test::OLD_TOKEN},
                                 {"times", 1},
                                 {"body", R"({"token":"a1","refreshToken":")" + NEW_TOKEN + R"("})"}});
    signin_test::service_script({{"path", "/api/auth/refresh"},
                                 {"when", NEW_TOKEN},
                                 {"times", 1},
                                 {"body", R"({"token":"a2","refreshToken":")" + newer + R"("})"}});
    reply("/api/auth/refresh", 401, "{}");
    reply("/api/sso/ticket", 200, R"({"ticket":")" + TICKET + R"("})");
    EXPECT_EQ(run().failure, std::nullopt);
    EXPECT_EQ(run().failure, std::nullopt) << "the second start refreshed the rotated token";
    const auto now = stored_record();
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(now->refresh_token, newer);
    EXPECT_EQ(signin_test::secret_tool_item_count(), 1);
}

TEST_F(Handoff, TakesTheMarkerAsBaseline) {
    last_seen_signout().exchange(-1);
    run();
    EXPECT_EQ(last_seen_signout().load(), 0) << "no marker";
    std::filesystem::create_directories(dir());
    test_support::write_file(dir() / "signed-out-at", "12345\n");
    hold_lock_elsewhere();
    held_elsewhere_ = true;
    run();
    EXPECT_EQ(last_seen_signout().load(), 12345) << "taken before the lock, also when busy";
}

TEST_F(Handoff, PrintsOneLogLine) {
    testing::internal::CaptureStderr();
    const std::string address = signin_handoff(START);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), signin_line("start: own sign-in (no-record)"));
    EXPECT_EQ(address, START);
}

TEST_F(NoSecretServiceHandoff, ReadFailureIsNoVault) {
    expect_failure(run(), HandoffFailure::NoVault);
    EXPECT_TRUE(service_requests().empty());
}

TEST_F(OfflineHandoff, UnreachableServiceKeepsTheRecord) {
    const auto record = stash_record();
    expect_failure(run(), HandoffFailure::Offline);
    EXPECT_EQ(stored_record(), record);
}

class LockedVaultHandoff : public Handoff {};

TEST_F(LockedVaultHandoff, StoringTheRotatedRecordFailsAsNoVault) {
    stash_record();
    signin_test::service_script({{"path", "/api/auth/refresh"},
                                 {"status", 200},
                                 {"delay", 1.2},
                                 {"body", R"({"token":"fresh-access","refreshToken":")" + NEW_TOKEN + R"("})"}});
    std::thread locker = lock_vault_during("/api/auth/refresh");
    const HandoffRun r = run();
    locker.join();
    expect_failure(r, HandoffFailure::NoVault);
    EXPECT_EQ(paths(), std::vector<std::string>{"/api/auth/refresh"}) << "no ticket without a stored record";
}
