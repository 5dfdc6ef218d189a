#include "json_fast.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using fw::Json;

constexpr size_t DEPTH = 512;

// Same value, same member order and the same number kinds all the way down.
bool same(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        auto i = a.begin(), j = b.begin();
        for (; i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !same(i.value(), j.value())) return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t k = 0; k < a.size(); ++k)
            if (!same(a[k], b[k])) return false;
        return true;
    }
    return a == b;
}

std::string nested(size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(FastJson, ReadsWhatTheGeneralReaderReads) {
    const std::string cases[] = {
        R"({})",
        R"({"data":"QUJD","name":"a.deb"})",
        R"({"b":1,"a":2,"c":3})",
        R"({"a":1,"b":2,"a":3})",
        R"({"n":[7,1,-1,18446744073709551615,-9223372036854775808,1.5,1e10,-2.5e-3,0.0]})",
        R"({"s":"\u00e9\ud83d\ude00\n\t\"\\\/","t":true,"f":false,"z":null})",
        "{\"u\":\"caf\xc3\xa9 \xf0\x9f\x98\x80\"}",
        R"([1,"x",{"k":[]}])",
        " \n{ \"a\" : [ 1 , 2 ] }\t",
        "\"just a string\"",
        "3",
        "{\"x\":" + nested(DEPTH - 2) + "}",
        "{\"big\":\"" + std::string(3 << 20, 'A') + "\"}",
    };
    for (const auto& body : cases) {
        const auto fast = fw::fast_read_json(body, DEPTH);
        ASSERT_TRUE(fast) << body.substr(0, 80);
        EXPECT_TRUE(same(*fast, Json::parse(body))) << body.substr(0, 80);
        // The kept reader, one body after another, and with the padding to read in place.
        std::string padded = body;
        padded.reserve(body.size() + fw::FAST_READ_PADDING);
        for (const std::string* text : {&body, static_cast<const std::string*>(&padded)}) {
            const auto kept = fw::fast_read_json_kept(*text, DEPTH);
            ASSERT_TRUE(kept) << body.substr(0, 80);
            EXPECT_TRUE(same(*kept, Json::parse(body))) << body.substr(0, 80);
        }
    }
    fw::release_kept_json_reader();
    EXPECT_TRUE(fw::fast_read_json_kept(R"({"a":[1]})", DEPTH));
}

TEST(FastJson, LeavesTheHardCasesToTheGeneralReader) {
    const std::string cases[] = {
        "",
        "{",
        R"({"a":1,})",
        R"({'a':1})",
        "{\"a\":\"\x01\"}",          // a raw control character
        "{\"a\":\"\xff\"}",          // not UTF-8
        "{\"a\":\"\xed\xa0\x80\"}",  // an encoded surrogate
        R"({"a":"\ud800"})",         // a lone surrogate escape
        R"({"a":18446744073709551616})",
        R"({"a":1e400})",
        R"({"a":-0})",
        R"({"a":0,"b":"-"})",
        "{\"x\":" + nested(DEPTH - 1) + "}",
        nested(2000),
        std::string("{\"a\":1}\0", 8),
        R"({"a":1} x)",
    };
    for (const auto& body : cases) {
        EXPECT_FALSE(fw::fast_read_json(body, DEPTH)) << body.substr(0, 80);
        EXPECT_FALSE(fw::fast_read_json_kept(body, DEPTH)) << body.substr(0, 80);
    }
}

TEST(FastJson, ZeroWithoutAMinusIsUnsigned) {
    const auto fast = fw::fast_read_json(R"({"a":0})", DEPTH);
    ASSERT_TRUE(fast);
    EXPECT_TRUE((*fast)["a"].is_number_unsigned());
}

}  // namespace
