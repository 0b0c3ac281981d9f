// The LV2 plug-in renders the same bits as the VST plug-in, however the host
// hands it buffers, blocks, port values and rates.
#include <cmath>
#include <limits>
#include <map>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "lv2_render_rig.h"

namespace {

constexpr size_t kSignalFrames = 6000;
const std::vector<uint32_t> kMixedBlocks = {1, 3, 64, 500, 17, 1024, 31, 32, 33};

struct Lv2Render : ::testing::Test {
    void SetUp() override { ASSERT_NE(ourLv2Plugin(), nullptr); }
};

// Every preset, rendered in mixed block sizes with every buffer layout a host
// may use, against the VST plug-in rendering the same program.
TEST_F(Lv2Render, EveryPresetMatchesTheVstProgramBitForBit) {
    const StereoSignal input = testSignal(kSignalFrames);
    const int programs = VstReference().effect().programCount();
    for (int program = 0; program < programs; ++program) {
        VstReference vst;
        vst.effect().selectProgram(program);
        const StereoSignal expected = vst.render(input);
        const std::string name = vst.effect().programName(program);
        for (const BufferLayout layout : {BufferLayout::Separate, BufferLayout::InPlace, BufferLayout::LeftInRightOut,
                                          BufferLayout::Crossed}) {
            SCOPED_TRACE(name + ", " + layoutName(layout));
            const auto lv2 = makeLv2();
            applyLv2Preset(*lv2, name);
            lv2->activate();
            EXPECT_TRUE(sameBits(expected, renderOnBuffers(*lv2, input, kMixedBlocks, layout)));
        }
    }
}

// Unconnected controls and controls left at their defaults both give program 0,
// as selected on the VST plug-in; so does a host that activates before it
// connects anything, and one that runs 0 frames (with or without buffers) first.
TEST_F(Lv2Render, DefaultsAndUnconnectedControlsGiveTheFirstProgram) {
    const StereoSignal input = testSignal(kSignalFrames);
    VstReference vst;
    vst.effect().selectProgram(0);
    const StereoSignal expected = vst.render(input);

    {
        SCOPED_TRACE("controls at their defaults");
        const auto lv2 = makeLv2();
        lv2->activate();
        EXPECT_TRUE(sameBits(expected, renderOnBuffers(*lv2, input, kMixedBlocks)));
    }
    {
        SCOPED_TRACE("activated before any port, controls never connected, 0 frames first");
        const auto lv2 = makeLv2(44100.0, Lv2Connection::PortsLater);
        lv2->activate();
        lv2->instance().run(0);
        float scratch[4] = {1, 2, 3, 4};
        float* inputs[2] = {scratch, scratch + 1};
        float* outputs[2] = {scratch + 2, scratch + 3};
        lv2->processOnBuffers(inputs, outputs, 0);
        EXPECT_EQ(scratch[2], 3.0f);
        EXPECT_TRUE(sameBits(expected, renderOnBuffers(*lv2, input, kMixedBlocks)));
    }
}

// A host may write any float into a control port: values outside the range are
// clamped to it, NaN counts as the minimum, Type is rounded to a mode.
TEST_F(Lv2Render, ControlValuesOutsideTheirRangeAreClamped) {
    const StereoSignal input = testSignal(kSignalFrames);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::map<std::string, float> ports;
        std::map<int, float> vst;  // kParamType 0, Gain 1, Edge 2, Bias 3, Master 4
    };
    const Case cases[] = {
        {"above", {{"type", 7.3f}, {"gain", 250}, {"edge", inf}, {"bias", 100.5f}, {"master", 2}},
         {{0, 0.75f}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {"below", {{"type", -2}, {"gain", -1}, {"edge", -inf}, {"bias", -0.0f}, {"master", -3}},
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {"NaN", {{"type", nan}, {"gain", nan}, {"edge", nan}, {"bias", nan}, {"master", nan}},
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {"between modes", {{"type", 1.49f}, {"gain", 50}, {"edge", 10}, {"bias", 20}, {"master", 0.5f}},
         {{0, 0.25f}, {1, 0.5f}, {2, 0.1f}, {3, 0.2f}, {4, 0.5f}}},
        {"rounded up", {{"type", 2.5f}, {"gain", 50}, {"edge", 10}, {"bias", 20}, {"master", 0.5f}},
         {{0, 0.75f}, {1, 0.5f}, {2, 0.1f}, {3, 0.2f}, {4, 0.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VstReference vst;
        // The order a program applies its values in.
        for (const int parameter : {0, 1, 3, 2, 4}) vst.effect().setParameter(parameter, c.vst.at(parameter));
        const auto lv2 = makeLv2();
        for (const auto& [symbol, value] : c.ports) lv2Control(*lv2, symbol) = value;
        lv2->activate();
        EXPECT_TRUE(sameBits(vst.render(input), renderOnBuffers(*lv2, input, kMixedBlocks)));
    }
}

// Automation: a control changed between two blocks acts from the next frame on,
// as a VST parameter set at the same point; deactivate and activate clear the
// engine as the VST plug-in's switch off and on does.
TEST_F(Lv2Render, ChangesBetweenBlocksAndReactivationFollowTheVstPlugin) {
    const StereoSignal input = testSignal(kSignalFrames);
    const size_t half = kSignalFrames / 2;
    StereoSignal first(half), second(kSignalFrames - half);
    std::copy(input.left.begin(), input.left.begin() + half, first.left.begin());
    std::copy(input.right.begin(), input.right.begin() + half, first.right.begin());
    std::copy(input.left.begin() + half, input.left.end(), second.left.begin());
    std::copy(input.right.begin() + half, input.right.end(), second.right.begin());

    VstReference vst;
    vst.effect().selectProgram(3);
    vst.render(first);
    vst.effect().setParameter(1, 0.35f);  // Gain
    vst.effect().setParameter(0, 0.5f);   // Type: Frizz
    const StereoSignal expectedChange = vst.render(second);
    vst.effect().deactivate();
    vst.effect().activate();
    const StereoSignal expectedAfterResume = vst.render(first);

    const auto lv2 = makeLv2();
    applyLv2Preset(*lv2, vst.effect().programName(3));
    lv2->activate();
    renderOnBuffers(*lv2, first, kMixedBlocks);
    lv2Control(*lv2, "gain") = 35;
    lv2Control(*lv2, "type") = 2;
    EXPECT_TRUE(sameBits(expectedChange, renderOnBuffers(*lv2, second, kMixedBlocks)));
    lv2->deactivate();
    lv2->activate();
    EXPECT_TRUE(sameBits(expectedAfterResume, renderOnBuffers(*lv2, first, kMixedBlocks, BufferLayout::InPlace)));
}

// Any rate a host may run at is taken at instantiate; the result is the VST
// plug-in's at the same rate. Rates that are no rates are refused.
TEST_F(Lv2Render, RatesFromOneHertzTo768KilohertzMatchTheVstPlugin) {
    const StereoSignal input = testSignal(2000);
    for (const double rate : {1.0, 8000.0, 44100.0, 96000.0, 192000.0, 768000.0}) {
        SCOPED_TRACE(rate);
        VstReference vst(static_cast<float>(rate));
        vst.effect().selectProgram(5);
        const auto lv2 = makeLv2(rate);
        applyLv2Preset(*lv2, vst.effect().programName(5));
        lv2->activate();
        EXPECT_TRUE(sameBits(vst.render(input), renderOnBuffers(*lv2, input, kMixedBlocks)));
    }
    for (const double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(makeLv2(rate), PluginLoadError) << rate;
    }
}

#if defined(__SSE__)
// Inside run the engine flushes subnormals; the host's own settings come back.
TEST_F(Lv2Render, RunLeavesTheHostsFloatingPointStateAsItWas) {
    const StereoSignal input = testSignal(kSignalFrames);
    VstReference vst;
    vst.effect().selectProgram(4);
    const StereoSignal expected = vst.render(input);

    const unsigned hostState = _mm_getcsr();
    const unsigned plain = hostState & ~(_MM_FLUSH_ZERO_ON | 0x0040u);  // neither flush-to-zero nor denormals-are-zero
    _mm_setcsr(plain);
    const auto lv2 = makeLv2();
    applyLv2Preset(*lv2, vst.effect().programName(4));
    lv2->activate();
    const StereoSignal rendered = renderOnBuffers(*lv2, input, kMixedBlocks);
    const unsigned after = _mm_getcsr();
    _mm_setcsr(hostState);
    EXPECT_EQ(after, plain);
    EXPECT_TRUE(sameBits(expected, rendered));
}
#endif

}  // namespace
