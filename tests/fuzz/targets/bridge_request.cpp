// The bridge's reading of one page request: transport headers, command name from the path,
// the access check, the body, then the argument parsers of the program's command table and the
// event facility's readers, and each parsed value passed on to the pure step its command takes
// next.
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
#include "commands/app_instance.hpp"
#include "commands/open_window.hpp"
#include "commands/speech.hpp"
#include "commands/update.hpp"
#include "commands/window_ctl.hpp"
#include "context/access.hpp"
#include "core.hpp"
#include "dispatcher.hpp"
#include "facilities/facility.hpp"
#include "framework/acl.hpp"
#include "framework/ipc.hpp"
#include "fuzz_support.hpp"
#include "json_text.hpp"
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

constexpr std::string_view no_window = "the calling web view belongs to no window";

// The pure steps each command's body takes first with its arguments, fed from the command's own
// parser whatever name the call gave.
void check_values(const fw::InvokeRequest& r) {
    if (const auto args = kelto::parse_tts_speak(r)) {
        const std::string rate_arg = kelto::tts_rate_argument(args->rate.value_or(1.0f));
        int value = 0;
        const auto [end, ec] = std::from_chars(rate_arg.data(), rate_arg.data() + rate_arg.size(), value);
        FUZZ_CHECK(ec == std::errc() && end == rate_arg.data() + rate_arg.size() && value >= -100 && value <= 100);
        if (args->lang) {
            const std::string_view code = kelto::tts_language_code(*args->lang);
            FUZZ_CHECK(args->lang->starts_with(code) && code.find_first_of("-_") == std::string_view::npos);
        }
        const std::string_view spoken = kelto::first_code_points(args->text, kelto::TTS_MAX_CHARS);
        FUZZ_CHECK(std::string_view(args->text).starts_with(spoken));
        (void)base::trim_white_space(spoken);
    }
    if (const auto args = kelto::parse_window_ctl(r)) {
        (void)kelto::parse_window_op(args->op);
        check_size(kelto::window_ctl_size(args->width, args->height), 320, 240);
    }
    if (const auto args = kelto::parse_open_window(r)) {
        check_panel_address(args->url);
        check_label(kelto::sanitize_window_label(args->label));
        (void)kelto::window_title_or_default(args->title);
        check_size(kelto::open_window_size(args->width, args->height), 480, 360);
    }
    if (const auto args = kelto::parse_open_app_window(r)) check_panel_address(args->url);
    if (const auto args = kelto::parse_update_begin(r))
        if (const auto name = kelto::update::clean_installer_name(args->filename))
            (void)kelto::update::installer_kind(*name);
    if (const auto args = kelto::parse_update_chunk(r)) (void)kelto::update::decode_lenient_base64(args->data);
}

struct Call {
    std::shared_ptr<Capture> capture = std::make_shared<Capture>();
    fw::InvokeRequest request;

    Call(const std::string& command, const std::variant<Json, std::vector<uint8_t>>& payload, const std::string& origin)
        : request{.command = command,
                  .payload = payload,
                  .webview_label = {},
                  .window_label = {},
                  .origin = origin,
                  .app = fw::App(nullptr),
                  .responder = capture} {}
};

void check_failure(const std::optional<std::string>& failure, const std::string& command) {
    if (!failure) return;
    if (command.starts_with("plugin:event|") && *failure == "the event name must not be empty") return;
    FUZZ_CHECK(failure->starts_with("invalid args `") &&
               failure->find("` for command `" + command + "`: ") != std::string::npos);
}

// A row of the command table: its arguments as its own parser reads them. A call whose read
// fails is answered that failure by the row's handler without its body, unless the calling
// window, read first, already failed.
void read_arguments(const kelto::CommandEntry& entry, const std::string& command,
                    const std::variant<Json, std::vector<uint8_t>>& payload, const std::string& origin) {
    Call call(command, payload, origin);
    const auto failure = entry.read_failure(call.request);
    check_failure(failure, command);
    if (!failure) return;
    entry.handle(call.request);
    const auto& answers = call.capture->answers;
    FUZZ_CHECK(answers.size() == 1 && !answers[0]);
    FUZZ_CHECK(answers[0].error() == *failure || answers[0].error() == no_window);
}

constexpr std::string_view EVENT_PREFIX = "plugin:event|";

// An event facility command: its arguments as the facility itself reads them; it writes the
// payload out to every page.
void read_event_arguments(std::string_view name, const std::string& command,
                          const std::variant<Json, std::vector<uint8_t>>& payload, const std::string& origin) {
    Call call(command, payload, origin);
    const auto args = fw::facilities::read_event_args(call.request, name);
    check_failure(args ? std::nullopt : std::optional<std::string>(args.error()), command);
    if (args) (void)fw::dump_json(args->payload.value_or(nullptr));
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

    // The table's own rows and the event facility's readers: a known command's alone, any
    // other name through them all.
    Call values(*command, *payload, *origin);
    check_values(values.request);
    FUZZ_CHECK(values.capture->answers.empty());
    bool known = false;
    for (const auto& entry : kelto::command_table())
        if (entry.name == *command) {
            known = true;
            read_arguments(entry, *command, *payload, *origin);
        }
    for (const auto& entry : fw::facilities::EVENT.commands)
        if (std::string(EVENT_PREFIX).append(entry.name) == *command) {
            known = true;
            read_event_arguments(entry.name, *command, *payload, *origin);
        }
    if (known) return 0;
    for (const auto& entry : kelto::command_table()) read_arguments(entry, *command, *payload, *origin);
    for (const auto& entry : fw::facilities::EVENT.commands)
        read_event_arguments(entry.name, *command, *payload, *origin);
    return 0;
}
