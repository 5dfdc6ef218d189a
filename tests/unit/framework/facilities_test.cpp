#include <set>
#include <string>

#include <gtest/gtest.h>

#include "facilities/facility.hpp"
#include "framework/core_manifests.hpp"

namespace {

using fw::facilities::Facility;

// Facilities kept for the permissions that capabilities may name, with nothing behind them.
const std::set<std::string_view> NOT_OFFERED = {"image", "menu", "tray"};

std::string allow(std::string_view command) {
    std::string id = "allow-" + std::string(command);
    for (char& c : id)
        if (c == '_') c = '-';
    return id;
}

TEST(Facilities, EveryDefaultGrantIsAnswered) {
    for (const Facility* f : fw::facilities::all())
        for (const auto& command : f->commands) {
            if (NOT_OFFERED.contains(f->name)) {
                EXPECT_EQ(command.body, nullptr) << f->name << "|" << command.name;
            } else if (command.by_default) {
                EXPECT_NE(command.body, nullptr) << f->name << "|" << command.name << " is granted but unanswered";
            }
        }
}

TEST(Facilities, ManifestsAreTheTables) {
    const fw::acl::ManifestMap manifests = fw::core_manifests();
    for (const Facility* f : fw::facilities::all()) {
        const auto& manifest = manifests.at("core:" + std::string(f->name));
        std::vector<std::string> defaults;
        for (const auto& command : f->commands) {
            EXPECT_TRUE(manifest.permissions.contains(allow(command.name))) << f->name << "|" << command.name;
            if (command.by_default) defaults.push_back(allow(command.name));
        }
        ASSERT_TRUE(manifest.default_set) << f->name;
        EXPECT_EQ(manifest.default_set->members, defaults) << f->name;
        EXPECT_EQ(manifest.permissions.size(), 2 * f->commands.size()) << f->name;
    }
}

}  // namespace
