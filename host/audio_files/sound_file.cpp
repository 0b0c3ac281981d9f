/*
 * Reads and writes audio through libsndfile and turns its failures into exceptions that name the
 * file. The reader compares what libsndfile found with what the header declares, and reopens the
 * file as raw samples when the header says zero but audio follows. The writer cleans each block
 * before encoding it and counts what it changed or found. A writer is used in the order write,
 * finish, and then a read-back check, because some losses show only when the file is decoded
 * again.
 */
#include "host/audio_files/sound_file.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "host/audio_files/atomic_output_file.h"
#include "host/audio_files/declared_audio_data.h"
#include "host/audio_files/output_format.h"
#include "host/common/child_process.h"
#include "host/common/quoted.h"

namespace {

// Frames per read when a written file is checked.
constexpr sf_count_t kCheckChunkFrames = 8192;

/// libsndfile's messages end with a full stop and sometimes a prefix; ours go after a colon.
std::string cleanedReason(std::string reason) {
    // The prefixes are tried in this order and both may go: "System error : Error : bad file."
    // ends up as "bad file".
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

std::string reasonText(SNDFILE* file) { return cleanedReason(sf_strerror(file)); }

// What streaming writers put in a size field they cannot come back to fill in.
constexpr int64_t kSizeUnknown = 0xffffffff;

/// Bytes per sample of the encodings whose samples have one fixed size; 0 for others.
int bytesPerSample(int format) {
    // The mask leaves the sample encoding alone, without the container and byte order bits.
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return 1;
        case SF_FORMAT_PCM_16:
            return 2;
        case SF_FORMAT_PCM_24:
            return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 4;
        case SF_FORMAT_DOUBLE:
            return 8;
        default:
            return 0;
    }
}

bool isSpaceError(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO; }

/// Why a write into `descriptor` failed. Encoders often lose the system's reason
/// on the way ("No Error", "Unspecified internal error"), so a full disk is asked
/// about directly.
std::string writeFailureReason(int savedErrno, int descriptor, const std::string& libraryReason) {
    // An errno that speaks of space or the device beats the library's text. Any other value is
    // ignored, as it may have nothing to do with the failure.
    if (isSpaceError(savedErrno)) {
        return std::strerror(savedErrno);
    }
    struct statvfs space {};
    // f_bavail counts the blocks open to ordinary users, so a disk with only its reserved blocks
    // left counts as full.
    if (fstatvfs(descriptor, &space) == 0 && space.f_bavail == 0) {
        return std::strerror(ENOSPC);
    }
    if (libraryReason.empty() || libraryReason == "No Error" || libraryReason == "Unspecified internal error") {
        return "the encoder gave up without saying why";
    }
    return libraryReason;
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
    // info_ has to be zeroed here, which its initializer sees to: libsndfile takes a format set
    // beforehand as a description of a raw file.
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (file_ == nullptr) {
        // With no handle to ask, a null pointer makes sf_strerror describe the last failed open.
        throw std::runtime_error("cannot read " + quoted(path) + ": " + reasonText(nullptr));
    }
    promised_ = lengthKnown() ? info_.frames : -1;

    const auto declared = declaredAudioData(path);
    // 16-bit stereo gives 2 * 2 = 4 bytes a frame. Encodings without a fixed sample size give 0,
    // which ends the comparison below before anything is divided by it.
    const int64_t frameBytes = int64_t{bytesPerSample(info_.format)} * info_.channels;
    if (!declared || frameBytes <= 0 || declared->bytes == kSizeUnknown) {
        return;
    }
    const int64_t declaredFrames = declared->bytes / frameBytes;
    // A header declaring 4000 bytes of 16-bit stereo promises 1000 frames; if libsndfile finds
    // only 600, the promise stays 1000 and a caller can see that 400 are missing.
    if (declaredFrames > info_.frames) {
        promised_ = declaredFrames;
    }
    const auto fileBytes = static_cast<int64_t>(std::filesystem::file_size(path, error));
    const int64_t following = error ? 0 : (fileBytes - declared->offset) / frameBytes;
    // The raw reading is for the case where header and libsndfile both say zero, at least one
    // whole frame follows the header, and the samples can be understood without it.
    if (declaredFrames == 0 && info_.frames == 0 && following > 0 && declared->readableWithoutHeader) {
        readWithoutHeader(declared->offset, declared->bigEndian, following);
    }
}

void SoundFileReader::readWithoutHeader(int64_t offset, bool bigEndian, int64_t frames) {
    SF_INFO raw{};
    // The sample encoding is kept from the first open, while the byte order comes from the header,
    // since a raw file cannot state it.
    raw.format = SF_FORMAT_RAW | (info_.format & SF_FORMAT_SUBMASK) | (bigEndian ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE);
    raw.channels = info_.channels;
    raw.samplerate = info_.samplerate;
    SNDFILE* file = sf_open(path_.c_str(), SFM_READ, &raw);
    sf_count_t start = offset;
    // The offset takes effect with the next seek.
    if (file == nullptr || sf_command(file, SFC_SET_RAW_START_OFFSET, &start, sizeof start) != 0 ||
        sf_seek(file, 0, SEEK_SET) != 0) {
        // Neither file_ nor info_ has been touched yet, so giving up here leaves the first handle
        // in use.
        sf_close(file);
        return;  // read as libsndfile sees it: empty
    }
    // The old handle is closed only now that its replacement is open and positioned.
    sf_close(file_);
    file_ = file;
    info_.frames = frames;
    // Zero records what the header said, and it also keeps checkSomethingRead from throwing for
    // this file.
    promised_ = 0;
}

SoundFileReader::~SoundFileReader() { sf_close(file_); }

int64_t SoundFileReader::read(float* interleaved, int64_t maxFrames) {
    const sf_count_t frames = sf_readf_float(file_, interleaved, maxFrames);
    // A short read alone is just the end of the file; only together with an error is it a failure.
    // The frame count in the message covers earlier calls, not this one.
    if (frames < maxFrames && sf_error(file_) != SF_ERR_NO_ERROR) {
        throw std::runtime_error("reading " + quoted(path_) + " failed after " + std::to_string(framesRead_) +
                                 " frames: " + reasonText(file_));
    }
    framesRead_ += frames;
    const auto samples = static_cast<std::size_t>(frames) * static_cast<std::size_t>(info_.channels);
    for (std::size_t i = 0; i < samples; ++i) {
        // Counts samples, not frames: a stereo frame with NaN in both channels adds 2.
        nonFiniteRead_ += std::isfinite(interleaved[i]) ? 0 : 1;
    }
    return frames;
}

void SoundFileReader::checkSomethingRead() const {
    // A promise of -1 (unknown) does not excuse an empty result, so only a header that says 0
    // passes without audio.
    if (framesRead_ > 0 || promised_ == 0) {
        return;
    }
    throw std::runtime_error("reading " + quoted(path_) + " failed: no audio could be decoded from it" +
                             (promised_ > 0 ? ", though its header promises " + std::to_string(promised_) + " frames"
                                            : "") +
                             " (is the file truncated?)");
}

// The format decides three flags. 16-bit PCM counts clipped samples but leaves the clipping to
// libsndfile, a lossy codec has them both counted and clipped here, and float does neither and
// keeps its non-finite values.
SoundFileWriter::SoundFileWriter(int descriptor, const std::filesystem::path& shownPath, int format, int channels,
                                 int sampleRate)
    : shownPath_(shownPath),
      descriptor_(descriptor),
      channels_(channels),
      countsClipping_(isFixedPoint(format) || isLossy(format)),
      clipsForEncoder_(isLossy(format)),
      zeroesNonFinite_(!keepsNonFinite(format)) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    // SF_FALSE leaves the descriptor to the caller, so closing the sound file does not close it.
    file_ = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
    if (file_ == nullptr) {
        throw std::runtime_error("cannot write " + quoted(shownPath) + ": " + reasonText(nullptr));
    }
    encoderName_ = "encoder writing " + quoted(shownPath);
    // Saturate at full scale instead of letting the integer conversion wrap around.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

SoundFileWriter::~SoundFileWriter() {
    // finish() clears file_, so this close is for a writer abandoned early, and its result is
    // dropped because a destructor should not throw.
    if (file_ != nullptr) {
        sf_close(file_);
    }
}

void SoundFileWriter::fail(int savedErrno) const {
    // Asks file_ for its error, so this works only while the handle is open; finish() has to build
    // its own message.
    throw std::runtime_error("writing " + quoted(shownPath_) + " failed: " +
                             writeFailureReason(savedErrno, descriptor_, reasonText(file_)));
}

void SoundFileWriter::write(const float* interleaved, int64_t frames) {
    const auto samples = static_cast<std::size_t>(frames * channels_);
    // The input is const, so the changes go into a member buffer, whose memory is reused from one
    // block to the next.
    cleaned_.assign(interleaved, interleaved + samples);
    for (float& sample : cleaned_) {
        // Tested before clipping, so an infinity counts as non-finite and not as clipped as well.
        if (!std::isfinite(sample)) {
            ++nonFinite_;
            if (zeroesNonFinite_) {
                sample = 0.0f;
            }
        } else if (countsClipping_ && std::fabs(sample) > 1.0f) {
            ++clipped_;
            if (clipsForEncoder_) {
                // 1.7 becomes 1 and -1.7 becomes -1. For fixed-point formats the sample stays as
                // it is and the library saturates it.
                sample = std::copysign(1.0f, sample);
            }
        }
    }
    // Cleared so that a leftover value from earlier work is not taken for the cause of this
    // failure.
    errno = 0;
    const OwnWork encoding(encoderName_);
    if (sf_writef_float(file_, cleaned_.data(), frames) != frames) {
        fail(errno);
    }
    framesWritten_ += frames;
}

void SoundFileWriter::finish() {
    // Closing writes the header and flushes the codec, so it can fail too.
    errno = 0;
    const OwnWork encoding(encoderName_);
    const int error = sf_close(file_);
    // Copied at once, before building the message can change errno.
    const int savedErrno = errno;
    // The handle is gone whether or not closing succeeded; clearing it before the throw keeps the
    // destructor from closing it twice.
    file_ = nullptr;
    if (error != SF_ERR_NO_ERROR) {
        throw std::runtime_error("writing " + quoted(shownPath_) + " failed: " +
                                 writeFailureReason(savedErrno, descriptor_, cleanedReason(sf_error_number(error))));
    }
}

namespace {

/// "No space left on device" when the file system holding `file` is full, else `fallback`.
std::string spaceOr(const std::filesystem::path& file, const std::string& fallback) {
    struct statvfs space {};
    return statvfs(file.c_str(), &space) == 0 && space.f_bavail == 0 ? std::strerror(ENOSPC) : fallback;
}

}  // namespace

void checkReadableInFull(const std::filesystem::path& file, const std::filesystem::path& shownPath,
                         const WrittenAudio& expected) {
    SF_INFO info{};
    if ((expected.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW) {
        // Nothing in a headerless file says what it holds.
        info.format = expected.format;
        info.channels = expected.channels;
        info.samplerate = expected.sampleRate;
    }
    SNDFILE* written = sf_open(file.c_str(), SFM_READ, &info);
    if (written == nullptr) {
        throw std::runtime_error("writing " + quoted(shownPath) + " failed: " +
                                 spaceOr(file, "the written file cannot be opened again") + " (" +
                                 reasonText(nullptr) + ")");
    }
    // Sized from the channel count found on opening; for stereo that is 8192 * 2 = 16384 floats.
    std::vector<float> chunk(static_cast<std::size_t>(kCheckChunkFrames) * static_cast<std::size_t>(info.channels));
    int64_t frames = 0;
    // A decoding error ends the loop just as the end of the file does, and then shows up as a
    // shortfall below.
    for (sf_count_t got; (got = sf_readf_float(written, chunk.data(), kCheckChunkFrames)) > 0;) {
        frames += got;
    }
    sf_close(written);
    // Only a shortfall is an error, because a codec that pads its last block may give back more
    // frames than went in.
    if (frames < expected.frames) {
        throw std::runtime_error("writing " + quoted(shownPath) + " failed: " +
                                 spaceOr(file, "the encoder lost part of it") + " (only " + std::to_string(frames) +
                                 " of its " + std::to_string(expected.frames) + " frames can be read back)");
    }
}

void writeSoundFile(const std::filesystem::path& path, const std::vector<float>& interleaved, int channels,
                    int sampleRate, int format) {
    AtomicOutputFile output(path);
    SoundFileWriter writer(output.descriptor(), path, format, channels, sampleRate);
    // Whole frames only: 5 samples in stereo make 2 frames. `channels` must not be 0.
    writer.write(interleaved.data(), static_cast<int64_t>(interleaved.size()) / channels);
    writer.finish();
    // The check needs the finished file, and commit() is reached only if both have passed without
    // throwing.
    checkReadableInFull(output.readablePath(), path, {format, channels, sampleRate, writer.framesWritten()});
    output.commit();
}
