// Loads a plug-in binary as a host would (LoadLibrary or dlopen, then the entry
// point), prints what the effect says about itself, and renders the fixed test plan
// through each factory program into a raw file. Built for Linux and for Windows
// from this one source, so that the outputs of the .so and of the DLLs under wine
// can be compared.
//
// Usage: ombrelux_vst_runner [--windows-x87] <plug-in binary> <output file>
// The report goes to standard output; the output file holds, program after program,
// the interleaved stereo 32-bit float output of the plan. --windows-x87 runs
// everything with the x87 unit as Windows sets it for a host's threads (see
// x87_precision.h); by default the runner keeps the state its C runtime set up.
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

#include "host/plugin_instance.h"
#include "host/plugin_library.h"
#include "tests/windows/render_plan.h"
#include "tests/windows/x87_precision.h"

namespace {

using Library = std::shared_ptr<const PluginLibrary>;

// Normalized values at which every parameter's display text is read: the ends, the
// points where a mapping changes its law, and values whose text rounds.
constexpr float kDisplayProbes[] = {0.0f, 0.001f, 0.05f, 0.1f, 0.25f, 1.0f / 3.0f, 0.5f, 0.75f, 0.999f, 1.0f};

constexpr const char* kCanDoProbes[] = {"receiveVstMidiEvent", "sendVstMidiEvent", "bypass"};

unsigned bitsOf(float value) { return std::bit_cast<uint32_t>(value); }

void printIdentity(const PluginInstance& plugin) {
    const PluginIdentity id = plugin.identity();
    std::printf("magic: 0x%08x\n", static_cast<unsigned>(plugin.effect()->magic));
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

void printPrograms(PluginInstance& plugin) {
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
void printDisplayProbes(PluginInstance& plugin) {
    for (VstInt32 index = 0; index < plugin.numParams(); ++index) {
        for (float value : kDisplayProbes) {
            plugin.setParameter(index, value);
            std::printf("parameter %d at 0x%08x: value 0x%08x, display %s\n", index, bitsOf(value),
                        bitsOf(plugin.parameter(index)), plugin.parameterDisplay(index).c_str());
        }
    }
}

void printReport(const Library& library) {
    PluginInstance plugin(library);
    printIdentity(plugin);
    printPrograms(plugin);
    printDisplayProbes(plugin);
}

// One fresh effect per program, so a difference in one program's output cannot
// carry over into the next.
void renderProgram(const Library& library, VstInt32 program, const std::vector<float>& input,
                   std::vector<float>& output) {
    using namespace render_plan;
    PluginInstance plugin(library);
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

}  // namespace

int main(int argc, char** argv) {
    const std::string_view kWindowsX87Option = "--windows-x87";
    const bool windowsX87 = argc == 4 && argv[1] == kWindowsX87Option;
    if (argc != 3 && !windowsX87) {
        std::fprintf(stderr, "usage: %s [%s] <plug-in binary> <output file>\n", argv[0], kWindowsX87Option.data());
        return 2;
    }
    const char* pluginPath = argv[argc - 2];
    const char* outputPath = argv[argc - 1];
    try {
        if (windowsX87 && !useWindowsX87Precision()) throw std::runtime_error("this processor has no x87 unit");
        const Library library = std::make_shared<const PluginLibrary>(pluginPath);
        printReport(library);
        std::fflush(stdout);
        renderAllPrograms(library, outputPath);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
