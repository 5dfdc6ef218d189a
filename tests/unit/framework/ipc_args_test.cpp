#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "framework/ipc.hpp"

namespace {

using fw::Json;

fw::InvokeRequest request_with(std::variant<Json, std::vector<uint8_t>> payload) {
    return fw::InvokeRequest{.command = "cmd",
                             .payload = std::move(payload),
                             .webview_label = {},
                             .window_label = {},
                             .origin = {},
                             .app = fw::App(nullptr),
                             .responder = {}};
}

template <class T>
std::string show(const T& v) {
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>)
        return '"' + std::string(v) + '"';
    else if constexpr (std::is_same_v<T, Json>)
        return v.dump();
    else if constexpr (std::is_same_v<T, bool>)
        return v ? "true" : "false";
    else if constexpr (std::is_floating_point_v<T>) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", double(v));
        return buf;
    } else
        return std::to_string(v);
}

// "ok <value>", "none" or "err <text>"
template <class T>
std::string read(const fw::InvokeRequest& r, bool optional) {
    if (optional) {
        auto v = fw::command_arg_optional<T>(r, "k");
        if (!v) return "err " + v.error();
        return *v ? "ok " + show(**v) : "none";
    }
    auto v = fw::command_arg<T>(r, "k");
    return v ? "ok " + show(*v) : "err " + v.error();
}

using Reader = std::function<std::string(const fw::InvokeRequest&, bool)>;
const std::map<std::string, Reader> READERS = {
    {"string", read<std::string>}, {"double", read<double>}, {"float", read<float>}, {"u64", read<uint64_t>},
    {"i64", read<int64_t>},        {"bool", read<bool>},     {"json", read<Json>},   {"view", read<std::string_view>},
};

constexpr const char* PREFIX = "err invalid args `k` for command `cmd`: ";

struct Case {
    const char* args;  // JSON object text
    const char* type;
    bool optional;
    std::string expected;  // a leading "!" stands for PREFIX
};

std::string expand(const std::string& e) { return e.starts_with("!") ? PREFIX + e.substr(1) : e; }

TEST(CommandArg, Table) {
    const Case cases[] = {
        {R"({"k":"text"})", "string", false, R"(ok "text")"},
        {R"({"k":""})", "string", false, R"(ok "")"},
        {R"({"k":5})", "string", false, "!invalid type: integer `5`, expected a string"},
        {R"({"k":null})", "string", false, "!invalid type: null, expected a string"},
        {R"({"k":true})", "string", false, "!invalid type: boolean `true`, expected a string"},
        {R"({"k":[1]})", "string", false, "!invalid type: array, expected a string"},
        {R"({})", "string", false, "!command cmd missing required key k"},
        {R"({"K":"x"})", "string", false, "!command cmd missing required key k"},
        {R"({})", "string", true, "none"},
        {R"({"k":null})", "string", true, "none"},
        {R"({"k":{}})", "string", true, "!invalid type: object, expected a string"},
        {R"({"k":"text"})", "view", false, R"(ok "text")"},
        {R"({"k":""})", "view", true, R"(ok "")"},
        {R"({"k":5})", "view", false, "!invalid type: integer `5`, expected a string"},
        {R"({})", "view", false, "!command cmd missing required key k"},
        {R"({"k":null})", "view", true, "none"},
        {R"({"k":2.5})", "double", false, "ok 2.5"},
        {R"({"k":-7})", "double", false, "ok -7"},
        {R"({"k":"1"})", "double", false, "!invalid type: string, expected a number"},
        {R"({"k":0.1})", "float", false, "ok 0.10000000149011612"},
        {R"({"k":3})", "float", true, "ok 3"},
        {R"({"k":0})", "u64", false, "ok 0"},
        {R"({"k":18446744073709551615})", "u64", false, "ok 18446744073709551615"},
        {R"({"k":-1})", "u64", false, "!invalid value: integer `-1`, expected a non-negative integer"},
        {R"({"k":2.5})", "u64", false, "!invalid type: floating point `2.5`, expected a non-negative integer"},
        {R"({"k":null})", "u64", true, "none"},
        {R"({"k":-9})", "i64", false, "ok -9"},
        {R"({"k":9223372036854775808})", "i64", false,
         "!invalid value: integer `9223372036854775808`, expected a 64-bit signed integer"},
        {R"({"k":false})", "bool", false, "ok false"},
        {R"({"k":0})", "bool", false, "!invalid type: integer `0`, expected a boolean"},
        {R"({"k":null})", "json", false, "ok null"},
        {R"({"k":{"a":[1]}})", "json", true, R"(ok {"a":[1]})"},
        {R"({"k":null})", "json", true, "none"},
    };
    for (const auto& c : cases) {
        auto r = request_with(Json::parse(c.args));
        EXPECT_EQ(READERS.at(c.type)(r, c.optional), expand(c.expected))
            << c.args << " as " << c.type << (c.optional ? " (optional)" : "");
    }
}

TEST(CommandArg, StringViewIsTheRequestsOwnText) {
    auto r = request_with(Json::parse(R"({"k":"a long enough text to live on the heap"})"));
    auto view = fw::command_arg<std::string_view>(r, "k");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->data(), std::get<Json>(r.payload)["k"].get_ref<const std::string&>().data());
}

TEST(CommandArg, BytesPayloadFailsEveryRead) {
    auto r = request_with(std::vector<uint8_t>{1, 2});
    const std::string expected = expand(
        "!command cmd expected a value for key k but the IPC call used a bytes payload");
    for (auto& [type, reader] : READERS) {
        EXPECT_EQ(reader(r, false), expected) << type;
        EXPECT_EQ(reader(r, true), expected) << type;
    }
}

TEST(WindowOfCaller, NoWindowFails) {
    auto r = request_with(Json::object());
    auto w = fw::window_of_caller(r);
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error(), "the calling web view belongs to no window");
}

}  // namespace
