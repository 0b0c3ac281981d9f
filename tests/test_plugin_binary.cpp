// The built plug-in binary as a host written by someone else sees it: loaded with
// dlopen, started through its exported entry points, driven only through the
// effect record. The same raw host also drives a third-party plug-in, so a
// mistake in our record or opcode definitions would show up here.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "vst/aeffect.h"

namespace {

// Loads a plug-in, hands its entry point a bare callback as the host, then checks the returned
// record, the dispatcher's answers and the rendered audio. This variable is shared by the callback
// and the tests: an entry point that asks for the host's version gets whatever it holds, so it
// must be set before the entry is called. The fixture opens an effect before each of its tests and
// closes it afterwards, while the remaining tests call the entry points themselves. In either case
// the library has to stay loaded until effClose has returned.
VstIntPtr hostVersionAnswer = kVstVersion;

// Ignores the effect argument, so it can answer while the entry point is still running and no
// record has been returned yet. Requests it does not know get 0, the usual reply of a host that
// lacks a feature.
VstIntPtr VSTCALLBACK rawHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    switch (opcode) {
        case audioMasterVersion: return hostVersionAnswer;
        case audioMasterGetSampleRate: return 44100;
        case audioMasterGetBlockSize: return 512;
        default: return 0;
    }
}

// Owns the dlopen handle. Closing it may unmap the code that an effect record's function pointers
// lead to, so effects must be closed before this object is destroyed.
class LoadedBinary {
public:
    // RTLD_NOW resolves every function at load, so a missing symbol shows up in loaded() and not
    // as a crash at the first call; RTLD_LOCAL keeps the plug-in's symbols from being used by
    // libraries loaded later.
    explicit LoadedBinary(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedBinary() {
        if (handle) dlclose(handle);
    }
    bool loaded() const { return handle != nullptr; }
    // Null when the binary does not export the name. Check loaded() first: on Linux a null handle
    // means the default search scope, where "main" could be found in the test program itself.
    VstPluginMainProc entry(const char* name) const {
        return reinterpret_cast<VstPluginMainProc>(dlsym(handle, name));
    }

private:
    void* handle;
};

// The record is a C structure, so the effect is passed again as the first argument for the plug-in
// to know which instance is meant.
VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0.0f) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

std::string textOf(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0) {
    char text[256];
    // The zero fill makes a request that writes nothing read as an empty string. The dispatcher's
    // return value is dropped here, so tests that care about it call dispatch directly.
    std::memset(text, 0, sizeof text);
    dispatch(effect, opcode, index, value, text);
    return text;
}

// Each test gets its own load and its own effect. The binary is a member, so it is destroyed after
// TearDown and its code is still mapped during effClose.
struct OurPlugin : ::testing::Test {
    LoadedBinary binary{OMBRELUX_PLUGIN_PATH};
    AEffect* effect = nullptr;

    void SetUp() override {
        ASSERT_TRUE(binary.loaded()) << dlerror();
        // Set again each time because the variable is global and the entry point test changes it
        // to 0.
        hostVersionAnswer = kVstVersion;
        VstPluginMainProc entry = binary.entry("VSTPluginMain");
        ASSERT_NE(entry, nullptr);
        effect = entry(rawHost);
        ASSERT_NE(effect, nullptr);
        dispatch(effect, effOpen);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when an ASSERT in SetUp has failed, and then there may be
        // no effect to close.
        if (effect) {
            EXPECT_EQ(dispatch(effect, effClose), 1);
        }
    }
};

TEST_F(OurPlugin, RecordDescribesTheEffect) {
    EXPECT_EQ(effect->magic, kEffectMagic);
    EXPECT_EQ(effect->numInputs, 2);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->numPrograms, 8);
    EXPECT_EQ(effect->numParams, 5);
    // Hosts use this figure to line the output up with other tracks, so it has to equal the
    // latency of the filter chain in frames.
    EXPECT_EQ(effect->initialDelay, 32);
    // Hosts find the plug-in of a saved project by this number; another value would leave existing
    // projects without their effect.
    EXPECT_EQ(effect->uniqueID, 0x636a3921);
    // Compared whole, not bit by bit, so declaring an editor, chunks or any further ability fails
    // here too.
    EXPECT_EQ(effect->flags, effFlagsCanReplacing);
    EXPECT_EQ(effect->version, 1);
    EXPECT_NE(effect->processReplacing, nullptr);
}

TEST_F(OurPlugin, IdentityAnswersThroughTheDispatcher) {
    EXPECT_EQ(textOf(effect, effGetEffectName), "Ombrelux");
    EXPECT_EQ(textOf(effect, effGetProductString), "Ombrelux");
    EXPECT_EQ(textOf(effect, effGetVendorString), "Quillvane");
    // The temporary vector lives until the end of the full expression, so the buffer is valid for
    // the whole call.
    EXPECT_EQ(dispatch(effect, effGetEffectName, 0, 0, std::vector<char>(64).data()), 1);
    EXPECT_EQ(dispatch(effect, effGetVendorVersion), 1000);
    EXPECT_EQ(dispatch(effect, effGetVstVersion), 2400);
    EXPECT_EQ(dispatch(effect, effGetPlugCategory), kPlugCategEffect);
    char query[] = "receiveVstMidiEvent";
    EXPECT_EQ(dispatch(effect, effCanDo, 0, 0, query), 0);
    EXPECT_EQ(dispatch(effect, effCanBeAutomated, 4), 1);
    // The index plays no part in the answer: 77 lies outside the five parameters and still gets 1.
    EXPECT_EQ(dispatch(effect, effCanBeAutomated, 77), 1);
    for (VstInt32 opcode : {effGetChunk, effSetChunk, effProcessEvents, effSetBypass, effGetTailSize, effEditOpen})
        EXPECT_EQ(dispatch(effect, opcode), 0) << "opcode " << opcode;
}

// Hosts save and restore the effect through its parameters and program names: it
// declares no chunks, and real chunk requests leave everything as it was.
TEST_F(OurPlugin, ChunkRequestsWithRealPointersAreDeclinedAndChangeNothing) {
    EXPECT_EQ(effect->flags & effFlagsProgramChunks, 0);
    // Moves away from the initial program 0, so that a chunk request which reset the effect would
    // be noticed.
    dispatch(effect, effSetProgram, 0, 4);
    effect->setParameter(effect, 2, 0.3f);
    const std::vector<unsigned char> savedElsewhere(256, 0xA5);
    for (VstInt32 isPreset : {0, 1}) {
        int hostsMarker = 0;
        // A plug-in that did hand out a chunk would overwrite this pointer; finding the marker's
        // address still there shows that it was left alone.
        void* data = &hostsMarker;
        EXPECT_EQ(dispatch(effect, effGetChunk, isPreset, 0, &data), 0) << "preset " << isPreset;
        EXPECT_EQ(data, &hostsMarker) << "preset " << isPreset;

        std::vector<unsigned char> chunk = savedElsewhere;
        EXPECT_EQ(dispatch(effect, effSetChunk, isPreset, static_cast<VstIntPtr>(chunk.size()), chunk.data()), 0)
            << "preset " << isPreset;
        EXPECT_EQ(chunk, savedElsewhere) << "preset " << isPreset;
        EXPECT_EQ(dispatch(effect, effGetProgram), 4) << "preset " << isPreset;
        EXPECT_EQ(effect->getParameter(effect, 2), 0.3f) << "preset " << isPreset;
        EXPECT_EQ(textOf(effect, effGetProgramName), "Smoky Tube") << "preset " << isPreset;
    }
}

TEST_F(OurPlugin, ParametersThroughTheRecord) {
    effect->setParameter(effect, 1, 0.5f);
    EXPECT_EQ(effect->getParameter(effect, 1), 0.5f);
    EXPECT_EQ(textOf(effect, effGetParamDisplay, 1), "50.00000");
    EXPECT_EQ(textOf(effect, effGetParamName, 4), "Master");
    EXPECT_EQ(textOf(effect, effGetParamLabel, 4), "dB");
    effect->setParameter(effect, 0, 0.8f);
    // Type snaps to the modes' values, 0, 0.25, 0.5 and 0.75, so a host that writes 0.8 reads back
    // 0.75.
    EXPECT_EQ(effect->getParameter(effect, 0), 0.75f);
    EXPECT_EQ(textOf(effect, effGetParamDisplay, 0), "Water");
}

TEST_F(OurPlugin, ProgramsThroughTheDispatcher) {
    EXPECT_EQ(dispatch(effect, effGetProgram), 0);
    EXPECT_EQ(textOf(effect, effGetProgramName), "Mild Saturation");
    dispatch(effect, effSetProgram, 0, 7);
    EXPECT_EQ(dispatch(effect, effGetProgram), 7);
    EXPECT_EQ(textOf(effect, effGetProgramName), "Buggy One");
    EXPECT_EQ(textOf(effect, effGetProgramNameIndexed, 3, -1), "Hard Rock");

    char renamed[] = "My Water";
    // The rename carries no index and applies to the current program, which is still 7: asking for
    // the name of program 3 did not select it.
    dispatch(effect, effSetProgramName, 0, 0, renamed);
    EXPECT_EQ(textOf(effect, effGetProgramNameIndexed, 7), "My Water");
}

TEST_F(OurPlugin, BadRequestsChangeNothingAndTouchNoText) {
    dispatch(effect, effSetProgram, 0, 2);
    // 1 << 40 has only zeros in its low 32 bits, so cutting it to a VstInt32 before the range
    // check would select program 0.
    for (VstIntPtr program : {VstIntPtr{8}, VstIntPtr{-1}, VstIntPtr{1} << 40}) {
        dispatch(effect, effSetProgram, 0, program);
        EXPECT_EQ(dispatch(effect, effGetProgram), 2);
    }
    for (VstInt32 index : {8, -1, 1 << 30}) {
        char text[32];
        // Filled with a visible character because even an empty string would write a terminator
        // over text[0].
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(dispatch(effect, effGetProgramNameIndexed, index, 0, text), 0);
        EXPECT_EQ(text[0], 'x');
    }
    for (VstInt32 index : {5, -1, 1 << 30}) {
        effect->setParameter(effect, index, 0.3f);
        // An index outside 0 to 4 reads as 0, so the 0.3 just written was not kept anywhere it can
        // be read from.
        EXPECT_EQ(effect->getParameter(effect, index), 0.0f);
        for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
            char text[32];
            std::memset(text, 'x', sizeof text);
            dispatch(effect, opcode, index, 0, text);
            EXPECT_EQ(text[0], 'x') << "opcode " << opcode << " index " << index;
        }
    }
    std::string longName(100, 'q');
    dispatch(effect, effSetProgramName, 0, 0, longName.data());
    // Of the 100 characters 23 are kept, which with the terminator makes 24 bytes.
    EXPECT_EQ(textOf(effect, effGetProgramName), std::string(23, 'q'));

    // Null texts and unknown opcodes are answered with 0.
    for (VstInt32 opcode : {effGetEffectName, effGetVendorString, effGetProductString, effGetProgramName,
                            effSetProgramName, effGetParamName, effGetParamDisplay, effCanDo,
                            effGetProgramNameIndexed})
        EXPECT_EQ(dispatch(effect, opcode, 0, 0, nullptr), 0) << "opcode " << opcode;
    for (VstInt32 opcode : {80, 150, 200, -1, -1000}) EXPECT_EQ(dispatch(effect, opcode), 0);
}

TEST_F(OurPlugin, ProcessesAudioAtTheHostsRate) {
    // Rate and block size are set while the effect is switched off; processing then happens
    // between the two effMainsChanged calls, as in a real host.
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 96000.0f);
    dispatch(effect, effSetBlockSize, 0, 256);
    dispatch(effect, effMainsChanged, 0, 1);
    std::vector<float> left(256), right(256), outLeft(256), outRight(256);
    for (size_t i = 0; i < left.size(); ++i) left[i] = right[i] = 0.5f * std::sin(0.05f * i);
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    effect->processReplacing(effect, inputs, outputs, 256);
    dispatch(effect, effMainsChanged, 0, 0);
    float peak = 0.0f;
    for (float v : outLeft) {
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, std::fabs(v));
    }
    // 256 frames are well past the 32 frames of latency, so part of the sine must have come
    // through.
    EXPECT_GT(peak, 0.0f);
    // Both inputs are the same, so any difference would mean that the channels are treated
    // differently or share state.
    EXPECT_EQ(outLeft, outRight);
}

TEST(OurPluginEntry, BothNamesStartAnEffectAndAHostWithoutVersionGetsNone) {
    LoadedBinary binary(OMBRELUX_PLUGIN_PATH);
    ASSERT_TRUE(binary.loaded());
    for (const char* name : {"VSTPluginMain", "main"}) {
        VstPluginMainProc entry = binary.entry(name);
        ASSERT_NE(entry, nullptr) << name;
        // A version of 0 stands for a host that does not answer the query; the entry must then
        // return null, which leaves nothing to close.
        hostVersionAnswer = 0;
        EXPECT_EQ(entry(rawHost), nullptr) << name;
        hostVersionAnswer = kVstVersion;
        AEffect* effect = entry(rawHost);
        ASSERT_NE(effect, nullptr) << name;
        EXPECT_EQ(effect->uniqueID, 0x636a3921);
        EXPECT_EQ(dispatch(effect, effClose), 1);
    }
}

// A plug-in we did not write, loaded through the same raw host.
TEST(ThirdPartyPlugin, LoadsReportsItselfAndProcesses) {
    const std::vector<std::string> candidates = {"/usr/lib/vst/AmplitudeImposer-vst.so", "/usr/lib/vst/3BandEQ-vst.so",
                                                 "/usr/lib/vst/MaBitcrush-vst.so"};
    std::string path;
    // The loop does not stop at a match, so the last installed candidate in the list is used.
    for (const std::string& candidate : candidates)
        if (std::filesystem::exists(candidate)) path = candidate;
    if (path.empty()) GTEST_SKIP() << "no third-party VST 2.4 plug-in installed (Debian package dpf-plugins-vst)";

    LoadedBinary binary(path);
    ASSERT_TRUE(binary.loaded()) << dlerror();
    hostVersionAnswer = kVstVersion;
    // Many Linux plug-ins export only the older name.
    VstPluginMainProc entry = binary.entry("VSTPluginMain");
    if (!entry) entry = binary.entry("main");
    ASSERT_NE(entry, nullptr);
    AEffect* effect = entry(rawHost);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->magic, kEffectMagic);
    dispatch(effect, effOpen);
    EXPECT_FALSE(textOf(effect, effGetEffectName).empty());
    EXPECT_FALSE(textOf(effect, effGetVendorString).empty());
    EXPECT_EQ(dispatch(effect, effGetVstVersion), 2400);
    ASSERT_GT(effect->numOutputs, 0);
    // The buffers below have eight channels each, and the plug-in reads as many pointers as it
    // declares inputs and outputs.
    ASSERT_LE(effect->numInputs, 8);
    ASSERT_LE(effect->numOutputs, 8);
    ASSERT_TRUE(effect->flags & effFlagsCanReplacing);

    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effect, effSetBlockSize, 0, 128);
    dispatch(effect, effMainsChanged, 0, 1);
    // 99 marks samples that were never written: each declared output must replace it in all 128
    // frames, while channels beyond numOutputs are not checked.
    std::vector<std::vector<float>> in(8, std::vector<float>(128, 0.25f)), out(8, std::vector<float>(128, 99.0f));
    std::vector<float*> inputs, outputs;
    for (auto& channel : in) inputs.push_back(channel.data());
    for (auto& channel : out) outputs.push_back(channel.data());
    effect->processReplacing(effect, inputs.data(), outputs.data(), 128);
    dispatch(effect, effMainsChanged, 0, 0);
    for (VstInt32 c = 0; c < effect->numOutputs; ++c)
        for (float v : out[static_cast<size_t>(c)]) ASSERT_TRUE(std::isfinite(v) && v != 99.0f);
    dispatch(effect, effClose);
}

}  // namespace
