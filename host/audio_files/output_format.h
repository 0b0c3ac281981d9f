// Which libsndfile format an output file gets: the container from the file name's
// extension, the sample format from the input where the container can hold it.
#pragma once

#include <filesystem>
#include <string>

struct OutputRequest {
    int inputFormat = 0;  // the input's libsndfile format, whose sample format is kept if possible
    int channels = 2;
    int sampleRate = 44100;
    bool floatSamples = false;  // 32-bit float whatever the input was
};

/// Throws std::runtime_error naming the file and listing the known extensions, or
/// saying why the container cannot take the request.
int outputFormatFor(const std::filesystem::path& output, const OutputRequest& request);

/// True for the sample formats that cannot hold values beyond full scale.
bool isFixedPoint(int format);

/// True for the lossy codecs (Vorbis, Opus, MPEG). Their encoders take samples
/// within full scale only: far beyond it LAME aborts and Vorbis writes silence.
bool isLossy(int format);

/// True for the sample formats that store NaN and infinities as they are (float).
bool keepsNonFinite(int format);

/// For a headerless (raw) format, what a program reading the file must be told:
/// "Signed 16 bit PCM, little-endian, 2 channels, 44100 Hz". Empty for the rest.
std::string headerlessLayout(int format, int channels, int sampleRate);
