#include "host/audio_files/atomic_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "host/audio_files/interrupt_cleanup.h"
#include "host/audio_files/part_file_name.h"
#include "host/common/quoted.h"

namespace {

// Read and write for everyone the umask allows, as for any newly created file.
constexpr mode_t kNewFileMode = 0666;
// Read, write and execute for owner, group and others; never set-user-ID and the like.
constexpr mode_t kPermissionBits = 0777;
// Attempts at finding an unused name for the finished temporary file.
constexpr int kNamingAttempts = 100;
// As many links in a row as the kernel itself follows before giving up (ELOOP).
constexpr int kMaxLinkHops = 40;
// Makes the program write named part files even where unnamed ones work, so that
// tests can reach the path taken on file systems without them (FUSE, network, FAT).
constexpr const char* kNamedPartFilesVariable = "OMBRELUX_NAMED_PART_FILES";

std::runtime_error failure(const std::filesystem::path& target, int error) {
    return std::runtime_error("cannot write " + quoted(target) + ": " + std::strerror(error));
}

mode_t currentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

/// Where a chain of symbolic links starting at `target` ends, whether or not a file
/// exists there yet.
std::filesystem::path followLinks(const std::filesystem::path& target) {
    std::filesystem::path path = target;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(path, error)) {
            return path;
        }
        const std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error) {
            throw failure(target, error.value());
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    throw failure(target, ELOOP);
}

bool unnamedFilesWanted() {
    const char* named = std::getenv(kNamedPartFilesVariable);
    return named == nullptr || *named == '\0';
}

}  // namespace

AtomicOutputFile::AtomicOutputFile(const std::filesystem::path& target)
    : target_(target), destination_(followLinks(target)) {
    folder_ = destination_.has_parent_path() ? destination_.parent_path() : ".";
    struct stat existing {};
    if (stat(destination_.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            throw failure(target, EISDIR);
        }
        if (S_ISREG(existing.st_mode)) {
            keptMode_ = existing.st_mode & kPermissionBits;
        }
    }
    removeStalePartFiles(folder_, destination_);
    try {
        createTemporary(keptMode_ ? *keptMode_ : kNewFileMode & ~currentUmask());
    } catch (...) {
        // No destructor runs for a constructor that throws.
        discardTemporary();
        throw;
    }
}

void AtomicOutputFile::createTemporary(mode_t mode) {
    // An unnamed file vanishes by itself if the process dies, however it dies; it
    // gets a name only once complete.
    descriptor_ = unnamedFilesWanted() ? open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode) : -1;
    if (descriptor_ < 0 && (!unnamedFilesWanted() || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        openNamedTemporary();  // a file system without unnamed files
    } else if (descriptor_ < 0) {
        throw failure(target_, errno);
    }
    if (fchmod(descriptor_, mode) != 0) {
        throw failure(target_, errno);
    }
}

void AtomicOutputFile::openNamedTemporary() {
    const std::string pattern = (folder_ / partFileName(destination_, "XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const InterruptionsHeld held;
    descriptor_ = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor_ < 0) {
        throw failure(target_, errno);
    }
    setTemporary(name.data());
}

void AtomicOutputFile::setTemporary(const std::filesystem::path& path) {
    temporary_ = path;
    removeOnInterrupt(temporary_);
}

AtomicOutputFile::~AtomicOutputFile() {
    if (!committed_) {
        discardTemporary();
    }
    closeDescriptor();
}

void AtomicOutputFile::discardTemporary() {
    closeDescriptor();
    if (!temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        forgetOnInterrupt();
        temporary_.clear();
    }
}

std::filesystem::path AtomicOutputFile::readablePath() const {
    return temporary_.empty() ? std::filesystem::path("/proc/self/fd/" + std::to_string(descriptor_)) : temporary_;
}

void AtomicOutputFile::closeDescriptor() {
    if (descriptor_ >= 0) {
        close(descriptor_);
        descriptor_ = -1;
    }
}

void AtomicOutputFile::giveTemporaryAName() {
    // Linking cannot replace a file, so the unnamed file first gets a fresh name of
    // its own, which the rename then moves over the target.
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor_);
    for (int attempt = 0; attempt < kNamingAttempts; ++attempt) {
        const auto candidate = folder_ / partFileName(destination_, std::to_string(attempt));
        const InterruptionsHeld held;
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            setTemporary(candidate);
            return;
        }
        if (errno != EEXIST) {
            throw failure(target_, errno);
        }
    }
    throw failure(target_, EEXIST);
}

void AtomicOutputFile::commit() {
    if (fsync(descriptor_) != 0) {
        throw failure(target_, errno);
    }
    if (temporary_.empty()) {
        giveTemporaryAName();
    }
    const int closed = close(descriptor_);
    descriptor_ = -1;
    if (closed != 0) {
        throw failure(target_, errno);
    }
    if (rename(temporary_.c_str(), destination_.c_str()) != 0) {
        throw failure(target_, errno);
    }
    committed_ = true;
    forgetOnInterrupt();
}
