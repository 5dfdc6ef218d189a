// The framework's name for base's Result.
#pragma once
#include "base/result.hpp"

namespace fw {

using base::fail;
using base::Result;

}  // namespace fw
