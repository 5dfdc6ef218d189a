// The application's access-control tables: its own command manifest, its one capability and
// the authority resolved from them over the framework's facility manifests.
#pragma once
#include "framework/acl.hpp"

namespace kelto {

// "__app-acl__": an allow-/deny- pair for each of the application's own commands, no default set.
fw::acl::PermissionManifest app_manifest();

// Which windows and pages may call, and with which permissions.
fw::acl::Capability app_capability();

// The manifests plus the resolved table. A pattern that does not compile is a fault in the
// build's constants: it is reported on stderr and the process aborts.
fw::acl::AccessAuthority build_access_authority();

}  // namespace kelto
