// The shared entry in a real Secret Service, and its failures without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "fixture.hpp"
#include "shared_signin/record.hpp"
#include "shared_signin/vault.hpp"

using namespace shared_signin;
using signin_test::lock_collection;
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
class SecondCollection : public Vault {};
class RestartedKeyring : public Vault {};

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

// Other clients' items under the same two attributes, each as its own client writes it.
struct PeerItem {
    std::string label;
    std::string attributes;  // beyond "service" and "username"
    std::string collection;  // empty: the default one
};
// A store replaces an item whose attributes include the new one's: the bare one goes first.
const std::vector<PeerItem> PEERS = {
    {"bare", "", ""},
    {"peer-app", "application peer-app", ""},
    {"session-copy", "", "session"},
    {"other-schema", "xdg:schema org.example.Peer application other", ""},
};

void stash_peers(const std::vector<PeerItem>& peers, const std::string& text) {
    for (const auto& peer : peers) ASSERT_TRUE(secret_tool_store(text, peer.attributes, peer.collection, peer.label));
}

// The store writes into every client's item and leaves each its label and attributes; each client
// finds the record with its own lookup; the sign-out removes every one.
TEST_F(Vault, OneRecordForEveryClient) {
    const SharedRecord old{1, "user-1", "refresh-token-old-0000", 1600000000000};
    for (const auto& peer : PEERS) {
        for (const auto& group : {std::vector<PeerItem>{peer}, PEERS}) {
            const std::string what = peer.label + " of " + std::to_string(group.size());
            ASSERT_TRUE(delete_shared_record(ids).has_value());
            stash_peers(group, shared_record_json(old));
            const auto before = signin_test::secret_tool_items();
            ASSERT_TRUE(store_shared_record(ids, shared_record_json(RECORD)).has_value()) << what;
            EXPECT_EQ(secret_tool_lookup(peer.attributes), shared_record_json(RECORD)) << what;
            EXPECT_EQ(load(), RECORD) << what;
            const auto after = signin_test::secret_tool_items();
            // Ours is added only when no client's item sits in the default collection.
            const bool ours_added = std::ranges::all_of(group, [](const auto& p) { return !p.collection.empty(); });
            ASSERT_EQ(after.size(), before.size() + (ours_added ? 1 : 0)) << what;
            for (const auto& item : after) EXPECT_EQ(item.secret, shared_record_json(RECORD)) << what << item.label;
            for (const auto& was : before) {
                EXPECT_EQ(std::ranges::count_if(after,
                                                [&](const auto& item) {
                                                    return item.label == was.label && item.attributes == was.attributes;
                                                }),
                          1)
                    << what << ": " << was.label << " keeps its label and attributes";
            }
            ASSERT_TRUE(delete_shared_record(ids).has_value()) << what;
            EXPECT_EQ(signin_test::secret_tool_item_count(), 0) << what;
            EXPECT_EQ(load(), std::nullopt) << what;
        }
    }
}

// Items that differ (another client wrote one later): the newest is the record.
TEST_F(Vault, LoadReadsTheNewestItem) {
    const SharedRecord older{1, "user-1", "refresh-token-old-0000", 1600000000000};
    ASSERT_TRUE(secret_tool_store(shared_record_json(older), "application first"));
    // The service counts modification times in seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_TRUE(secret_tool_store(shared_record_json(RECORD), "", "session", "later"));
    EXPECT_EQ(load(), RECORD);
    EXPECT_EQ(secret_tool_lookup(), shared_record_json(RECORD)) << "as the service's own lookup";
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

// A locked keyring must not pass for an empty one: a sign-out would report success while the
// record survives.
TEST_F(LockedVault, ReadAndDeleteFailInsteadOfFindingNothing) {
    ASSERT_TRUE(store_shared_record(ids, shared_record_json(RECORD)).has_value());
    lock_collection("/org/freedesktop/secrets/aliases/default");
    EXPECT_FALSE(load_shared_record(ids).has_value());
    EXPECT_FALSE(delete_shared_record(ids).has_value());
}

// A second collection, locked: nothing unlocks it (no prompt), nothing fails because of it, and
// its item keeps what it held.
TEST_F(SecondCollection, LockedCollectionIsLeftAlone) {
    const SharedRecord old{1, "user-1", "refresh-token-old-0000", 1600000000000};
    const std::string second = signin_test::create_collection("second");
    ASSERT_TRUE(secret_tool_store(shared_record_json(old), "application locked-peer", second, "locked-copy"));
    stash_peers(PEERS, shared_record_json(old));
    lock_collection(second);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(load(), old);
    ASSERT_TRUE(store_shared_record(ids, shared_record_json(RECORD)).has_value());
    EXPECT_EQ(load(), RECORD);
    EXPECT_EQ(secret_tool_lookup("application peer-app"), shared_record_json(RECORD));
    ASSERT_TRUE(delete_shared_record(ids).has_value());
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_TRUE(delete_shared_record(ids).has_value()) << "again";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "no prompt waited for";
    // One item is left: the locked one (the daemon does not always list a locked item's label or
    // attributes, so it is told by its content once unlocked).
    EXPECT_EQ(signin_test::secret_tool_item_count(), 1);
    signin_test::unlock_collection(second);
    EXPECT_EQ(secret_tool_lookup("application locked-peer"), shared_record_json(old)) << "untouched";
}

// The keyring daemon restarted since our last call: the cached connection is gone, the next
// store, load and delete reach the new daemon.
TEST_F(RestartedKeyring, EntryOperationsReachTheNewDaemon) {
    const SharedRecord newer{1, "user-2", "refresh-token-abcdefghij", 1700000000001};
    ASSERT_TRUE(store_shared_record(ids, shared_record_json(RECORD)).has_value());
    EXPECT_EQ(load(), RECORD);
    signin_test::restart_keyring();
    const auto stored = store_shared_record(ids, shared_record_json(newer));
    ASSERT_TRUE(stored.has_value()) << stored.error();
    EXPECT_EQ(secret_tool_lookup(), shared_record_json(newer));
    signin_test::restart_keyring();
    EXPECT_EQ(load(), newer);
    signin_test::restart_keyring();
    const auto deleted = delete_shared_record(ids);
    ASSERT_TRUE(deleted.has_value()) << deleted.error();
    EXPECT_EQ(secret_tool_lookup(), std::nullopt);
}
