/*
 * Checks the compiled effect record against a table of fixed byte offsets, and turns a record's
 * raw bytes into text. Both jobs walk the same table and pick the 32-bit or 64-bit column by the
 * pointer size of the build. The check needs no effect and throws on the first mismatch; the
 * runner makes it before loading the plug-in. The description reads through the table's offsets
 * instead of the struct's members, and its text can be compared between records, as the runner
 * does for misaligned entry calls.
 */
#include "tests/windows/record_layout.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// Chooses how many bytes are read and how they are printed; the offset check does not look at it.
enum class FieldKind { Int32, Float, PointerSized, Bytes56 };

// The record's fields in order, with their offsets on 32-bit hosts (4-byte pointers)
// and on 64-bit hosts (8-byte pointers, natural alignment).
struct FieldOffsets {
    const char* name;
    FieldKind kind;
    std::size_t offset32;
    std::size_t offset64;
    std::size_t compiled;  // where our own struct puts it
};

// Table order is also the order of the report lines. The 64-bit column includes padding: magic
// ends at byte 4 but dispatcher needs a multiple of 8, and flags ends at 60 so reserved1 starts at
// 64.
constexpr FieldOffsets kFields[] = {
    {"magic", FieldKind::Int32, 0, 0, offsetof(AEffect, magic)},
    {"dispatcher", FieldKind::PointerSized, 4, 8, offsetof(AEffect, dispatcher)},
    {"process", FieldKind::PointerSized, 8, 16, offsetof(AEffect, process)},
    {"setParameter", FieldKind::PointerSized, 12, 24, offsetof(AEffect, setParameter)},
    {"getParameter", FieldKind::PointerSized, 16, 32, offsetof(AEffect, getParameter)},
    {"numPrograms", FieldKind::Int32, 20, 40, offsetof(AEffect, numPrograms)},
    {"numParams", FieldKind::Int32, 24, 44, offsetof(AEffect, numParams)},
    {"numInputs", FieldKind::Int32, 28, 48, offsetof(AEffect, numInputs)},
    {"numOutputs", FieldKind::Int32, 32, 52, offsetof(AEffect, numOutputs)},
    {"flags", FieldKind::Int32, 36, 56, offsetof(AEffect, flags)},
    {"reserved1", FieldKind::PointerSized, 40, 64, offsetof(AEffect, resvd1)},
    {"reserved2", FieldKind::PointerSized, 44, 72, offsetof(AEffect, resvd2)},
    {"initialDelay", FieldKind::Int32, 48, 80, offsetof(AEffect, initialDelay)},
    {"realQualities", FieldKind::Int32, 52, 84, offsetof(AEffect, realQualities)},
    {"offQualities", FieldKind::Int32, 56, 88, offsetof(AEffect, offQualities)},
    {"ioRatio", FieldKind::Float, 60, 92, offsetof(AEffect, ioRatio)},
    {"object", FieldKind::PointerSized, 64, 96, offsetof(AEffect, object)},
    {"user", FieldKind::PointerSized, 68, 104, offsetof(AEffect, user)},
    {"uniqueID", FieldKind::Int32, 72, 112, offsetof(AEffect, uniqueID)},
    {"version", FieldKind::Int32, 76, 116, offsetof(AEffect, version)},
    {"processReplacing", FieldKind::PointerSized, 80, 120, offsetof(AEffect, processReplacing)},
    {"processDoubleReplacing", FieldKind::PointerSized, 84, 128, offsetof(AEffect, processDoubleReplacing)},
    {"future", FieldKind::Bytes56, 88, 136, offsetof(AEffect, future)},
};
// Both sizes are the offset of the last field plus its 56 bytes: 88 + 56 here, 136 + 56 on 64-bit
// hosts.
constexpr std::size_t kRecordBytes32 = 144;
constexpr std::size_t kRecordBytes64 = 192;
constexpr std::size_t kFutureBytes = 56;

constexpr bool kPointers64 = sizeof(void*) == 8;

std::size_t abiOffset(const FieldOffsets& field) { return kPointers64 ? field.offset64 : field.offset32; }

template <typename T>
T readAt(const AEffect* effect, std::size_t offset) {
    // Copying bytes avoids the alignment and aliasing rules that a cast pointer would have to
    // meet. T must be trivially copyable, and the offset plus its size must stay within the
    // record.
    T value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(effect) + offset, sizeof value);
    return value;
}

std::string describeField(const AEffect* effect, const FieldOffsets& field) {
    const std::size_t offset = abiOffset(field);
    char text[96];
    switch (field.kind) {
        case FieldKind::Int32:
            // Fixed-width hex shows the exact bits, so -1 prints as 0xffffffff.
            std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(readAt<uint32_t>(effect, offset)));
            break;
        case FieldKind::Float:
            // Printing the bits keeps decimal rounding out of the comparison: 1.0f gives
            // 0x3f800000.
            std::snprintf(text, sizeof text, "float 0x%08x", std::bit_cast<uint32_t>(readAt<float>(effect, offset)));
            break;
        case FieldKind::PointerSized: {
            const auto value = readAt<uintptr_t>(effect, offset);
            // Pointers differ between runs and word sizes; what must agree is whether
            // the field is filled in, and a reserved field's exact zero.
            std::snprintf(text, sizeof text, "%s", value == 0 ? "0" : "set");
            break;
        }
        case FieldKind::Bytes56: {
            const auto* bytes = reinterpret_cast<const unsigned char*>(effect) + offset;
            // The text tells only whether some byte is set, so two records with different non-zero
            // contents here read the same.
            const bool zero = std::all_of(bytes, bytes + kFutureBytes, [](unsigned char b) { return b == 0; });
            std::snprintf(text, sizeof text, "%s", zero ? "all zero" : "not zero");
            break;
        }
    }
    return std::string("record ") + field.name + ": " + text + "\n";
}

}  // namespace

void checkRecordOffsets() {
    for (const FieldOffsets& field : kFields) {
        // A field of the wrong width usually shows at the next one: on 64-bit, an 8-byte numInputs
        // at 48 would push numOutputs from 52 to 56.
        if (field.compiled != abiOffset(field)) {
            throw std::runtime_error("the effect record's field " + std::string(field.name) + " sits at byte " +
                                     std::to_string(field.compiled) + ", hosts read it at " +
                                     std::to_string(abiOffset(field)));
        }
    }
    const std::size_t expectedSize = kPointers64 ? kRecordBytes64 : kRecordBytes32;
    // The last field has no successor whose offset could reveal a wrong length, so the total size
    // is compared as well.
    if (sizeof(AEffect) != expectedSize) {
        throw std::runtime_error("the effect record has " + std::to_string(sizeof(AEffect)) + " bytes, hosts expect " +
                                 std::to_string(expectedSize));
    }
}

// The pointer is read without a null check, so callers must test it first. Each line ends in a
// newline, ready to be printed as it is.
std::string describeRecordBytes(const AEffect* effect) {
    std::string lines;
    for (const FieldOffsets& field : kFields) lines += describeField(effect, field);
    return lines;
}
