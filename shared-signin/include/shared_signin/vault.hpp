// The shared record's entry in the Secret Service.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include "base/result.hpp"

#include "shared_signin/record.hpp"

namespace shared_signin {

// A valid record, none (no entry, or text that is no valid record), or the store's error text.
base::Result<std::optional<SharedRecord>> load_shared_record(const VaultEntryIds& ids);

// Replaces the entry's password with text; fails with the store's error text.
base::Result<void> store_shared_record(const VaultEntryIds& ids, std::string_view text);

// Removes every matching entry; succeeds also when there is none; fails with the store's error text.
base::Result<void> delete_shared_record(const VaultEntryIds& ids);

}  // namespace shared_signin
