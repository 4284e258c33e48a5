// A folder nobody may write into, for the tests of outputs that cannot go
// where they are asked to: one without write permission, or, for root, whom
// permissions do not stop, a file system mounted read-only. POSIX only;
// Windows folders are not looked at that way.
#pragma once

#if !defined(_WIN32)
#include <filesystem>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cgreel::testing {

class LockedFolder {
public:
    explicit LockedFolder(const std::filesystem::path& path) : path_(path) {
        std::filesystem::create_directory(path);
        mounted_ = geteuid() == 0 && mount("tmpfs", path.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
        locked_ = mounted_ || (geteuid() != 0 && chmod(path.c_str(), 0555) == 0);
    }
    ~LockedFolder() {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
        chmod(path_.c_str(), 0755);
    }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;
    bool locked() const { return locked_; }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    bool locked_ = false;
};

}  // namespace cgreel::testing
#endif
