#include "commands/window_ctl.hpp"

#include <array>

#include "commands/request.hpp"
#include "commands/window_size.hpp"

namespace kelto {

namespace {
constexpr SizeRule WIDTH{1280, 320, 7680};
constexpr SizeRule HEIGHT{800, 240, 4320};
}  // namespace

std::optional<WindowOp> parse_window_op(std::string_view word) {
    static constexpr std::array<std::pair<std::string_view, WindowOp>, 7> WORDS = {{
        {"size", WindowOp::Size},
        {"close", WindowOp::Close},
        {"front", WindowOp::Front},
        {"framed", WindowOp::Framed},
        {"frameless", WindowOp::Frameless},
        {"maximize", WindowOp::Maximize},
        {"fullscreen", WindowOp::Fullscreen},
    }};
    for (const auto& [text, op] : WORDS)
        if (text == word) return op;
    return std::nullopt;
}

std::pair<double, double> window_ctl_size(std::optional<double> width, std::optional<double> height) {
    return {WIDTH.apply(width), HEIGHT.apply(height)};
}

base::Result<WindowCtlArgs> parse_window_ctl(const fw::InvokeRequest& request) {
    ArgReader read(request);
    WindowCtlArgs args{.op = read.required<std::string>("op"),
                       .width = read.optional<double>("width"),
                       .height = read.optional<double>("height")};
    return std::move(read).result(std::move(args));
}

void kelto_window_ctl(fw::InvokeRequest& request, const fw::Window& w, const WindowCtlArgs& args) {
    const auto op = parse_window_op(args.op);
    if (!op) return request.respond(base::fail("kelto_window_ctl: unknown op"));

    switch (*op) {
    case WindowOp::Size: {
        const auto [x, y] = window_ctl_size(args.width, args.height);
        (void)w.set_fullscreen(false);
        (void)w.unmaximize();
        const auto sized = w.set_size(x, y);
        if (sized) (void)w.center();
        return request.respond(null_or_error(sized));
    }
    case WindowOp::Close: return request.respond(null_or_error(w.close()));
    case WindowOp::Front: (void)w.show(); return request.respond(null_or_error(w.set_focus()));
    case WindowOp::Framed: return request.respond(null_or_error(w.set_decorations(true)));
    case WindowOp::Frameless: return request.respond(null_or_error(w.set_decorations(false)));
    case WindowOp::Maximize: return request.respond(null_or_error(w.maximize()));
    case WindowOp::Fullscreen: return request.respond(null_or_error(w.set_fullscreen(true)));
    }
}

}  // namespace kelto
