/*
 * Wraps libsndfile handles as a float source and sink and turns its failures into exceptions that
 * name the file. A writer takes any number of `write` calls and then one `finish`, which is where
 * late errors surface. `writeSoundFile` shows the whole sequence, with the commit of the temporary
 * file after `finish`.
 */
#include "host/sound_file.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <system_error>

#include "host/atomic_output_file.h"
#include "host/output_format.h"
#include "host/quoted.h"

namespace {

/// libsndfile's messages end with a full stop and sometimes a prefix; ours go after a colon.
std::string reasonText(SNDFILE* file) {
    // With a null handle, libsndfile gives the reason the last open failed, which is what both
    // constructors need.
    std::string reason = sf_strerror(file);
    // "System error : No such file or directory." becomes "No such file or directory".
    for (const std::string prefix : {"System error : ", "Error : "}) {
        if (reason.rfind(prefix, 0) == 0) {
            reason.erase(0, prefix.size());
        }
    }
    while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n')) {
        reason.pop_back();
    }
    return reason;
}

}  // namespace

SoundFileReader::SoundFileReader(const std::filesystem::path& path) : path_(path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        throw std::runtime_error("cannot read " + quoted(path) + ": no such file");
    }
    if (std::filesystem::is_directory(path, error)) {
        throw std::runtime_error("cannot read " + quoted(path) + ": it is a directory");
    }
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (file_ == nullptr) {
        throw std::runtime_error("cannot read " + quoted(path) + ": " + reasonText(nullptr));
    }
}

// Runs only if the constructor completed, so the handle is not null here.
SoundFileReader::~SoundFileReader() { sf_close(file_); }

int64_t SoundFileReader::read(float* interleaved, int64_t maxFrames) {
    const sf_count_t frames = sf_readf_float(file_, interleaved, maxFrames);
    // A short read is normally just the end of the file: asked for 512 frames with 100 left, it
    // returns 100. Only an error set on the handle makes it a failure.
    if (frames < maxFrames && sf_error(file_) != SF_ERR_NO_ERROR) {
        throw std::runtime_error("reading " + quoted(path_) + " failed: " + reasonText(file_));
    }
    return frames;
}

SoundFileWriter::SoundFileWriter(int descriptor, const std::filesystem::path& shownPath, int format, int channels,
                                 int sampleRate)
    : shownPath_(shownPath), channels_(channels), countsClipping_(isFixedPoint(format)) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    // SF_FALSE keeps the descriptor open after `sf_close`, since it belongs to the caller.
    file_ = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
    if (file_ == nullptr) {
        throw std::runtime_error("cannot write " + quoted(shownPath) + ": " + reasonText(nullptr));
    }
    // Saturate at full scale instead of letting the integer conversion wrap around.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

// The handle is still set only when `finish` was not reached, as when an exception unwinds; a
// close error is ignored then.
SoundFileWriter::~SoundFileWriter() {
    if (file_ != nullptr) {
        sf_close(file_);
    }
}

void SoundFileWriter::write(const float* interleaved, int64_t frames) {
    if (countsClipping_) {
        // Counts samples, not frames, before libsndfile converts them. Exactly 1.0 or -1.0 is not
        // clipped: 1.2, -1.0, 0.3, -1.5 adds 2.
        for (int64_t i = 0; i < frames * channels_; ++i) {
            clipped_ += std::fabs(interleaved[i]) > 1.0f ? 1 : 0;
        }
    }
    if (sf_writef_float(file_, interleaved, frames) != frames) {
        throw std::runtime_error("writing " + quoted(shownPath_) + " failed: " + reasonText(file_));
    }
}

void SoundFileWriter::finish() {
    // Closing writes the header and flushes the codec, so it can fail too.
    const int error = sf_close(file_);
    // Cleared before the throw, or the destructor would close the handle a second time. The
    // message below uses the error number because the handle is gone.
    file_ = nullptr;
    if (error != SF_ERR_NO_ERROR) {
        throw std::runtime_error("writing " + quoted(shownPath_) + " failed: " + sf_error_number(error));
    }
}

void writeSoundFile(const std::filesystem::path& path, const std::vector<float>& interleaved, int channels,
                    int sampleRate, int format) {
    AtomicOutputFile output(path);
    SoundFileWriter writer(output.descriptor(), path, format, channels, sampleRate);
    // 10 samples in 2 channels make 5 frames.
    writer.write(interleaved.data(), static_cast<int64_t>(interleaved.size()) / channels);
    writer.finish();
    output.commit();
}
