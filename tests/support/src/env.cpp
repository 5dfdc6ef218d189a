/*
 * Changes the process environment; a ScopedEnv records the current value before applying its own
 * through set_env, and its destructor hands the record back to set_env.
 */
#include "test_support/env.hpp"

#include <cstdlib>
#include <utility>

namespace test_support {

void set_env(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // Copied at once, because the setenv that follows may invalidate getenv's pointer.
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    set_env(name_, value);
}

ScopedEnv::~ScopedEnv() { set_env(name_, old_); }

}  // namespace test_support
