/*
 * Takes an installer from a name and base64 pieces to a file whose signature has been checked and
 * a command line to start it. The slot's pending record ties the steps together: begin fills it,
 * append_chunk grows the file and its byte count, and prepare_install compares the two before
 * verifying. No descriptor is kept between steps; the file is reopened by path within the checked
 * directory. The signed trailer is cut from the file once verified and held in the slot, so that
 * appending can resume.
 */
#include "update/download.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include "update/base64.hpp"
#include "update/fd.hpp"
#include "update/name.hpp"
#include "update/private_dir.hpp"
#include "update/signature.hpp"

namespace kelto::update {
namespace {

constexpr std::string_view INCOMPLETE = "incomplete download";

// A read-only view of a whole file.
class Mapping {
public:
    // mmap refuses a length of zero, so the caller must rule out an empty file first.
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

// A file of the pending download, reached through the checked update directory and never
// through a link.
fw::Result<UniqueFd> open_download(const std::string& path, int flags) {
    std::filesystem::path location(path);
    auto dir = open_private_dir(location.parent_path().string(), false);
    if (!dir) return std::unexpected(dir.error());
    // O_NOFOLLOW covers just the last path component, which is why the name is opened relative to
    // the already checked directory descriptor.
    UniqueFd file(::openat(dir->get(), location.filename().c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return fail_errno();
    return file;
}

// Verifies the content of a file that is not empty; answers its trailer.
fw::Result<std::array<uint8_t, TRAILER_SIZE>> verify_file(int fd, size_t size, std::string_view key) {
    Mapping map(fd, size);
    if (!map) return fail_errno();
    if (auto verified = verify_signed(map.bytes(), key); !verified) return std::unexpected(verified.error());
    std::array<uint8_t, TRAILER_SIZE> trailer;
    // Copied out because the span points into the mapping, which is unmapped on return.
    std::ranges::copy(map.bytes().last(TRAILER_SIZE), trailer.begin());
    return trailer;
}

}  // namespace

fw::Result<std::string> begin(UpdateSlot& slot, std::string_view filename, uint64_t total,
                              const std::string& temp) {
    auto name = clean_installer_name(filename);
    if (!name) return name;
    if (!installer_kind(*name)) return fw::fail("unsupported installer kind");
    std::string dir = update_dir(temp);
    auto dir_fd = open_private_dir(dir, true);
    if (!dir_fd) return std::unexpected(dir_fd.error());
    // O_TRUNC lets a download begun again under the same name start from an empty file.
    UniqueFd file(::openat(dir_fd->get(), name->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file) return fail_errno();
    if (auto closed = file.close(); !closed) return std::unexpected(closed.error());
    std::string path = (std::filesystem::path(dir) / *name).string();
    std::lock_guard guard(slot.lock);
    slot.pending = PendingDownload{path, total, 0, std::nullopt};
    return path;
}

fw::Result<UpdateProgress> append_chunk(UpdateSlot& slot, std::string_view data) {
    // Decoding comes before the lock, so a malformed piece leaves file and count untouched. The
    // buffer starts uninitialised; only its first *size bytes may be read.
    const size_t room = decoded_size_bound(data.size());
    auto bytes = std::make_unique_for_overwrite<uint8_t[]>(room);
    auto size = decode_lenient_base64(data, {bytes.get(), room});
    if (!size) return fw::fail("bad base64");
    std::lock_guard guard(slot.lock);
    if (!slot.pending) return fw::fail("no download in progress");
    PendingDownload& pending = *slot.pending;
    auto file = open_download(pending.path, O_WRONLY | O_APPEND);
    if (!file) return std::unexpected(file.error());
    // A checked file lost its trailer; more bytes go after what the page sent, trailer included.
    if (*size > 0 && pending.stripped_trailer) {
        if (auto written = write_all(file->get(), *pending.stripped_trailer); !written)
            return std::unexpected(written.error());
        // Cleared before the new bytes are written, so a failure below cannot lead to the trailer
        // being appended twice.
        pending.stripped_trailer.reset();
    }
    if (auto written = write_all(file->get(), {bytes.get(), *size}); !written)
        return std::unexpected(written.error());
    if (auto closed = file->close(); !closed) return std::unexpected(closed.error());
    // Counted only after write and close succeed; a partly written piece leaves the file longer
    // than received, which prepare_install reports as incomplete.
    pending.received += *size;
    return progress_of(pending.received, pending.total);
}

fw::Result<Launch> prepare_install(UpdateSlot& slot, std::string_view trusted_key) {
    std::lock_guard guard(slot.lock);
    if (!slot.pending) return fw::fail("no download in progress");
    PendingDownload& pending = *slot.pending;
    // Reading serves the mapping, writing the truncation.
    auto file = open_download(pending.path, O_RDWR);
    if (!file) return fw::fail(std::string(file.error() == NOT_PRIVATE ? NOT_PRIVATE : INCOMPLETE));
    struct stat st{};
    if (::fstat(file->get(), &st) != 0 || !S_ISREG(st.st_mode)) return fw::fail(std::string(INCOMPLETE));
    // received still includes a trailer that was cut: were it 100 bytes, 1000 received would mean
    // 900 on disk.
    const uint64_t on_disk = pending.stripped_trailer ? pending.received - TRAILER_SIZE : pending.received;
    if (st.st_size == 0 || uint64_t(st.st_size) != on_disk) return fw::fail(std::string(INCOMPLETE));
    // A total of 0 skips this comparison.
    if (pending.total != 0 && pending.total != pending.received) return fw::fail("size mismatch");
    if (!pending.stripped_trailer) {
        auto trailer = verify_file(file->get(), size_t(st.st_size), trusted_key);
        if (!trailer) return std::unexpected(trailer.error());
        if (::ftruncate(file->get(), st.st_size - off_t(TRAILER_SIZE)) != 0) return fail_errno();
        // Set only once the truncation succeeded, so a held trailer means the file is shorter by
        // exactly those bytes.
        pending.stripped_trailer = *trailer;
    }
    auto kind = installer_kind(std::filesystem::path(pending.path).filename().string());
    if (!kind) return fw::fail("unsupported installer kind");
    // By default the installer is its own program; a Deb is instead handed to xdg-open as an
    // argument.
    Launch launch{pending.path, pending.path, {}};
    switch (*kind) {
        case InstallerKind::Exe:
        case InstallerKind::Msi:
            launch.args = {"/S", "/UPDATE", "/R"};
            break;
        case InstallerKind::AppImage:
            ::fchmod(file->get(), 0755);   // a failure shows when it is started
            break;
        case InstallerKind::Deb:
            launch.program = "xdg-open";
            launch.args = {pending.path};
            break;
    }
    // The writable descriptor closes on return; Linux refuses to execute a file still open for
    // writing.
    return launch;
}

}  // namespace kelto::update
