// The shared entry in a real Secret Service, and its failures without one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "fixture.hpp"
#include "shared_signin/record.hpp"
#include "shared_signin/vault.hpp"

using namespace shared_signin;
using signin_test::secret_tool_lookup;
using signin_test::secret_tool_store;

namespace {

class Vault : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(delete_shared_record(ids).has_value()); }
    // The loaded record, none for no record; a read error fails the test.
    std::optional<SharedRecord> load() const {
        auto loaded = load_shared_record(ids);
        EXPECT_TRUE(loaded.has_value()) << loaded.error();
        return loaded ? *loaded : std::nullopt;
    }
    const VaultEntryIds ids = vault_entry_ids();
};

const SharedRecord RECORD{1, "user-1", "refresh-token-0123456789", 1700000000000};

class LockedVault : public Vault {};

}  // namespace

TEST_F(Vault, StoreLoadDelete) {
    EXPECT_EQ(load(), std::optional<SharedRecord>());
    ASSERT_TRUE(store_shared_record(ids, shared_record_json(RECORD)).has_value());
    EXPECT_EQ(load(), RECORD);
    const SharedRecord newer{1, "user-2", "refresh-token-abcdefghij", 1700000000001};
    ASSERT_TRUE(store_shared_record(ids, shared_record_json(newer)).has_value());
    EXPECT_EQ(load(), newer) << "a store replaces the entry";
    ASSERT_TRUE(delete_shared_record(ids).has_value());
    EXPECT_EQ(load(), std::optional<SharedRecord>());
    EXPECT_TRUE(delete_shared_record(ids).has_value()) << "no entry is no failure";
}

TEST_F(Vault, OtherClientsSeeOurEntry) {
    ASSERT_TRUE(store_shared_record(ids, shared_record_json(RECORD)).has_value());
    EXPECT_EQ(secret_tool_lookup(), shared_record_json(RECORD));
    ASSERT_TRUE(delete_shared_record(ids).has_value());
    EXPECT_EQ(secret_tool_lookup(), std::nullopt);
}

TEST_F(Vault, WeSeeOtherClientsEntries) {
    ASSERT_TRUE(secret_tool_store(shared_record_json(RECORD), "application other-app"));
    EXPECT_EQ(load(), RECORD);
    ASSERT_TRUE(delete_shared_record(ids).has_value());
    EXPECT_EQ(secret_tool_lookup(), std::nullopt);
    EXPECT_EQ(load(), std::optional<SharedRecord>());
}

// Other clients' items under the same two attributes, stored without our schema attribute or with
// one more attribute, are not replaced by the service: the store removes them after writing ours.
TEST_F(Vault, StoreLeavesOneRecordBesideOtherClientsItems) {
    const SharedRecord old{1, "user-1", "refresh-token-old-0000", 1600000000000};
    for (const std::string extra :
         {"", "application other-app", "xdg:schema org.freedesktop.Secret.Generic application x"}) {
        ASSERT_TRUE(delete_shared_record(ids).has_value());
        ASSERT_TRUE(secret_tool_store(shared_record_json(old), extra));
        ASSERT_TRUE(store_shared_record(ids, shared_record_json(RECORD)).has_value()) << extra;
        EXPECT_EQ(signin_test::secret_tool_item_count(), 1) << extra;
        EXPECT_EQ(secret_tool_lookup(), shared_record_json(RECORD)) << extra;
        EXPECT_EQ(load(), RECORD) << extra;
    }
}

TEST_F(Vault, TextThatIsNoValidRecordLoadsAsNone) {
    for (const std::string& text :
         std::vector<std::string>{"", "not json", R"({"v":2,"user_id":"u","refresh_token":"refresh-token-0123"})",
                                  R"({"v":1,"user_id":"u","refresh_token":"short"})"}) {
        ASSERT_TRUE(secret_tool_store(text));
        EXPECT_EQ(load(), std::nullopt) << text;
    }
    ASSERT_TRUE(delete_shared_record(ids).has_value());
    EXPECT_EQ(secret_tool_lookup(), std::nullopt);
}

// No Secret Service on the bus, or no bus at all: every operation fails fast with a text.
void expect_fast_failures() {
    const auto ids = vault_entry_ids();
    const auto start = std::chrono::steady_clock::now();
    const auto loaded = load_shared_record(ids);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_FALSE(loaded.error().empty());
    const auto stored = store_shared_record(ids, shared_record_json(RECORD));
    ASSERT_FALSE(stored.has_value());
    EXPECT_FALSE(stored.error().empty());
    const auto deleted = delete_shared_record(ids);
    ASSERT_FALSE(deleted.has_value());
    EXPECT_FALSE(deleted.error().empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(NoSecretServiceVault, EntryOperationsFailFast) { expect_fast_failures(); }
TEST(NoBus, EntryOperationsFailFast) { expect_fast_failures(); }

namespace {

void lock_default_collection() {
    ASSERT_EQ(std::system("gdbus call --session -d org.freedesktop.secrets -o /org/freedesktop/secrets -m "
                          "org.freedesktop.Secret.Service.Lock \"['/org/freedesktop/secrets/aliases/default']\" "
                          ">/dev/null"),
              0);
}

}  // namespace

// A locked keyring must not pass for an empty one: a sign-out would report success while the
// record survives.
TEST_F(LockedVault, ReadAndDeleteFailInsteadOfFindingNothing) {
    ASSERT_TRUE(store_shared_record(ids, shared_record_json(RECORD)).has_value());
    lock_default_collection();
    EXPECT_FALSE(load_shared_record(ids).has_value());
    EXPECT_FALSE(delete_shared_record(ids).has_value());
}
