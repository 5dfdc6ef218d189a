#include "update/download.hpp"

#include <algorithm>
#include <cstdio>  // renameat2
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include "base/fd.hpp"
#include "update/base64.hpp"
#include "update/name.hpp"
#include "update/signature.hpp"
#include "update/update_dir.hpp"

namespace kelto::update {
namespace {

constexpr std::string_view INCOMPLETE = "incomplete download";

// A read-only view of a whole file.
class Mapping {
public:
    Mapping(int fd, size_t size) : size_(size), data_(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0)) {}
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() {
        if (data_ != MAP_FAILED) ::munmap(data_, size_);
    }
    explicit operator bool() const { return data_ != MAP_FAILED; }
    std::span<const uint8_t> bytes() const { return {static_cast<const uint8_t*>(data_), size_}; }

private:
    size_t size_;
    void* data_;
};

// A regular file in the checked directory dir, never reached through a link and never opened
// in a way that waits: opening a FIFO for writing would wait for a reader.
base::Result<base::UniqueFd> open_regular(int dir, const char* name, int flags, mode_t mode = 0) {
    base::UniqueFd file(::openat(dir, name, flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, mode));
    struct stat st {};
    if (!file) {
        const int error = errno;
        // A FIFO without a reader, a socket or a directory can fail the open itself.
        if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            return base::fail(std::string(NOT_REGULAR));
        return base::fail_errno(error);
    }
    if (::fstat(file.get(), &st) != 0) return base::fail_errno();
    if (!S_ISREG(st.st_mode)) return base::fail(std::string(NOT_REGULAR));
    const int status = ::fcntl(file.get(), F_GETFL);
    if (status < 0 || ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK) != 0) return base::fail_errno();
    return file;
}

// A file of the pending download, reached through the checked update directory.
base::Result<base::UniqueFd> open_download(const std::string& path, int flags) {
    std::filesystem::path location(path);
    auto dir = open_private_dir(location.parent_path().string(), false);
    if (!dir) return std::unexpected(dir.error());
    return open_regular(dir->get(), location.filename().c_str(), flags);
}

// Verifies the content of a file that is not empty; answers its trailer.
base::Result<std::array<uint8_t, TRAILER_SIZE>> verify_file(int fd, size_t size, std::string_view key) {
    Mapping map(fd, size);
    if (!map) return base::fail_errno();
    if (auto verified = verify_signed(map.bytes(), key); !verified) return std::unexpected(verified.error());
    std::array<uint8_t, TRAILER_SIZE> trailer;
    std::ranges::copy(map.bytes().last(TRAILER_SIZE), trailer.begin());
    return trailer;
}

// The pending download, checked and without its trailer, still open; the slot is locked.
struct Checked {
    base::UniqueFd dir;
    base::UniqueFd file;
    InstallerKind kind;
    mode_t mode;
};

base::Result<Checked> check_pending(UpdateSlot& slot, std::string_view trusted_key) {
    if (!slot.pending) return base::fail("no download in progress");
    PendingDownload& pending = *slot.pending;
    const std::filesystem::path location(pending.path);
    auto dir = open_private_dir(location.parent_path().string(), false);
    if (!dir) return base::fail(std::string(dir.error() == NOT_PRIVATE ? NOT_PRIVATE : INCOMPLETE));
    auto file = open_regular(dir->get(), location.filename().c_str(), O_RDWR);
    if (!file) return base::fail(std::string(file.error() == NOT_REGULAR ? NOT_REGULAR : INCOMPLETE));
    struct stat st {};
    if (::fstat(file->get(), &st) != 0) return base::fail(std::string(INCOMPLETE));
    const uint64_t on_disk = pending.stripped_trailer ? pending.received - TRAILER_SIZE : pending.received;
    if (st.st_size == 0 || uint64_t(st.st_size) != on_disk) return base::fail(std::string(INCOMPLETE));
    if (pending.total != 0 && pending.total != pending.received) return base::fail("size mismatch");
    if (!pending.stripped_trailer) {
        auto trailer = verify_file(file->get(), size_t(st.st_size), trusted_key);
        if (!trailer) return std::unexpected(trailer.error());
        if (::ftruncate(file->get(), st.st_size - off_t(TRAILER_SIZE)) != 0) return base::fail_errno();
        pending.stripped_trailer = *trailer;
    }
    auto kind = installer_kind(location.filename().string());
    if (!kind) return base::fail("unsupported installer kind");
    return Checked{std::move(*dir), std::move(*file), *kind, st.st_mode & 07777};
}

Launch launch_for(InstallerKind kind, const std::string& path) {
    if (kind == InstallerKind::Deb) return {path, "xdg-open", {path}};
    if (kind == InstallerKind::AppImage) return {path, path, {}};
    return {path, path, {"/S", "/UPDATE", "/R"}};
}

}  // namespace

base::Result<std::string> begin(UpdateSlot& slot, std::string_view filename, uint64_t total, const UpdatePlaces& places,
                                const Note& note) {
    auto name = clean_installer_name(filename);
    if (!name) return name;
    if (!installer_kind(*name)) return base::fail("unsupported installer kind");
    std::lock_guard guard(slot.lock);
    auto dir = open_update_dir(slot.stand_in_dir, places, note);
    if (!dir) return std::unexpected(dir.error());
    auto file = open_regular(dir->fd.get(), name->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!file) return std::unexpected(file.error());
    if (auto closed = file->close(); !closed) return std::unexpected(closed.error());
    std::string path = (std::filesystem::path(dir->path) / *name).string();
    slot.pending = PendingDownload{path, total, 0, std::nullopt};
    return path;
}

base::Result<UpdateProgress> append_chunk(UpdateSlot& slot, std::string_view data) {
    const size_t room = decoded_size_bound(data.size());
    auto bytes = std::make_unique_for_overwrite<uint8_t[]>(room);
    auto size = decode_lenient_base64(data, {bytes.get(), room});
    if (!size) return base::fail("bad base64");
    std::lock_guard guard(slot.lock);
    if (!slot.pending) return base::fail("no download in progress");
    PendingDownload& pending = *slot.pending;
    auto file = open_download(pending.path, O_WRONLY | O_APPEND);
    if (!file) return std::unexpected(file.error());
    // A checked file lost its trailer; more bytes go after what the page sent, trailer included.
    if (*size > 0 && pending.stripped_trailer) {
        if (auto written = base::write_all(file->get(), *pending.stripped_trailer); !written)
            return std::unexpected(written.error());
        pending.stripped_trailer.reset();
    }
    if (auto written = base::write_all(file->get(), {bytes.get(), *size}); !written)
        return std::unexpected(written.error());
    if (auto closed = file->close(); !closed) return std::unexpected(closed.error());
    pending.received += *size;
    return progress_of(pending.received, pending.total);
}

base::Result<void> prepare_install(UpdateSlot& slot, std::string_view trusted_key) {
    std::lock_guard guard(slot.lock);
    auto checked = check_pending(slot, trusted_key);
    if (!checked) return std::unexpected(checked.error());
    return {};
}

base::Result<std::string> install(UpdateSlot& slot, std::string_view trusted_key, const StartInstaller& start) {
    std::lock_guard guard(slot.lock);
    if (slot.installer_started) return base::fail(std::string(INSTALLER_STARTING));
    auto checked = check_pending(slot, trusted_key);
    if (!checked) return std::unexpected(checked.error());
    const std::filesystem::path location(slot.pending->path);
    const std::string name = location.filename().string();
    const int dir = checked->dir.get();
    auto put_back = [&](const std::string& from) {
        ::fchmodat(dir, from.c_str(), checked->mode, 0);
        if (from != name) ::renameat2(dir, from.c_str(), dir, name.c_str(), RENAME_NOREPLACE);
    };
    // The installer opens its file by name after we answer, while the page may still begin and
    // send chunks: it is started under a name that begin never makes. A program cannot be run
    // while we still hold its file open for writing.
    if (::fchmod(checked->file.get(), checked->kind == InstallerKind::AppImage ? 0755 : 0400) != 0)
        return base::fail_errno();
    if (auto closed = checked->file.close(); !closed) {
        put_back(name);
        return std::unexpected(closed.error());
    }
    // One started copy per name: this one takes the place of what an earlier run started.
    const std::string started_as = started_name(name);
    if (::renameat(dir, name.c_str(), dir, started_as.c_str()) != 0) {
        const int error = errno;
        put_back(name);
        return base::fail_errno(error);
    }
    const std::string started_path = (location.parent_path() / started_as).string();
    auto started = start(launch_for(checked->kind, started_path));
    if (!started) {
        // Back where the page's next steps find it: the install may be tried again.
        put_back(started_as);
        return std::unexpected(started.error());
    }
    slot.installer_started = true;
    return started_path;
}

}  // namespace kelto::update
