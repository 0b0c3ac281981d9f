/*
 * Chooses the libsndfile format code for an output file, container bits combined with a sample
 * subtype, from the file's extension and what the request asks for. The extension, swapped for the
 * library's own spelling where an alias exists, is looked up in a table built from the library at
 * each call; then subtypes are tried in order of preference until the library accepts one. Where
 * nothing fits, an exception carries a message meant for the user. The other public functions
 * classify a format code by its subtype or describe raw audio in words.
 */
#include "host/audio_files/output_format.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>
#include <string>

#include "host/common/quoted.h"

namespace {

/// Common names that libsndfile's own table lists under another extension, and the
/// sample format the name implies.
struct ExtensionAlias {
    // Lower case and without the dot, as the lookup compares it.
    const char* extension;
    // Must match the library's spelling exactly, because it becomes the key for the container
    // table.
    const char* listedAs;
    // With 0 the name implies no sample format, and the input's own is tried first.
    int preferredSubtype;
};

constexpr ExtensionAlias kAliases[] = {
    {"aif", "aiff", 0},
    {"aifc", "aiff", 0},
    {"ogg", "oga", SF_FORMAT_VORBIS},
    {"opus", "oga", SF_FORMAT_OPUS},
    {"mp3", "m1a", SF_FORMAT_MPEG_LAYER_III},
};

/// After the input's own sample format, the first of these the container takes.
constexpr int kFallbackSubtypes[] = {SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_VORBIS,
                                     SF_FORMAT_MPEG_LAYER_III};

std::string lowercase(std::string text) {
    // The lambda takes an unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

/// libsndfile's writable containers by extension; where several share one (WAV
/// and NIST Sphere both say "wav"), the first listed is the common one.
std::map<std::string, int> containersByExtension() {
    std::map<std::string, int> containers;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int index = 0; index < count; ++index) {
        SF_FORMAT_INFO info{};
        // The field works both ways: it carries the index into the query and comes back holding
        // the container's format code.
        info.format = index;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
        // Sound Designer II keeps its audio description in a Mac resource fork,
        // which libsndfile cannot write into a plain file: every attempt fails.
        if (info.extension != nullptr && (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_SD2) {
            // An existing key is left alone by emplace, which is what makes the first listed
            // container win.
            containers.emplace(info.extension, info.format);
        }
    }
    return containers;
}

std::string knownExtensions(const std::map<std::string, int>& containers) {
    std::string list;
    for (const auto& [extension, format] : containers) {
        list += (list.empty() ? "." : ", .") + extension;
    }
    for (const auto& alias : kAliases) {
        list += std::string(", .") + alias.extension;
    }
    return list;
}

// Container, subtype and channel count are judged together, so a subtype that passes for one
// request can fail for another.
bool fits(int format, const OutputRequest& request) {
    SF_INFO info{};
    info.format = format;
    info.channels = request.channels;
    info.samplerate = request.sampleRate;
    return sf_format_check(&info) != 0;
}

}  // namespace

int outputFormatFor(const std::filesystem::path& output, const OutputRequest& request) {
    const std::map<std::string, int> containers = containersByExtension();
    // The extension comes with its dot, so ".WAV" ends up as "wav"; a name without one stays empty
    // and finds no container.
    std::string extension = lowercase(output.extension().string());
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    int preferredSubtype = 0;
    for (const auto& alias : kAliases) {
        // "song.mp3" is looked up as "m1a" with MPEG Layer III preferred. No listedAs value is
        // itself an alias, so carrying on after a match changes nothing more.
        if (extension == alias.extension) {
            extension = alias.listedAs;
            preferredSubtype = alias.preferredSubtype;
        }
    }
    const auto container = containers.find(extension);
    if (container == containers.end()) {
        throw std::runtime_error("cannot tell the format of " + quoted(output) +
                                 " from its extension; use one of " + knownExtensions(containers));
    }
    const int major = container->second;

    // An explicit wish for float is met or refused; it never falls through to another subtype.
    if (request.floatSamples) {
        if (!fits(major | SF_FORMAT_FLOAT, request)) {
            throw std::runtime_error(quoted(output) +
                                     ": this format cannot hold 32-bit float samples; use .wav, .aiff or "
                                     ".caf, or leave out --float");
        }
        return major | SF_FORMAT_FLOAT;
    }
    // A lossy codec is kept only where the extension asks for it (above): a WAV
    // file could claim to hold MP3 data, but libsndfile cannot write that.
    const int inputSubtype = isLossy(request.inputFormat) ? 0 : request.inputFormat & SF_FORMAT_SUBMASK;
    // What the extension implies goes before what the input had, and 0 stands for no preference. A
    // 16-bit PCM input thus stays 16-bit in a .wav, while the same input written to .ogg is tried
    // as Vorbis first.
    for (const int subtype : {preferredSubtype, inputSubtype}) {
        if (subtype != 0 && fits(major | subtype, request)) {
            return major | subtype;
        }
    }
    // Reached when neither preference fits, as for an MP3 input written to .wav: its lossy subtype
    // was dropped to 0, so 24-bit PCM is tried first.
    for (const int subtype : kFallbackSubtypes) {
        if (fits(major | subtype, request)) {
            return major | subtype;
        }
    }
    throw std::runtime_error(quoted(output) + ": this format cannot hold " +
                             std::to_string(request.channels) + "-channel audio at " +
                             std::to_string(request.sampleRate) + " Hz");
}

// Only floating-point subtypes have encodings for NaN and infinity.
bool keepsNonFinite(int format) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

// Gives text such as "Signed 16 bit PCM, little-endian, 2 channels, 44100 Hz" for raw audio, and
// an empty string for any container that has a header.
std::string headerlessLayout(int format, int channels, int sampleRate) {
    if ((format & SF_FORMAT_TYPEMASK) != SF_FORMAT_RAW) {
        return "";
    }
    SF_FORMAT_INFO subtype{};
    subtype.format = format & SF_FORMAT_SUBMASK;
    // If the library has no name for the subtype, the text falls back to plain "samples".
    const bool named = sf_command(nullptr, SFC_GET_FORMAT_INFO, &subtype, sizeof subtype) == 0 &&
                       subtype.name != nullptr;
    const int endian = format & SF_FORMAT_ENDMASK;
    // Big-endian needs an explicit flag, or the CPU's order on a big-endian machine; a code
    // without endian bits is described as little-endian.
    const bool big = endian == SF_ENDIAN_BIG || (endian == SF_ENDIAN_CPU && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
    return std::string(named ? subtype.name : "samples") + ", " + (big ? "big" : "little") + "-endian, " +
           std::to_string(channels) + (channels == 1 ? " channel, " : " channels, ") + std::to_string(sampleRate) +
           " Hz";
}

// Subtypes not listed, ADPCM among them, count as not lossy, so outputFormatFor may carry them
// over from the input.
bool isLossy(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
        case SF_FORMAT_MPEG_LAYER_I:
        case SF_FORMAT_MPEG_LAYER_II:
        case SF_FORMAT_MPEG_LAYER_III:
            return true;
        default:
            return false;
    }
}

// Works by exclusion: a subtype not named here counts as fixed point, so a new floating-point or
// lossy one has to be added to the list.
bool isFixedPoint(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
        case SF_FORMAT_MPEG_LAYER_I:
        case SF_FORMAT_MPEG_LAYER_II:
        case SF_FORMAT_MPEG_LAYER_III:
            return false;
        default:
            return true;
    }
}
