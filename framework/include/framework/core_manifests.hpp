// The permission manifests of the framework's built-in facilities.
#pragma once
#include "framework/acl.hpp"

namespace fw {

// "core" and "core:*".
acl::ManifestMap core_manifests();

}  // namespace fw
