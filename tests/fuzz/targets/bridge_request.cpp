// The bridge's reading of one page request: transport headers, command name from the path,
// the access check, the body, then every argument list of the program's commands and of the
// event facility, each value passed on to the pure step its command takes next.
//
// Input: lines "method", "invoke key", "Origin", "window label", "path", "content type" ("-" is
// an absent header), then the body.
#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "bridge.hpp"
#include "commands/open_window.hpp"
#include "commands/request.hpp"
#include "commands/speech.hpp"
#include "commands/window_ctl.hpp"
#include "context/access.hpp"
#include "core.hpp"
#include "dispatcher.hpp"
#include "framework/acl.hpp"
#include "framework/ipc.hpp"
#include "fuzz_support.hpp"
#include "same_host.hpp"
#include "text.hpp"
#include "update/base64.hpp"
#include "update/name.hpp"

namespace {

using fw::Json;

constexpr std::string_view KEY = "fuzz-invoke-key";

class Capture final : public fw::Responder {
public:
    std::vector<base::Result<Json>> answers;

protected:
    void finish(base::Result<Json> answer) override { answers.push_back(std::move(answer)); }
};

std::optional<std::string> header(std::string_view line) {
    if (line == "-") return std::nullopt;
    return std::string(line);
}

size_t depth_of(const Json& root) {
    size_t deepest = 0;
    std::vector<std::pair<const Json*, size_t>> stack{{&root, 1}};
    while (!stack.empty()) {
        const auto [value, depth] = stack.back();
        stack.pop_back();
        if (!value->is_structured()) continue;
        deepest = std::max(deepest, depth);
        for (const auto& child : *value) stack.emplace_back(&child, depth + 1);
    }
    return deepest;
}

bool within(double v, double low, double high) { return v >= low && v <= high; }

void check_size(std::pair<double, double> size, double min_w, double min_h) {
    FUZZ_CHECK(within(size.first, min_w, 7680) && within(size.second, min_h, 4320));
}

void check_label(const std::string& label) {
    FUZZ_CHECK(!label.empty() && label.size() <= 48);
    for (char c : label)
        FUZZ_CHECK((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-');
}

void check_panel_address(const std::string& url) {
    const auto address = kelto::accept_panel_address(url, {"no panel", "bad address", "foreign host"});
    if (!address) return;
    FUZZ_CHECK(address->url.scheme() == "https");
    FUZZ_CHECK(kelto::same_host_https(address->url.href()));
}

// One command's arguments in its reading order, then what its body does with them first.
// Answers false when a read failed (the call has then been answered with that failure).
using ArgList = bool (*)(fw::InvokeRequest&);

bool tts_speak(fw::InvokeRequest& r) {
    kelto::ArgReader args(r);
    const auto text = args.required<std::string>("text");
    const auto lang = args.optional<std::string>("lang");
    const auto rate = args.optional<float>("rate");
    if (args.answered_failure()) return false;
    const std::string rate_arg = kelto::tts_rate_argument(rate.value_or(1.0f));
    int value = 0;
    const auto [end, ec] = std::from_chars(rate_arg.data(), rate_arg.data() + rate_arg.size(), value);
    FUZZ_CHECK(ec == std::errc() && end == rate_arg.data() + rate_arg.size() && value >= -100 && value <= 100);
    if (lang) {
        const std::string_view code = kelto::tts_language_code(*lang);
        FUZZ_CHECK(lang->starts_with(code) && code.find_first_of("-_") == std::string_view::npos);
    }
    const std::string_view spoken = kelto::first_code_points(text, kelto::TTS_MAX_CHARS);
    FUZZ_CHECK(std::string_view(text).starts_with(spoken));
    (void)base::trim_white_space(spoken);
    return true;
}

bool window_ctl(fw::InvokeRequest& r) {
    kelto::ArgReader args(r);
    const auto op = args.required<std::string>("op");
    const auto width = args.optional<double>("width");
    const auto height = args.optional<double>("height");
    if (args.answered_failure()) return false;
    (void)kelto::parse_window_op(op);
    check_size(kelto::window_ctl_size(width, height), 320, 240);
    return true;
}

bool open_window(fw::InvokeRequest& r) {
    kelto::ArgReader args(r);
    const auto url = args.required<std::string>("url");
    const auto width = args.optional<double>("width");
    const auto height = args.optional<double>("height");
    const auto label = args.optional<std::string>("label");
    const auto title = args.optional<std::string>("title");
    if (args.answered_failure()) return false;
    check_panel_address(url);
    check_label(kelto::sanitize_window_label(label));
    (void)kelto::window_title_or_default(title);
    check_size(kelto::open_window_size(width, height), 480, 360);
    return true;
}

bool open_app_window(fw::InvokeRequest& r) {
    kelto::ArgReader args(r);
    const auto url = args.required<std::string>("url");
    if (args.answered_failure()) return false;
    check_panel_address(url);
    return true;
}

bool update_begin(fw::InvokeRequest& r) {
    kelto::ArgReader args(r);
    const auto filename = args.required<std::string>("filename");
    (void)args.optional<uint64_t>("total");
    if (args.answered_failure()) return false;
    if (const auto name = kelto::update::clean_installer_name(filename)) (void)kelto::update::installer_kind(*name);
    return true;
}

bool update_chunk(fw::InvokeRequest& r) {
    kelto::ArgReader args(r);
    const auto data = args.required<std::string>("data");
    if (args.answered_failure()) return false;
    (void)kelto::update::decode_lenient_base64(data);
    return true;
}

template <const char* Key>
bool one_text(fw::InvokeRequest& r) {
    kelto::ArgReader args(r);
    (void)args.required<std::string>(Key);
    return !args.answered_failure();
}
constexpr char ACCESS[] = "access", TICKET[] = "ticket";

bool no_args(fw::InvokeRequest&) { return true; }

// The event facility's readers; it writes the payload out to every page.
bool event_listen(fw::InvokeRequest& r) {
    kelto::ArgReader args(r);
    (void)args.required<std::string>("event");
    return !args.answered_failure();
}

bool event_unlisten(fw::InvokeRequest& r) {
    kelto::ArgReader args(r);
    (void)args.required<std::string>("event");
    (void)args.required<uint64_t>("id");
    return !args.answered_failure();
}

template <bool WithTarget>
bool event_emit(fw::InvokeRequest& r) {
    kelto::ArgReader args(r);
    if (WithTarget) (void)args.required<std::string>("target");
    (void)args.required<std::string>("event");
    const auto payload = args.optional<Json>("payload");
    if (args.answered_failure()) return false;
    (void)fw::dump_json(payload.value_or(nullptr));
    return true;
}

const std::pair<std::string_view, ArgList> LISTS[] = {
    {"tts_stop", no_args},
    {"tts_speak", tts_speak},
    {"tts_available", no_args},
    {"kelto_gate_open", no_args},
    {"kelto_gate_show", no_args},
    {"kelto_app_ready", no_args},
    {"kelto_window_ctl", window_ctl},
    {"kelto_open_window", open_window},
    {"kelto_open_app_window", open_app_window},
    {"kelto_update_begin", update_begin},
    {"kelto_update_chunk", update_chunk},
    {"kelto_update_install", no_args},
    {"kelto_signin_state", no_args},
    {"kelto_signin_mint", one_text<ACCESS>},
    {"kelto_signin_share", one_text<TICKET>},
    {"kelto_signin_forget", no_args},
    {"kelto_signin_forget_here", no_args},
    {"plugin:event|listen", event_listen},
    {"plugin:event|unlisten", event_unlisten},
    {"plugin:event|emit", event_emit<false>},
    {"plugin:event|emit_to", event_emit<true>},
};

void read_arguments(ArgList list, const std::string& command, const std::variant<Json, std::vector<uint8_t>>& payload,
                    const std::string& origin) {
    auto capture = std::make_shared<Capture>();
    fw::InvokeRequest request{.command = command,
                              .payload = payload,
                              .webview_label = {},
                              .window_label = {},
                              .origin = origin,
                              .app = fw::App(nullptr),
                              .responder = capture};
    const bool read = list(request);
    if (read) {
        FUZZ_CHECK(capture->answers.empty());
        return;
    }
    FUZZ_CHECK(capture->answers.size() == 1 && !capture->answers[0]);
    const std::string& error = capture->answers[0].error();
    FUZZ_CHECK(error.starts_with("invalid args `") &&
               error.find("` for command `" + command + "`: ") != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fw::acl::AccessAuthority authority = kelto::build_access_authority(kelto::granted_command_names());

    std::string_view rest = fuzz::text_of(data, size);
    const auto method = header(fuzz::next_line(rest));
    const auto key = header(fuzz::next_line(rest));
    const auto origin = header(fuzz::next_line(rest));
    const std::string label(fuzz::next_line(rest));
    const auto path = header(fuzz::next_line(rest));
    const auto content_type = header(fuzz::next_line(rest));
    const std::string body(rest);

    if (auto refusal = fw::check_transport(method ? method->c_str() : nullptr, key ? key->c_str() : nullptr,
                                           origin ? origin->c_str() : nullptr, KEY)) {
        FUZZ_CHECK(refusal->status == 405 || refusal->status == 403);
        return 0;
    }
    const auto command = fw::command_from_path(path ? path->c_str() : nullptr);
    if (!command) return 0;
    FUZZ_CHECK(!command->empty() && command->find('\0') == std::string::npos);

    // Admission is checked as the bridge does, but every request is read on: the readers are
    // what this target is about.
    const auto refusal = fw::acl::check_call(authority,
                                             {*command, label, label, fw::is_local_origin(*origin), *origin});
    if (refusal) FUZZ_CHECK(*refusal == "Command " + *command + " not allowed by ACL");

    auto payload = fw::parse_payload(content_type ? content_type->c_str() : nullptr, body);
    if (!payload) {
        FUZZ_CHECK(payload.error().starts_with("invalid request body: "));
        return 0;
    }
    if (const Json* json = std::get_if<Json>(&*payload)) {
        FUZZ_CHECK(json->is_object() && depth_of(*json) <= fw::MAX_BODY_DEPTH);
        // Whichever way the body was read, the value is the one the plain JSON reader gives,
        // down to each number's kind and the order of the keys.
        if (!body.empty()) {
            const Json plain = Json::parse(body, nullptr, false);
            FUZZ_CHECK(!plain.is_discarded() && plain.dump() == json->dump());
        }
    } else {
        const auto& bytes = std::get<std::vector<uint8_t>>(*payload);
        FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()) == body);
    }

    // A known command's own list; any other name goes through them all.
    bool known = false;
    for (const auto& [name, list] : LISTS) {
        if (name != *command) continue;
        known = true;
        read_arguments(list, *command, *payload, *origin);
    }
    if (kelto::find_command(*command)) FUZZ_CHECK(known);
    if (!known)
        for (const auto& [name, list] : LISTS) read_arguments(list, *command, *payload, *origin);
    return 0;
}
