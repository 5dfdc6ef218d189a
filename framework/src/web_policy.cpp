#include "web_policy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fd.hpp"
#include "bridge.hpp"
#include "download_name.hpp"
#include "download_place.hpp"
#include "guard.hpp"
#include "weburl/url.hpp"
#include "window.hpp"

namespace fw {

namespace {

// Numbered names tried after the name itself before a download is given up.
constexpr unsigned MAX_NUMBERED = 999;

void log_line(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// ---- private directories ----

// Creates dir (and missing parents) with mode 0700, and takes group and other access away from
// one that an earlier run left open. A symbolic link in its place is the user's choice and stays.
void make_private_dir(const std::string& dir) {
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
        std::fprintf(stderr, "cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
        return;
    }
    const base::UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return;
    struct stat st {};
    if (fstat(fd.get(), &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) != 0 && fchmod(fd.get(), 0700) != 0)
        std::fprintf(stderr, "cannot make %s private: %s\n", dir.c_str(), std::strerror(errno));
}

// ---- who asks for a download ----

// An address as the access table sees it: one of the application's local pages, or a remote
// origin (empty when the address has no usable one: opaque, unparsable or missing).
struct Origin {
    bool local = false;
    std::string remote;
};

Origin origin_of(const char* address) {
    if (!address || !*address) return {};
    if (is_local_origin(address)) return {true, {}};
    auto url = weburl::url_parse(address);
    if (!url) return {};
    std::string origin = url->origin();
    return {false, origin == "null" ? std::string() : origin};
}

std::string describe(const Origin& origin) {
    return origin.local ? "local page" : origin.remote.empty() ? "unknown" : origin.remote;
}

bool admitted(AppCore& core, std::string_view label, const Origin& origin) {
    if (!origin.local && origin.remote.empty()) return false;
    std::lock_guard lock(core.access_mutex);
    return acl::admits_page(core.context.access, {{}, label, label, origin.local, origin.remote});
}

bool is_blob(const char* address) { return address && g_str_has_prefix(address, "blob:"); }

// Why the download is refused, none when it may go on. The asking page is the request's
// Referer: the engine sets it from the document that started the load, and a page can name no
// other origin there. A blob: address carries none, but it names the origin whose page made its
// bytes, and that origin stands for the page. Any other load without a Referer (a data: address,
// a link without referrer) has no known page and is refused.
std::optional<std::string> refusal(AppCore& core, WebKitWebView* view, WebKitURIRequest* request,
                                   WebKitURIResponse* response) {
    SoupMessageHeaders* headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
    const char* referer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
    Origin page = origin_of(referer ? referer : is_blob(address) ? address : nullptr);
    const char* label = window_label_of(view);
    if (!label || !admitted(core, label, page)) return "page " + describe(page);
    // The address asked for and, once it answers, the one that answers (after redirections).
    std::vector<Origin> sources{origin_of(address)};
    if (response) sources.push_back(origin_of(webkit_uri_response_get_uri(response)));
    for (const Origin& from : sources)
        if (!admitted(core, label, from)) return "page " + describe(page) + ", address " + describe(from);
    return std::nullopt;
}

// True when the download must not go on; says why on standard error.
bool refused(AppCore& core, WebKitWebView* view, WebKitURIRequest* request, WebKitURIResponse* response) {
    bool refuse = true;
    run_guarded("download", [&] {
        auto why = refusal(core, view, request, response);
        if (why) log_line("download refused: " + *why);
        refuse = why.has_value();
    });
    return refuse;
}

// ---- where a download goes ----

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The user's download folder, made (0700) when missing. Never the home directory itself: when
// no folder is set, or the home directory is set, it is "Downloads" in the home directory.
std::optional<std::string> download_folder() {
    std::string home = g_get_home_dir();
    const char* set = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    std::string dir = set ? set : "";
    if (dir.empty() || same_file(dir, home)) dir = home + "/Downloads";
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) {
        log_line("download refused: cannot create " + dir + ": " + std::strerror(errno));
        return std::nullopt;
    }
    return dir;
}

using CoreRef = std::shared_ptr<AppCore>;

CoreRef& core_of(gpointer data) { return *static_cast<CoreRef*>(data); }

// A download on its way: the engine writes into a staging directory of ours, so that neither
// its intermediate files nor the finished one ever meet a file in the download folder.
struct StagedDownload {
    StagedDownload(StagingDir dir, std::string safe_name) : staging(std::move(dir)), name(std::move(safe_name)) {}
    StagingDir staging;
    std::string name;  // the safe name, the file's name in the staging directory
    bool failed = false;
};

constexpr char STAGED_KEY[] = "fw-staged-download";

StagedDownload* staged_of(WebKitDownload* download) {
    return static_cast<StagedDownload*>(g_object_get_data(G_OBJECT(download), STAGED_KEY));
}

void on_download_failed(WebKitDownload* download, GError* error, gpointer) {
    run_guarded("download", [&] {
        StagedDownload* staged = staged_of(download);
        if (!staged) return;  // refused: its line is written
        staged->failed = true;
        log_line("download failed: " + staged->name + ": " + (error ? error->message : "unknown error"));
    });
}

// The finished file takes the first free name in the download folder; the staging directory
// goes, with whatever the engine left in it.
void on_download_finished(WebKitDownload* download, gpointer) {
    run_guarded("download", [&] {
        StagedDownload* staged = staged_of(download);
        if (!staged) return;
        std::string line;
        if (!staged->failed) {
            auto name = move_to_free_name(staged->staging.fd(), staged->name, staged->staging.folder_fd(), staged->name,
                                          MAX_NUMBERED);
            line = name ? "download: " + *name : "download failed: " + name.error();
        }
        g_object_set_data(G_OBJECT(download), STAGED_KEY, nullptr);
        if (!line.empty()) log_line(line);
    });
}

// Chooses the destination; false when the download must not go on.
bool place_download(AppCore& core, WebKitDownload* download, const char* suggested) {
    if (refused(core, webkit_download_get_web_view(download), webkit_download_get_request(download),
                webkit_download_get_response(download)))
        return false;
    auto dir = download_folder();
    if (!dir) return false;
    auto staging = StagingDir::create(*dir);
    if (!staging) {
        log_line("download refused: cannot create a directory in " + *dir + ": " + staging.error());
        return false;
    }
    std::string name = safe_download_name(suggested ? suggested : "");
    std::string path = staging->path() + "/" + name;
    webkit_download_set_destination(download, path.c_str());
    g_object_set_data_full(G_OBJECT(download), STAGED_KEY,
                           to_user_data(std::make_unique<StagedDownload>(std::move(*staging), std::move(name))),
                           c_release<StagedDownload>);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
    return true;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    bool placed = false;
    run_guarded("download", [&] { placed = place_download(*core_of(data), download, suggested); });
    if (!placed) webkit_download_cancel(download);
    return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    const CoreRef& core = core_of(data);
    // Refused at once when it can be: nothing is written for it.
    if (refused(*core, webkit_download_get_web_view(download), webkit_download_get_request(download), nullptr)) {
        webkit_download_cancel(download);
        return;
    }
    g_signal_connect_data(download, "decide-destination", G_CALLBACK(on_decide_destination),
                          to_user_data(std::make_unique<CoreRef>(core)), c_release_closure<CoreRef>, GConnectFlags(0));
}

// ---- responses that become downloads ----

bool is_attachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    char* disposition = nullptr;
    if (!headers || !soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) return false;
    GCharPtr owned{disposition};
    return g_ascii_strcasecmp(disposition, "attachment") == 0;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
    if (webkit_response_policy_decision_is_mime_type_supported(response_decision) && !is_attachment(response))
        return FALSE;
    if (!refused(*static_cast<AppCore*>(data), view, webkit_response_policy_decision_get_request(response_decision),
                 response))
        return FALSE;  // the engine decides; a download it starts meets the rules again
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace

GObjectPtr<WebKitWebContext> new_web_context(const AppConfig& config) {
    const char* program = g_get_prgname();
    std::string name = program && *program ? program : config.identifier;
    std::string data_dir = std::string(g_get_user_data_dir()) + "/" + name;
    std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + name;
    make_private_dir(data_dir);
    make_private_dir(cache_dir);
    auto manager = adopt(webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                         "base-cache-directory", cache_dir.c_str(), nullptr));
    return adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
}

void apply_download_policy(const std::shared_ptr<AppCore>& core) {
    g_signal_connect_data(core->web_context.get(), "download-started", G_CALLBACK(on_download_started),
                          to_user_data(std::make_unique<CoreRef>(core)), c_release_closure<CoreRef>, GConnectFlags(0));
}

void apply_response_policy(const std::shared_ptr<AppCore>& core, WebKitWebView* view) {
    // The view lives no longer than the application core.
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), core.get());
}

}  // namespace fw
