/*
 * Walks the chunks of a WAV or AIFF container from byte 12 on until it meets the one that holds
 * the audio, and reports that chunk's place and size as the header states them, without comparing
 * them with the file's real length. The first 12 bytes settle the container, the byte order for
 * every size that follows and the audio chunk's ID. A read that runs past the end of the file ends
 * the walk with nothing found.
 */
#include "host/audio_files/declared_audio_data.h"

#include <array>
#include <cstring>
#include <fstream>

namespace {

constexpr std::size_t kChunkHeader = 8;  // four-character ID, 32-bit size
// AIFF's SSND chunk starts with its own offset and block size before the samples.
constexpr int64_t kSoundChunkPrefix = 8;
// More chunks than any real file has before its audio; keeps a crafted file from
// making the walk long.
constexpr int kMaxChunks = 1000;

uint32_t word(const unsigned char* bytes, bool bigEndian) {
    return bigEndian ? (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3]
                     : (uint32_t{bytes[3]} << 24) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[0];
}

bool named(const unsigned char* bytes, const char* id) { return std::memcmp(bytes, id, 4) == 0; }

}  // namespace

std::optional<DeclaredAudioData> declaredAudioData(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 12> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) {
        return std::nullopt;
    }
    const bool wave = (named(head.data(), "RIFF") || named(head.data(), "RIFX")) && named(head.data() + 8, "WAVE");
    const bool aiff = named(head.data(), "FORM") && (named(head.data() + 8, "AIFF") || named(head.data() + 8, "AIFC"));
    if (!wave && !aiff) {
        return std::nullopt;
    }
    const bool bigEndian = aiff || named(head.data(), "RIFX");
    const char* audioChunk = wave ? "data" : "SSND";

    int64_t position = static_cast<int64_t>(head.size());
    for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
        std::array<unsigned char, kChunkHeader> header{};
        // Seeking beyond the end is harmless here, as the read that follows then fails.
        in.seekg(position);
        if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) {
            return std::nullopt;
        }
        // Held in 64 bits, so that adding a size near 4 GB to the position cannot wrap.
        const int64_t size = word(header.data() + 4, bigEndian);
        const int64_t body = position + static_cast<int64_t>(kChunkHeader);
        if (named(header.data(), audioChunk)) {
            DeclaredAudioData data;
            data.bigEndian = bigEndian;
            data.readableWithoutHeader = wave || named(head.data() + 8, "AIFF");
            if (wave) {
                data.offset = body;
                data.bytes = size;
                return data;
            }
            // The stream now stands at the chunk's body, whose first four bytes are the offset
            // field.
            std::array<unsigned char, 4> offset{};
            if (!in.read(reinterpret_cast<char*>(offset.data()), offset.size())) {
                return std::nullopt;
            }
            // With an offset of 0 and a chunk size of 1008, 8 bytes are skipped and 1000 remain as
            // audio.
            const int64_t skipped = kSoundChunkPrefix + word(offset.data(), true);
            data.offset = body + skipped;
            // A chunk too small for its own prefix counts as empty rather than negative.
            data.bytes = size > skipped ? size - skipped : 0;
            return data;
        }
        // Chunks are padded to an even size.
        position = body + size + (size & 1);
    }
    return std::nullopt;
}
