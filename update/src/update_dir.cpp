#include "update/update_dir.hpp"

#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>

namespace kelto::update {

std::string temp_dir() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

std::string update_dir(const std::string& temp) {
    return (std::filesystem::path(temp) / UPDATE_DIR_NAME).string();
}

base::Result<UniqueFd> open_private_dir(const std::string& dir, bool create) {
    if (create) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(dir).parent_path(), error);
        if (error) return base::fail(error.message());
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail_errno();
    }
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        // A link or something that is not a directory sits under our name.
        if (errno == ELOOP || errno == ENOTDIR) return base::fail(std::string(NOT_PRIVATE));
        return fail_errno();
    }
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return fail_errno();
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return base::fail(std::string(NOT_PRIVATE));
    return fd;
}

}  // namespace kelto::update
