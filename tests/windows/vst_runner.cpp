// Loads a plug-in binary as a host would (LoadLibrary or dlopen, then the entry
// point), prints what the effect says about itself, and renders the fixed test plan
// through each factory program into a raw file. Built for Linux and for Windows
// from this one source, so that the outputs of the .so and of the DLLs under wine
// can be compared.
//
// Usage: ombrelux_vst_runner [--windows-x87] [--misaligned-stack] <plug-in binary> <output file>
// The report goes to standard output; the output file holds, program after program,
// the interleaved stereo 32-bit float output of the plan. --windows-x87 runs
// everything with the x87 unit as Windows sets it for a host's threads (see
// x87_precision.h); by default the runner keeps the state its C runtime set up.
// --misaligned-stack (32-bit x86 builds) makes every call into the plug-in, the
// entry point included, from a stack that is only 4-byte aligned, as 32-bit Windows
// hosts may; report and output must not change.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/formats/vst2/vst2_instance.h"
#include "host/formats/vst2/vst2_library.h"
#include "tests/windows/misaligned_stack.h"
#include "tests/windows/record_layout.h"
#include "tests/windows/render_plan.h"
#include "tests/windows/x87_precision.h"

namespace {

using Library = std::shared_ptr<const Vst2Library>;

struct RunnerOptions {
    bool windowsX87 = false;
    bool misalignedStack = false;
    const char* pluginPath = nullptr;
    const char* outputPath = nullptr;
};

bool gMisalignedStack = false;

// Every effect the runner starts goes through here, so that in the misaligned mode
// all later calls through its record come from a misaligned stack.
void prepareCalls(Vst2Instance& plugin) {
    if (gMisalignedStack) misalignStackOfRecordCalls(plugin.effect());
}

// Normalized values at which every parameter's display text is read: the ends, the
// points where a mapping changes its law, and values whose text rounds.
constexpr float kDisplayProbes[] = {0.0f, 0.001f, 0.05f, 0.1f, 0.25f, 1.0f / 3.0f, 0.5f, 0.75f, 0.999f, 1.0f};

constexpr const char* kCanDoProbes[] = {"receiveVstMidiEvent", "sendVstMidiEvent", "bypass"};

unsigned bitsOf(float value) { return std::bit_cast<uint32_t>(value); }

void printIdentity(const Vst2Instance& plugin) {
    const Vst2Identity id = plugin.identity();
    std::printf("magic: 0x%08x\n", static_cast<unsigned>(plugin.effect()->magic));
    std::fputs(describeRecordBytes(plugin.effect()).c_str(), stdout);
    std::printf("effect name: %s\nvendor: %s\nproduct: %s\n", id.effectName.c_str(), id.vendor.c_str(),
                id.product.c_str());
    std::printf("vendor version: %d\nrecord version: %d\nvst version: %d\n", id.vendorVersion, id.version,
                id.vstVersion);
    std::printf("unique id: 0x%08x\ncategory: %d\n", static_cast<unsigned>(id.uniqueId), id.category);
    std::printf("inputs: %d\noutputs: %d\nparameters: %d\nprograms: %d\n", id.numInputs, id.numOutputs,
                id.numParams, id.numPrograms);
    std::printf("initial delay: %d\nflags: 0x%08x\n", id.initialDelay, static_cast<unsigned>(id.flags));
    std::printf("tail size: %ld\n", static_cast<long>(plugin.dispatch(effGetTailSize)));
    for (const char* query : kCanDoProbes) {
        std::vector<char> text(query, query + std::char_traits<char>::length(query) + 1);
        std::printf("can do %s: %ld\n", query, static_cast<long>(plugin.dispatch(effCanDo, 0, 0, text.data())));
    }
}

void printPrograms(Vst2Instance& plugin) {
    for (VstInt32 program = 0; program < plugin.numPrograms(); ++program) {
        std::printf("program %d name: %s\n", program, plugin.programName(program).c_str());
    }
    for (VstInt32 index = 0; index < plugin.numParams(); ++index) {
        std::printf("parameter %d: name %s, label %s, automatable %ld\n", index, plugin.parameterName(index).c_str(),
                    plugin.parameterLabel(index).c_str(), static_cast<long>(plugin.dispatch(effCanBeAutomated, index)));
    }
    for (VstInt32 program = 0; program < plugin.numPrograms(); ++program) {
        plugin.setProgram(program);
        std::printf("program %d selected: current %d\n", program, plugin.currentProgram());
        for (VstInt32 index = 0; index < plugin.numParams(); ++index) {
            std::printf("  parameter %d: value 0x%08x, display %s\n", index, bitsOf(plugin.parameter(index)),
                        plugin.parameterDisplay(index).c_str());
        }
    }
}

// Display texts go through the platform's formatting and maths, so they are worth
// comparing across the whole range, not only at the factory values.
void printDisplayProbes(Vst2Instance& plugin) {
    for (VstInt32 index = 0; index < plugin.numParams(); ++index) {
        for (float value : kDisplayProbes) {
            plugin.setParameter(index, value);
            std::printf("parameter %d at 0x%08x: value 0x%08x, display %s\n", index, bitsOf(value),
                        bitsOf(plugin.parameter(index)), plugin.parameterDisplay(index).c_str());
        }
    }
}

void printReport(const Library& library) {
    Vst2Instance plugin(library);
    prepareCalls(plugin);
    printIdentity(plugin);
    printPrograms(plugin);
    printDisplayProbes(plugin);
}

// One fresh effect per program, so a difference in one program's output cannot
// carry over into the next.
void renderProgram(const Library& library, VstInt32 program, const std::vector<float>& input,
                   std::vector<float>& output) {
    using namespace render_plan;
    Vst2Instance plugin(library);
    prepareCalls(plugin);
    if (plugin.numInputs() != kChannels || plugin.numOutputs() != kChannels || !plugin.canProcessReplacing()) {
        throw std::runtime_error("the plug-in is not a stereo effect with replacing processing");
    }
    plugin.setSampleRate(kSampleRate);
    plugin.setBlockSize(kMaxBlockSize);
    plugin.setProgram(program);
    plugin.resume();

    std::vector<float> channels[2 * kChannels];
    for (auto& channel : channels) channel.resize(kMaxBlockSize);
    float* inputs[kChannels] = {channels[0].data(), channels[1].data()};
    float* outputs[kChannels] = {channels[2].data(), channels[3].data()};

    const auto moves = parameterMoves();
    std::size_t nextMove = 0;
    std::size_t nextBlockSize = 0;
    for (int64_t start = 0; start < kFramesPerProgram;) {
        for (; nextMove < moves.size() && moves[nextMove].frame <= start; ++nextMove) {
            plugin.setParameter(moves[nextMove].index, moves[nextMove].value);
        }
        const int32_t frames = static_cast<int32_t>(
            std::min<int64_t>(kBlockSizes[nextBlockSize++ % std::size(kBlockSizes)], kFramesPerProgram - start));
        for (int32_t i = 0; i < frames; ++i) {
            for (int c = 0; c < kChannels; ++c) inputs[c][i] = input[static_cast<std::size_t>((start + i) * kChannels + c)];
        }
        plugin.processReplacing(inputs, outputs, frames);
        for (int32_t i = 0; i < frames; ++i) {
            for (int c = 0; c < kChannels; ++c) output.push_back(outputs[c][i]);
        }
        start += frames;
    }
}

void renderAllPrograms(const Library& library, const char* outputPath) {
    const std::vector<float> input = render_plan::testSignal();
    std::vector<float> output;
    output.reserve(input.size() * render_plan::kPrograms);
    for (VstInt32 program = 0; program < render_plan::kPrograms; ++program) {
        renderProgram(library, program, input, output);
    }
    std::ofstream file(outputPath, std::ios::binary);
    file.write(reinterpret_cast<const char*>(output.data()), static_cast<std::streamsize>(output.size() * sizeof(float)));
    if (!file.flush()) throw std::runtime_error(std::string("cannot write ") + outputPath);
}

// The plug-in asks its host only for the VST version while its entry point runs.
VstIntPtr VSTCALLBACK versionOnlyHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

// Starts an effect with the entry point called from each misaligned stack in turn,
// opens and closes it through its record, and checks that the record reads as one
// started the ordinary way.
void checkMisalignedEntryPoint(const Library& library) {
    AEffect* aligned = library->entryPoint()(&versionOnlyHost);
    if (aligned == nullptr) throw std::runtime_error("the entry point returned no effect");
    const std::string expected = describeRecordBytes(aligned);
    aligned->dispatcher(aligned, effClose, 0, 0, nullptr, 0.0f);
    for (unsigned misalignment : {4u, 8u, 12u}) {
        AEffect* effect = callEntryPointMisaligned(library->entryPoint(), &versionOnlyHost, misalignment);
        const std::string where = " with the stack " + std::to_string(misalignment) + " bytes off alignment";
        if (effect == nullptr) throw std::runtime_error("the entry point returned no effect" + where);
        if (describeRecordBytes(effect) != expected) {
            throw std::runtime_error("the entry point filled the effect record differently" + where);
        }
        misalignStackOfRecordCalls(effect);
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
}

bool parseOptions(int argc, char** argv, RunnerOptions& options) {
    int next = 1;
    for (; next < argc && std::string_view(argv[next]).starts_with("--"); ++next) {
        const std::string_view option = argv[next];
        if (option == "--windows-x87") {
            options.windowsX87 = true;
        } else if (option == "--misaligned-stack") {
            options.misalignedStack = true;
        } else {
            return false;
        }
    }
    if (argc - next != 2) return false;
    options.pluginPath = argv[next];
    options.outputPath = argv[next + 1];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    RunnerOptions options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--windows-x87] [--misaligned-stack] <plug-in binary> <output file>\n",
                     argv[0]);
        return 2;
    }
    try {
        checkRecordOffsets();
        if (options.windowsX87 && !useWindowsX87Precision()) throw std::runtime_error("this processor has no x87 unit");
        if (options.misalignedStack && !canMisalignStack()) {
            throw std::runtime_error("calls from a misaligned stack are made on 32-bit x86 builds only");
        }
        const Library library = std::make_shared<const Vst2Library>(options.pluginPath);
        if (options.misalignedStack) {
            checkMisalignedEntryPoint(library);
            gMisalignedStack = true;
        }
        printReport(library);
        std::fflush(stdout);
        renderAllPrograms(library, options.outputPath);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
