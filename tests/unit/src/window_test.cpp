#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "commands/open_window.hpp"
#include "commands/window_ctl.hpp"

namespace {

using Size = std::pair<double, double>;
const std::nullopt_t none = std::nullopt;

struct SizeCase {
    std::optional<double> width, height;
    Size size;
};

TEST(WindowCtl, SizeRule) {
    const SizeCase cases[] = {
        {none, none, {1280, 800}},          {100, 100, {320, 240}}, {10000, 10000, {7680, 4320}},
        {1000.5, 700.25, {1000.5, 700.25}}, {-5, 0, {320, 240}},    {320, 240, {320, 240}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kelto::window_ctl_size(c.width, c.height), c.size)
            << c.width.value_or(-1) << "x" << c.height.value_or(-1);
}

TEST(OpenWindow, SizeRule) {
    const SizeCase cases[] = {
        {none, none, {1280, 800}},  {100, 100, {480, 360}},         {9000, none, {7680, 800}},
        {none, 5000, {1280, 4320}}, {480.5, 360.5, {480.5, 360.5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kelto::open_window_size(c.width, c.height), c.size)
            << c.width.value_or(-1) << "x" << c.height.value_or(-1);
}

TEST(WindowCtl, OpWords) {
    EXPECT_EQ(kelto::parse_window_op("size"), kelto::WindowOp::Size);
    EXPECT_EQ(kelto::parse_window_op("close"), kelto::WindowOp::Close);
    EXPECT_EQ(kelto::parse_window_op("front"), kelto::WindowOp::Front);
    EXPECT_EQ(kelto::parse_window_op("framed"), kelto::WindowOp::Framed);
    EXPECT_EQ(kelto::parse_window_op("frameless"), kelto::WindowOp::Frameless);
    EXPECT_EQ(kelto::parse_window_op("maximize"), kelto::WindowOp::Maximize);
    EXPECT_EQ(kelto::parse_window_op("fullscreen"), kelto::WindowOp::Fullscreen);
    for (auto word : {"", "Size", "SIZE", "size ", "maximise", "fullscreen\n"})
        EXPECT_FALSE(kelto::parse_window_op(word)) << word;
}

TEST(OpenWindow, LabelSanitising) {
    struct Case {
        std::optional<std::string> label;
        std::string sanitised;
    } cases[] = {
        {"Battle Room #12", "BattleRoom12"},
        {std::string(60, 'x'), std::string(48, 'x')},
        {"###", "kelto-game"},
        {"", "kelto-game"},
        {none, "kelto-game"},
        {"kelto-battle-1_a", "kelto-battle-1_a"},
        {"a.b/c\\d \u00e9\u06A9e", "abcde"},
        {"main", "main"},
        {std::string(47, 'y') + "#zz", std::string(47, 'y') + "z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kelto::sanitize_window_label(c.label), c.sanitised) << c.label.value_or("<none>");
}

TEST(OpenWindow, TitleDefault) {
    EXPECT_EQ(kelto::window_title_or_default(none), "\u06A9\u0644\u062A\u0648");
    EXPECT_EQ(kelto::window_title_or_default(""), "");
    EXPECT_EQ(kelto::window_title_or_default("Battle"), "Battle");
}

}  // namespace
