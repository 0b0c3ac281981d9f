// An output file that appears under its name only when it is complete: everything
// is written to a temporary file beside it, which is renamed over the target at the
// end and removed if anything fails before that, or the program is interrupted.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

class AtomicOutputFile {
public:
    /// Creates the temporary file in the folder of the file the target names (a
    /// symbolic link is followed, so the link stays and its target is replaced; the
    /// final rename stays on one file system). A file being replaced keeps its
    /// permissions. Throws std::runtime_error naming the target and the reason.
    explicit AtomicOutputFile(const std::filesystem::path& target);
    /// Removes the temporary file unless `commit` succeeded.
    ~AtomicOutputFile();

    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    int descriptor() const { return descriptor_; }
    const std::filesystem::path& target() const { return target_; }
    /// The file that is replaced in the end: the target, or where its links lead.
    const std::filesystem::path& destination() const { return destination_; }
    /// A name under which the unfinished file can be opened again for reading.
    std::filesystem::path readablePath() const;

    /// Flushes the data to disk and moves the file to its name, replacing what was
    /// there. Throws std::runtime_error on failure, leaving the target untouched.
    void commit();

private:
    void createTemporary(mode_t mode);
    void openNamedTemporary();
    void discardTemporary();
    void giveTemporaryAName();
    void setTemporary(const std::filesystem::path& path);
    void closeDescriptor();

    std::filesystem::path target_;
    std::filesystem::path destination_;
    std::filesystem::path folder_;
    std::filesystem::path temporary_;  // empty while the temporary file has no name
    std::optional<mode_t> keptMode_;   // the replaced file's permissions
    int descriptor_ = -1;
    bool committed_ = false;
};
