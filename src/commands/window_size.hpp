// The size rule shared by the window commands: a default, then a lower and an upper bound.
#pragma once
#include <algorithm>
#include <optional>

namespace kelto {

struct SizeRule {
    double fallback, lower, upper;
    double apply(std::optional<double> given) const {
        return std::min(std::max(given.value_or(fallback), lower), upper);
    }
};

}  // namespace kelto
