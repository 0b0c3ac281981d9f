// An output file that appears under its name only when it is complete: everything
// is written to a temporary file beside it, which is renamed over the target at the
// end and removed if anything fails before that.
#pragma once

#include <filesystem>

class AtomicOutputFile {
public:
    /// Creates the temporary file in the target's folder (so the final rename stays
    /// on one file system). Throws std::runtime_error naming the target and the reason.
    explicit AtomicOutputFile(const std::filesystem::path& target);
    /// Removes the temporary file unless `commit` succeeded.
    ~AtomicOutputFile();

    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    int descriptor() const { return descriptor_; }
    const std::filesystem::path& target() const { return target_; }

    /// Flushes the data to disk and moves the file to its name, replacing what was
    /// there. Throws std::runtime_error on failure, leaving the target untouched.
    void commit();

private:
    void openNamedTemporary(const std::filesystem::path& folder);
    void giveTemporaryAName();
    void closeDescriptor();

    std::filesystem::path target_;
    std::filesystem::path folder_;
    std::filesystem::path temporary_;  // empty while the temporary file has no name
    int descriptor_ = -1;
    bool committed_ = false;
};
