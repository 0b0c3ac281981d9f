// Where a WAV or AIFF file's header says its audio lies, read from the header
// itself: libsndfile quietly trusts the file's length over a header that promises
// more, and reads nothing where the header says 0, both of which a render must
// tell the user about.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

struct DeclaredAudioData {
    int64_t offset = 0;  // of the first sample, from the start of the file
    int64_t bytes = 0;   // as the header gives the audio's size
    /// Whether the samples are plain PCM or float in a byte order known from the
    /// container alone (WAV, RIFX, AIFF; not AIFF-C), so that they can be read
    /// without the header.
    bool readableWithoutHeader = false;
    bool bigEndian = false;
};

/// The audio chunk of a WAV (RIFF or RIFX) or AIFF/AIFF-C file; nothing for any
/// other file, or where no audio chunk is found within the file.
std::optional<DeclaredAudioData> declaredAudioData(const std::filesystem::path& path);
