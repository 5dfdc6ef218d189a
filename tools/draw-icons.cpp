// Draws the application icons: the four PNG sizes and icon.ico into an icon directory, and the
// 32 x 32 window icon as straight-alpha RGBA into a C++ source.
//
//   draw-icons <icon-dir> <icon_pixels.cpp>
//
// Run by hand when the picture changes; its output is committed.
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextFree {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct PatternFree {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;
using Context = std::unique_ptr<cairo_t, ContextFree>;
using Pattern = std::unique_ptr<cairo_pattern_t, PatternFree>;

// Geometry is in a 32-unit grid, scaled to each size.
constexpr double CORNER = 5.0;
constexpr uint8_t BOTTOM_CORNER_ALPHA = 11;

void rgb(cairo_t* cr, uint32_t hex, double alpha = 1.0) {
    cairo_set_source_rgba(cr, ((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0, alpha);
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void background(cairo_t* cr, bool square) {
    // A faint shade under the lower half: it shows only in the bottom corners.
    rgb(cr, 0x2a0618, BOTTOM_CORNER_ALPHA / 255.0);
    cairo_rectangle(cr, 0, 16, 32, 16);
    cairo_fill(cr);

    Pattern fill(cairo_pattern_create_linear(0, 0, 32, 32));
    cairo_pattern_add_color_stop_rgb(fill.get(), 0.0, 0x8a / 255.0, 0x10 / 255.0, 0x2e / 255.0);  // wine red
    cairo_pattern_add_color_stop_rgb(fill.get(), 1.0, 0xd9 / 255.0, 0x1e / 255.0, 0x8f / 255.0);  // magenta
    cairo_set_source(cr, fill.get());
    if (square)
        cairo_rectangle(cr, 0, 0, 32, 32);
    else
        rounded_rect(cr, 0, 0, 32, 32, CORNER);
    cairo_fill(cr);
}

struct Point {
    double x, y;
};

void segments(cairo_t* cr, std::initializer_list<std::pair<Point, Point>> lines) {
    for (const auto& [from, to] : lines) {
        cairo_move_to(cr, from.x, from.y);
        cairo_line_to(cr, to.x, to.y);
    }
    cairo_stroke(cr);
}

void dot(cairo_t* cr, Point at, double radius) {
    cairo_arc(cr, at.x, at.y, radius, 0, 2 * M_PI);
    cairo_fill(cr);
}

void television(cairo_t* cr) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

    // Antennas, pink, meeting just above the set.
    rgb(cr, 0xff9ad2);
    cairo_set_line_width(cr, 1.5);
    segments(cr, {{{15.2, 10.4}, {10.6, 5.0}}, {{16.8, 10.4}, {21.4, 5.0}}});
    dot(cr, {10.4, 4.8}, 1.4);
    dot(cr, {21.6, 4.8}, 1.4);

    // Stand: two short legs on a foot.
    rgb(cr, 0xffffff);
    segments(cr, {{{13.5, 25.0}, {12.5, 27.25}}, {{18.5, 25.0}, {19.5, 27.25}}, {{11.0, 27.25}, {21.0, 27.25}}});

    // The set: a white outline on whole pixels at 32, around a dark screen.
    rounded_rect(cr, 6.0, 11.0, 20.0, 13.0, 2.5);
    rgb(cr, 0x1c0b22);
    cairo_fill_preserve(cr);
    rgb(cr, 0xffffff);
    cairo_set_line_width(cr, 2.0);
    cairo_stroke(cr);

    // A small gold crown in the middle of the screen: three points with a pearl on each.
    rgb(cr, 0xf6c343);
    const Point crown[] = {{12.6, 20.4}, {12.0, 15.6}, {14.4, 17.7}, {16.0, 14.8},
                           {17.6, 17.7}, {20.0, 15.6}, {19.4, 20.4}};
    for (const Point& p : crown) cairo_line_to(cr, p.x, p.y);
    cairo_close_path(cr);
    cairo_fill(cr);
    rgb(cr, 0xffe39a);
    for (Point pearl : {Point{12.0, 15.4}, Point{16.0, 14.6}, Point{20.0, 15.4}}) dot(cr, pearl, 0.75);
    rgb(cr, 0xd99a1e);
    cairo_rectangle(cr, 12.5, 19.2, 6.9, 1.2);
    cairo_fill(cr);
}

// The pixel of a corner square of the 32 x 32 grid that lies outside the rounding: three
// on the edge row, two on the next, one on the third.
bool outside_corner(int x, int y) {
    auto cut = [](int i, int j) { return std::hypot(CORNER - (i + 0.5), CORNER - (j + 0.5)) > CORNER - 0.1; };
    auto in = [&](int i, int j) { return i < CORNER && j < CORNER && cut(i, j); };
    return in(x, y) || in(31 - x, y) || in(x, 31 - y) || in(31 - x, 31 - y);
}

Surface draw(int size) {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size));
    Context cr(cairo_create(surface.get()));
    cairo_scale(cr.get(), size / 32.0, size / 32.0);
    // At 32 pixels the corners are cut by hand so that every other pixel stays opaque.
    const bool exact = size == 32;
    background(cr.get(), exact);
    television(cr.get());
    cairo_surface_flush(surface.get());
    if (exact) {
        uint8_t* data = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                if (!outside_corner(x, y)) continue;
                auto* px = reinterpret_cast<uint32_t*>(data + ptrdiff_t{y} * stride) + x;
                // Premultiplied: the faint shade of the bottom corners, nothing at the top.
                constexpr uint32_t a = BOTTOM_CORNER_ALPHA;
                *px = y < 16 ? 0u : (a << 24) | ((0x2a * a / 255) << 16) | ((0x06 * a / 255) << 8) | (0x18 * a / 255);
            }
        cairo_surface_mark_dirty(surface.get());
    }
    return surface;
}

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::vector<uint8_t>*>(closure)->insert(static_cast<std::vector<uint8_t>*>(closure)->end(), data,
                                                        data + length);
    return CAIRO_STATUS_SUCCESS;
}

std::vector<uint8_t> png_bytes(cairo_surface_t* surface) {
    std::vector<uint8_t> out;
    if (cairo_surface_write_to_png_stream(surface, append, &out) != CAIRO_STATUS_SUCCESS) return {};
    return out;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return f.good();
}

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xff));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v & 0xffff));
    put16(out, static_cast<uint16_t>(v >> 16));
}

// An ICO container whose entries are PNG streams.
std::vector<uint8_t> ico(const std::vector<std::pair<int, std::vector<uint8_t>>>& images) {
    std::vector<uint8_t> out;
    put16(out, 0);
    put16(out, 1);
    put16(out, static_cast<uint16_t>(images.size()));
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (const auto& [size, png] : images) {
        out.push_back(static_cast<uint8_t>(size >= 256 ? 0 : size));
        out.push_back(static_cast<uint8_t>(size >= 256 ? 0 : size));
        out.push_back(0);
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, static_cast<uint32_t>(png.size()));
        put32(out, offset);
        offset += static_cast<uint32_t>(png.size());
    }
    for (const auto& [size, png] : images) out.insert(out.end(), png.begin(), png.end());
    return out;
}

// Cairo keeps premultiplied native-endian ARGB; the window icon wants straight RGBA bytes.
std::string pixels_source(cairo_surface_t* surface) {
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::string src =
        "// Drawn by tools/draw-icons: the 32 x 32 window icon, straight-alpha RGBA. Do not edit.\n"
        "#include \"icon_pixels.hpp\"\n\nnamespace kelto {\n\nconst uint8_t WINDOW_ICON_RGBA[32 * 32 * 4] = {\n";
    char buf[8];
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            if (x % 4 == 0) src += "   ";
            uint32_t px = reinterpret_cast<const uint32_t*>(data + ptrdiff_t{y} * stride)[x];
            uint32_t a = px >> 24;
            auto straight = [&](uint32_t c) { return a == 0 ? 0u : (c * 255 + a / 2) / a; };
            for (uint32_t c : {straight((px >> 16) & 0xff), straight((px >> 8) & 0xff), straight(px & 0xff), a}) {
                std::snprintf(buf, sizeof buf, " 0x%02x,", c);
                src += buf;
            }
            if (x % 4 == 3) src += "\n";
        }
    }
    src += "};\n\n}  // namespace kelto\n";
    return src;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: draw-icons <icon-dir> <icon_pixels.cpp>\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const struct {
        const char* file;
        int size;
    } files[] = {{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}, {"icon.png", 512}};
    for (const auto& f : files) {
        Surface s = draw(f.size);
        if (!write_file(dir + f.file, png_bytes(s.get()))) {
            std::fprintf(stderr, "draw-icons: cannot write %s%s\n", dir.c_str(), f.file);
            return 1;
        }
    }
    std::vector<std::pair<int, std::vector<uint8_t>>> entries;
    for (int size : {16, 32, 48, 256}) entries.emplace_back(size, png_bytes(draw(size).get()));
    if (!write_file(dir + "icon.ico", ico(entries))) {
        std::fprintf(stderr, "draw-icons: cannot write %sicon.ico\n", dir.c_str());
        return 1;
    }
    std::string src = pixels_source(draw(32).get());
    if (!write_file(argv[2], std::vector<uint8_t>(src.begin(), src.end()))) {
        std::fprintf(stderr, "draw-icons: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
