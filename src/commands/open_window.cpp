/*
 * Opens a panel address in a further window of this process, or brings forward the window that
 * already holds the label. The address check comes first, so a refused address neither opens nor
 * focuses a window. After it, the cleaned label decides between reuse and creation.
 */
#include "commands/open_window.hpp"

#include "commands/request.hpp"
#include "commands/window_size.hpp"
#include "page_script.hpp"
#include "same_host.hpp"

namespace kelto {

namespace {
constexpr SizeRule WIDTH{1280, 480, 7680};
constexpr SizeRule HEIGHT{800, 360, 4320};
constexpr size_t MAX_LABEL = 48;
constexpr std::string_view PRODUCT_WORD = "\u06A9\u0644\u062A\u0648";

bool label_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
}  // namespace

std::string sanitize_window_label(const std::optional<std::string>& label) {
    std::string kept;
    if (label)
        for (char c : *label) {
            // The limit counts kept characters, not those read, so dropped ones use up no room. "a
            // b!" becomes "ab", and therefore names the same window as "ab". Bytes of non-ASCII
            // letters fail every range and are dropped.
            if (kept.size() == MAX_LABEL) break;
            if (label_char(c)) kept += c;
        }
    return kept.empty() ? std::string(DEFAULT_WINDOW_LABEL) : kept;
}

std::string window_title_or_default(const std::optional<std::string>& title) {
    // Only an absent title gets the default; an empty one that was given stays empty.
    return title ? *title : std::string(PRODUCT_WORD);
}

std::pair<double, double> open_window_size(std::optional<double> width, std::optional<double> height) {
    // Each side is settled on its own: width 300 with no height gives 480 x 800.
    return {WIDTH.apply(width), HEIGHT.apply(height)};
}

base::Result<OpenWindowArgs> parse_open_window(const fw::InvokeRequest& request) {
    ArgReader read(request);
    OpenWindowArgs args{.url = read.required<std::string>("url"),
                        .width = read.optional<double>("width"),
                        .height = read.optional<double>("height"),
                        .label = read.optional<std::string>("label"),
                        .title = read.optional<std::string>("title")};
    return std::move(read).result(std::move(args));
}

void kelto_open_window(fw::InvokeRequest& request, const OpenWindowArgs& args) {
    const auto address = accept_panel_address(args.url, {.no_panel = "kelto_open_window: no panel address",
                                                         .bad_address = "kelto_open_window: bad address",
                                                         .foreign_host = "kelto_open_window: foreign host refused"});
    if (!address) return request.respond(base::fail(address.error()));

    const std::string window_label = sanitize_window_label(args.label);
    const fw::App& app = request.app;
    // For a label already in use, the call's address, title and size are ignored: the window keeps
    // its page and is only shown and focused.
    if (const auto open = app.get_window(window_label)) {
        (void)open->show();
        (void)open->set_focus();
        return request.respond(fw::Json(nullptr));
    }

    fw::WindowOptions options;
    options.label = window_label;
    options.source = fw::WindowOptions::Source::Remote;
    options.url = address->url.href();
    options.title = window_title_or_default(args.title);
    std::tie(options.width, options.height) = open_window_size(args.width, args.height);
    options.focus = true;
    // The script is built from the start address, not from the panel address the window loads.
    options.init_script = open_window_script(address->start.href());
    const auto window = app.create_window(std::move(options));
    if (!window) return request.respond(base::fail(window.error()));
    (void)window->set_focus();
    request.respond(fw::Json(nullptr));
}

}  // namespace kelto
