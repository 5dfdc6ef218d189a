// Environment variables for tests.
#pragma once
#include <optional>
#include <string>

namespace test_support {

// Sets the variable, or with none unsets it.
void set_env(const std::string& name, const std::optional<std::string>& value);

// set_env for the scope; restores the earlier value (or its absence) afterwards.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace test_support
