#include "host/atomic_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "host/quoted.h"

namespace {

// Read and write for everyone the umask allows, as for any newly created file.
constexpr mode_t kNewFileMode = 0666;
// Attempts at finding an unused name for the finished temporary file.
constexpr int kNamingAttempts = 100;

std::runtime_error failure(const std::filesystem::path& target, int error) {
    return std::runtime_error("cannot write " + quoted(target) + ": " + std::strerror(error));
}

/// Hidden and marked, so that a file left behind is recognisable.
std::string temporaryName(const std::filesystem::path& target, const std::string& suffix) {
    std::string name = ".";
    name += target.filename().string();
    name += ".part-";
    name += suffix;
    return name;
}

mode_t currentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

AtomicOutputFile::AtomicOutputFile(const std::filesystem::path& target)
    : target_(target), folder_(target.has_parent_path() ? target.parent_path() : ".") {
    std::error_code ignored;
    if (std::filesystem::is_directory(target, ignored)) {
        throw failure(target, EISDIR);
    }
    // An unnamed file vanishes by itself if the process dies, even when a plug-in
    // crashes it or the user interrupts it; it gets a name only once complete.
    descriptor_ = open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
    if (descriptor_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        openNamedTemporary(folder_);  // a file system without unnamed files
    } else if (descriptor_ < 0) {
        throw failure(target, errno);
    }
}

void AtomicOutputFile::openNamedTemporary(const std::filesystem::path& folder) {
    const std::string pattern = (folder / temporaryName(target_, "XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    descriptor_ = mkstemp(name.data());
    if (descriptor_ < 0) {
        throw failure(target_, errno);
    }
    temporary_ = name.data();
    // mkstemp leaves the file readable by its owner only.
    if (fchmod(descriptor_, kNewFileMode & ~currentUmask()) != 0) {
        throw failure(target_, errno);
    }
}

AtomicOutputFile::~AtomicOutputFile() {
    closeDescriptor();
    if (!committed_ && !temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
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
        const auto candidate =
            folder_ / temporaryName(target_, std::to_string(getpid()) + "-" + std::to_string(attempt));
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary_ = candidate;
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
    std::error_code error;
    std::filesystem::rename(temporary_, target_, error);
    if (error) {
        throw std::runtime_error("cannot write " + quoted(target_) + ": " + error.message());
    }
    committed_ = true;
}
