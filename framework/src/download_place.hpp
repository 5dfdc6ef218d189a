// Where a download's bytes are written until it is done, and how the finished file takes its
// place in the download folder without touching any file already there.
#pragma once
#include <string>

#include "base/fd.hpp"
#include "base/result.hpp"

namespace fw {

// A fresh directory of ours (mode 0700, a hidden name no file had) inside a folder, removed with
// everything in it when its owner goes.
class StagingDir {
public:
    static base::Result<StagingDir> create(const std::string& folder);

    StagingDir(StagingDir&&) noexcept = default;
    StagingDir& operator=(StagingDir&&) = delete;
    StagingDir(const StagingDir&) = delete;
    StagingDir& operator=(const StagingDir&) = delete;
    ~StagingDir();

    const std::string& path() const { return path_; }
    int fd() const { return dir_.get(); }
    // The folder it was made in, as it was then.
    int folder_fd() const { return folder_.get(); }

private:
    StagingDir(base::UniqueFd folder, base::UniqueFd dir, std::string name, std::string path);

    base::UniqueFd folder_;
    base::UniqueFd dir_;
    std::string name_;
    std::string path_;
};

// How a file is moved; each gives way to the next where the file system does not offer it.
enum class Placement { Rename, Link, Copy };

// Moves from_dir/from_name into to_dir under the first numbered form of name (0 to max_numbered)
// that names nothing there, not even a dangling link, and answers the name it took. Nothing in
// to_dir is ever replaced: a taken name moves on to the next number.
base::Result<std::string> move_to_free_name(int from_dir, const std::string& from_name, int to_dir,
                                            const std::string& name, unsigned max_numbered,
                                            Placement first = Placement::Rename);

}  // namespace fw
