#include "json_fast.hpp"

#include <cstdint>
#include <memory>
#include <string>

#include <simdjson.h>

namespace fw {

namespace {

namespace dom = simdjson::dom;

struct Reading {
    std::size_t max_depth;
    bool has_minus;  // the body holds a '-' somewhere
};

// Mirrors the general reader's choices: member order kept, a repeated key keeps its first place
// and takes the last value, a number without sign, fraction or exponent is unsigned.
bool convert(dom::element element, Json& out, std::size_t depth, const Reading& reading) {
    switch (element.type()) {
    case dom::element_type::OBJECT: {
        if (depth + 1 >= reading.max_depth) return false;
        out = Json::object();
        for (const auto field : dom::object(element))
            if (!convert(field.value, out[std::string(field.key)], depth + 1, reading)) return false;
        return true;
    }
    case dom::element_type::ARRAY: {
        if (depth + 1 >= reading.max_depth) return false;
        out = Json::array();
        for (const auto item : dom::array(element)) {
            out.push_back(nullptr);
            if (!convert(item, out.back(), depth + 1, reading)) return false;
        }
        return true;
    }
    case dom::element_type::STRING: out = std::string(std::string_view(element)); return true;
    case dom::element_type::INT64: {
        const int64_t value = int64_t(element);
        if (value < 0) {
            out = value;
        } else if (value > 0 || !reading.has_minus) {
            out = uint64_t(value);
        } else {
            return false;  // "0" or "-0": the general reader tells them apart
        }
        return true;
    }
    case dom::element_type::UINT64: out = uint64_t(element); return true;
    case dom::element_type::DOUBLE: out = double(element); return true;
    case dom::element_type::BOOL: out = bool(element); return true;
    case dom::element_type::NULL_VALUE: out = nullptr; return true;
    }
    return false;
}

static_assert(FAST_READ_PADDING >= simdjson::SIMDJSON_PADDING);

std::optional<Json> read_with(dom::parser& parser, const std::string& body, std::size_t max_depth) {
    dom::element root;
    // In place when the string has the padding to spare, else on a padded copy.
    if (parser.parse(body).get(root) != simdjson::SUCCESS) return std::nullopt;
    Json value;
    if (!convert(root, value, 0, Reading{max_depth, body.find('-') != std::string::npos})) return std::nullopt;
    return value;
}

thread_local std::unique_ptr<dom::parser> kept_parser;

}  // namespace

std::optional<Json> fast_read_json(const std::string& body, std::size_t max_depth) {
    dom::parser parser;
    return read_with(parser, body, max_depth);
}

std::optional<Json> fast_read_json_kept(const std::string& body, std::size_t max_depth) {
    if (!kept_parser) kept_parser = std::make_unique<dom::parser>();
    return read_with(*kept_parser, body, max_depth);
}

void release_kept_json_reader() { kept_parser.reset(); }

}  // namespace fw
