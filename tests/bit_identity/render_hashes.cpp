// Renders a fixed table of cases through the built VST binary and the built LV2
// module and prints one hash of the output bits per case and format. Two builds
// that print the same table render the same bits: every program, every mode,
// several rates, blocks of one frame and odd sizes, automation between blocks,
// mode changes while the signal is in flight, and a resume in the middle.
//
// Usage: ombrelux_render_hashes <Ombrelux.so (VST)> <Ombrelux.lv2/Ombrelux.so>
// Prints "case  vst-hash  lv2-hash"; "-" where a format cannot express the case.
//
// The tool reaches the effect only through the two binaries and sets every value
// itself (the factory program values are restated below), so it reads the same
// before and after a change to the plug-in's own tables.
#include <dlfcn.h>
#include <lv2/core/lv2.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "vst/aeffect.h"

namespace {

constexpr int kFrames = 2048;
constexpr int kParams = 5;  // Type, Gain, Edge, Bias, Master: the VST indices
constexpr int kModes = 4;

// The factory programs as VST normalised values, by VST index.
constexpr float kPrograms[8][kParams] = {
    {0.0f, 0.16f, 0.14f, 0.5f, 0.8f},  {0.0f, 1.0f, 1.0f, 0.5f, 0.8f},   {0.0f, 1.0f, 0.01f, 0.0f, 0.5f},
    {0.25f, 1.0f, 0.35f, 0.8f, 0.85f}, {0.25f, 0.25f, 0.1f, 1.0f, 1.0f}, {0.5f, 0.2f, 0.1f, 1.0f, 0.95f},
    {0.5f, 1.0f, 0.05f, 0.7f, 0.9f},   {0.75f, 1.0f, 1.0f, 0.2f, 0.75f},
};

// LV2 port indices of the five controls, by VST index, and of the audio ports.
constexpr uint32_t kControlPort[kParams] = {4, 5, 6, 7, 8};
constexpr uint32_t kLatencyPort = 9;

/// The port value that shows a normalised value: Type as the mode number, Gain,
/// Edge and Bias times 100, Master as it is.
float portValueFor(int index, float normalised) {
    if (index == 0) return normalised * 4.0f;
    if (index == 4) return normalised;
    return normalised * 100.0f;
}

uint64_t fnv1a(uint64_t hash, const std::vector<float>& samples) {
    for (const float sample : samples) {
        uint32_t bits = std::bit_cast<uint32_t>(sample);
        for (int i = 0; i < 4; ++i) {
            hash ^= bits & 0xffu;
            hash *= 0x100000001b3ull;
            bits >>= 8;
        }
    }
    return hash;
}

/// Two different signals, loud enough to drive every mode hard: partials, a slow
/// swell past full scale, and a little deterministic noise.
void makeInput(std::vector<float>& left, std::vector<float>& right, double rate) {
    left.resize(kFrames);
    right.resize(kFrames);
    uint32_t seed = 12345u;
    for (int n = 0; n < kFrames; ++n) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.05;
        const double t = n / rate;
        const double swell = 0.2 + 1.1 * std::sin(3.14159 * n / kFrames);
        left[n] = static_cast<float>(swell * (0.7 * std::sin(2 * 3.14159265 * 220.0 * t) +
                                              0.3 * std::sin(2 * 3.14159265 * 3150.0 * t)) + noise);
        right[n] = static_cast<float>(swell * 0.9 * std::sin(2 * 3.14159265 * 97.0 * t + 0.4) - noise);
    }
}

/// One step of a case: set a parameter, or render the next `frames` frames, or resume.
struct Step {
    enum Kind { Set, Render, Resume } kind;
    int index = 0;
    float value = 0.0f;
    int frames = 0;
};

struct Case {
    std::string name;
    double rate;
    std::vector<Step> steps;
    bool lv2 = true;  // false where a value has no port value (Type outside 0..1)
};

void addProgram(std::vector<Step>& steps, int program) {
    // In the order a program applies its values: Type, Gain, Bias, Edge, Master.
    for (const int index : {0, 1, 3, 2, 4}) steps.push_back({Step::Set, index, kPrograms[program][index]});
}

void addBlocks(std::vector<Step>& steps, const std::vector<int>& pattern, int total) {
    for (int done = 0, i = 0; done < total; ++i) {
        const int frames = std::min(pattern[i % pattern.size()], total - done);
        steps.push_back({Step::Render, 0, 0.0f, frames});
        done += frames;
    }
}

std::vector<Case> makeCases() {
    std::vector<Case> cases;
    const std::vector<std::pair<const char*, std::vector<int>>> layouts = {
        {"whole", {kFrames}}, {"one", {1}}, {"odd", {7, 1, 13, 64, 3, 31, 200, 5}}};
    for (const double rate : {22050.0, 44100.0, 48000.0, 96000.0}) {
        for (int program = 0; program < 8; ++program) {
            for (const auto& [layout, pattern] : layouts) {
                if (pattern.size() == 1 && pattern[0] == 1 && rate != 44100.0 && program % 3 != 0) continue;
                Case c{"program" + std::to_string(program) + "/" + std::to_string(static_cast<int>(rate)) + "/" +
                           layout,
                       rate, {}};
                addProgram(c.steps, program);
                addBlocks(c.steps, pattern, kFrames);
                cases.push_back(std::move(c));
            }
        }
    }
    // Each mode with every smoothed control moving between odd blocks.
    for (const double rate : {44100.0, 96000.0}) {
        for (int mode = 0; mode < kModes; ++mode) {
            Case c{"automation/mode" + std::to_string(mode) + "/" + std::to_string(static_cast<int>(rate)), rate, {}};
            addProgram(c.steps, 1);
            c.steps.push_back({Step::Set, 0, mode * 0.25f});
            for (int block = 0, done = 0; done < kFrames; ++block) {
                const float x = static_cast<float>(block % 17) / 16.0f;
                c.steps.push_back({Step::Set, 1, x});
                c.steps.push_back({Step::Set, 2, 1.0f - x});
                c.steps.push_back({Step::Set, 3, x * 0.5f + 0.25f});
                c.steps.push_back({Step::Set, 4, 0.05f + 0.9f * x});
                const int frames = std::min(11 + 6 * (block % 5), kFrames - done);
                c.steps.push_back({Step::Render, 0, 0.0f, frames});
                done += frames;
            }
            cases.push_back(std::move(c));
        }
    }
    // The mode changes while the shaper state is live, every few frames, in a cycle
    // that takes each mode to each other one.
    for (const double rate : {44100.0, 48000.0}) {
        Case c{"mode-switch/" + std::to_string(static_cast<int>(rate)), rate, {}};
        addProgram(c.steps, 6);
        const int order[] = {0, 1, 2, 3, 1, 3, 0, 2, 1, 0, 3, 2};
        for (int block = 0, done = 0; done < kFrames; ++block) {
            c.steps.push_back({Step::Set, 0, order[block % 12] * 0.25f});
            const int frames = std::min(5 + 9 * (block % 4), kFrames - done);
            c.steps.push_back({Step::Render, 0, 0.0f, frames});
            done += frames;
        }
        cases.push_back(std::move(c));
    }
    // Type values that select no mode (VST only: a port clamps them).
    {
        Case c{"no-mode/44100", 44100.0, {}, false};
        addProgram(c.steps, 3);
        c.steps.push_back({Step::Set, 0, -5e9f});
        addBlocks(c.steps, {100}, 400);
        c.steps.push_back({Step::Set, 0, std::nanf("")});
        addBlocks(c.steps, {100}, 400);
        c.steps.push_back({Step::Set, 0, 0.5f});
        addBlocks(c.steps, {100}, kFrames - 800);
        cases.push_back(std::move(c));
    }
    // Resume in the middle, in each mode.
    for (int mode = 0; mode < kModes; ++mode) {
        Case c{"resume/mode" + std::to_string(mode), 48000.0, {}};
        addProgram(c.steps, 7);
        c.steps.push_back({Step::Set, 0, mode * 0.25f});
        addBlocks(c.steps, {333}, 1000);
        c.steps.push_back({Step::Resume});
        addBlocks(c.steps, {97}, kFrames - 1000);
        cases.push_back(std::move(c));
    }
    return cases;
}

VstIntPtr VSTCALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Output {
    std::vector<float> left, right;
};

bool renderVst(VstPluginMainProc entry, const Case& c, Output& out) {
    AEffect* effect = entry(hostCallback);
    if (!effect) return false;
    auto dispatch = [effect](VstInt32 op, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
        return effect->dispatcher(effect, op, index, value, ptr, opt);
    };
    dispatch(effOpen, 0, 0, nullptr, 0.0f);
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(c.rate));
    dispatch(effSetBlockSize, 0, kFrames, nullptr, 0.0f);
    dispatch(effMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<float> inL, inR;
    makeInput(inL, inR, c.rate);
    out.left.assign(kFrames, 0.0f);
    out.right.assign(kFrames, 0.0f);
    int done = 0;
    for (const Step& step : c.steps) {
        if (step.kind == Step::Set) {
            effect->setParameter(effect, step.index, step.value);
        } else if (step.kind == Step::Resume) {
            dispatch(effMainsChanged, 0, 0, nullptr, 0.0f);
            dispatch(effMainsChanged, 0, 1, nullptr, 0.0f);
        } else {
            float* inputs[2] = {inL.data() + done, inR.data() + done};
            float* outputs[2] = {out.left.data() + done, out.right.data() + done};
            effect->processReplacing(effect, inputs, outputs, step.frames);
            done += step.frames;
        }
    }
    dispatch(effMainsChanged, 0, 0, nullptr, 0.0f);
    dispatch(effClose, 0, 0, nullptr, 0.0f);
    return true;
}

bool renderLv2(const LV2_Descriptor* descriptor, const char* bundle, const Case& c, Output& out) {
    const LV2_Feature* features[] = {nullptr};
    LV2_Handle handle = descriptor->instantiate(descriptor, c.rate, bundle, features);
    if (!handle) return false;
    std::vector<float> inL, inR;
    makeInput(inL, inR, c.rate);
    out.left.assign(kFrames, 0.0f);
    out.right.assign(kFrames, 0.0f);
    float controls[kParams] = {};
    float latency = 0.0f;
    for (int i = 0; i < kParams; ++i) descriptor->connect_port(handle, kControlPort[i], &controls[i]);
    descriptor->connect_port(handle, kLatencyPort, &latency);
    descriptor->activate(handle);
    int done = 0;
    for (const Step& step : c.steps) {
        if (step.kind == Step::Set) {
            controls[step.index] = portValueFor(step.index, step.value);
        } else if (step.kind == Step::Resume) {
            descriptor->deactivate(handle);
            descriptor->activate(handle);
        } else {
            descriptor->connect_port(handle, 0, inL.data() + done);
            descriptor->connect_port(handle, 1, inR.data() + done);
            descriptor->connect_port(handle, 2, out.left.data() + done);
            descriptor->connect_port(handle, 3, out.right.data() + done);
            descriptor->run(handle, static_cast<uint32_t>(step.frames));
            done += step.frames;
        }
    }
    descriptor->deactivate(handle);
    descriptor->cleanup(handle);
    return true;
}

std::string hashText(const Output& out) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(fnv1a(fnv1a(0xcbf29ce484222325ull, out.left), out.right)));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <VST binary> <LV2 module>\n", argv[0]);
        return 2;
    }
    void* vst = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    void* lv2 = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (!vst || !lv2) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<VstPluginMainProc>(dlsym(vst, "VSTPluginMain"));
    auto lv2Entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(lv2, "lv2_descriptor"));
    const LV2_Descriptor* descriptor = lv2Entry ? lv2Entry(0) : nullptr;
    if (!entry || !descriptor) {
        std::fprintf(stderr, "missing entry point\n");
        return 1;
    }
    std::string bundle = argv[2];
    bundle = bundle.substr(0, bundle.find_last_of('/') + 1);

    bool ok = true;
    for (const Case& c : makeCases()) {
        Output vstOut, lv2Out;
        const bool vstDone = renderVst(entry, c, vstOut);
        const bool lv2Done = c.lv2 && renderLv2(descriptor, bundle.c_str(), c, lv2Out);
        ok = ok && vstDone && (lv2Done || !c.lv2);
        std::printf("%-28s %s %s\n", c.name.c_str(), vstDone ? hashText(vstOut).c_str() : "failed",
                    c.lv2 ? (lv2Done ? hashText(lv2Out).c_str() : "failed") : "-");
    }
    return ok ? 0 : 1;
}
