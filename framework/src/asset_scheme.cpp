/*
 * Answers asset scheme requests from the application's packaged assets: the request path is
 * decoded and normalised, looked up, and sent back with a type chosen from its extension. A path
 * that cannot be decoded or found gets a plain 404.
 */
#include <string>
#include <utility>

#include "asset_scheme.hpp"
#include "core.hpp"
#include "framework/schemes.hpp"
#include "scheme_response.hpp"

namespace fw {

namespace {

// Only the last extension counts, in any letter case: "/app.min.JS" gives ".js" and so
// text/javascript.
const char* mime_type(std::string_view path) {
    static constexpr std::pair<std::string_view, const char*> TYPES[] = {
        {".html", "text/html"},      {".htm", "text/html"},         {".js", "text/javascript"},
        {".mjs", "text/javascript"}, {".css", "text/css"},          {".json", "application/json"},
        {".svg", "image/svg+xml"},   {".png", "image/png"},         {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},     {".gif", "image/gif"},         {".webp", "image/webp"},
        {".ico", "image/x-icon"},    {".wasm", "application/wasm"}, {".txt", "text/plain"},
        {".woff", "font/woff"},      {".woff2", "font/woff2"},      {".ttf", "font/ttf"},
        {".otf", "font/otf"},        {".map", "application/json"},  {".xml", "application/xml"},
        {".mp3", "audio/mpeg"},      {".mp4", "video/mp4"},         {".webm", "video/webm"},
        {".ogg", "audio/ogg"},       {".wav", "audio/wav"},
    };
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: "/v1.2/readme" has its dot at 3 and its
    // slash at 5, so it has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    std::string ext(path.substr(dot));
    for (char& c : ext) c = char(g_ascii_tolower(c));
    for (auto& [suffix, type] : TYPES)
        if (ext == suffix) return type;
    return "application/octet-stream";
}

}  // namespace

void serve_asset(const std::shared_ptr<AppCore>& core, WebKitURISchemeRequest* request) {
    const char* raw = webkit_uri_scheme_request_get_path(request);
    // Gives null for a bad escape or an encoded NUL.
    GCharPtr decoded{g_uri_unescape_string(raw ? raw : "/", nullptr)};
    std::string path = decoded ? decoded.get() : "";
    // A failed decode also lands here as an empty path, so the lookup below tests decoded again;
    // otherwise a malformed address would return the index page.
    if (path.empty() || path == "/") path = "/index.html";
    if (path.front() != '/') path.insert(path.begin(), '/');
    auto bytes = core->context.assets && decoded ? core->context.assets->get(path) : std::nullopt;
    if (!bytes) {
        finish_request(request, 404, "text/plain; charset=utf-8", "not found");
        return;
    }
    // The view borrows the asset's memory, so bytes must stay in scope through finish_request.
    std::string_view body(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    finish_request(request, 200, mime_type(path), body);
}

}  // namespace fw
