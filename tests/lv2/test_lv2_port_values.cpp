// The documented mapping from control port values to the normalised parameter
// values: clamped, NaN as the minimum, one normalised value for every port value,
// and the factory programs stored exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/parameters.h"
#include "core/programs.h"
#include "lv2/port_values.h"

namespace {

TEST(Lv2PortValues, MapOntoTheNormalisedRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int32_t parameter;
        float port;
        float normalised;
    };
    const Case cases[] = {
        {kParamType, 0, 0},       {kParamType, 1, 0.25f},     {kParamType, 3, 0.75f},    {kParamType, 2.49f, 0.5f},
        {kParamType, 0.5f, 0.25f}, {kParamType, 9, 0.75f},    {kParamType, -1, 0},       {kParamType, nan, 0},
        {kParamGain, 0, 0},       {kParamGain, 100, 1},       {kParamGain, 16, 0.16f},   {kParamGain, 250, 1},
        {kParamGain, -5, 0},      {kParamGain, nan, 0},       {kParamEdge, 1, 0.01f},    {kParamBias, 80, 0.8f},
        {kParamMaster, 0.8f, 0.8f}, {kParamMaster, 1.5f, 1},  {kParamMaster, -0.1f, 0},  {kParamMaster, nan, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalisedFromPort(c.parameter, c.port), c.normalised)
            << parameterName(c.parameter) << " at " << c.port;
    }
}

// Port values of a 0..100 control land in 0..1 in the same order: every
// thousandth and its neighbouring floats.
TEST(Lv2PortValues, PercentControlsAreMonotonicOverTheirWholeRange) {
    float previous = 0.0f;
    for (int step = 0; step <= 100000; ++step) {
        const float v = static_cast<float>(step) / 1000.0f;
        for (const float port : {std::nextafter(v, -1.0f), v, std::nextafter(v, 200.0f)}) {
            const float x = normalisedFromPort(kParamGain, port);
            ASSERT_GE(x, previous) << port;
            ASSERT_LE(x, 1.0f) << port;
            previous = x;
        }
    }
}

TEST(Lv2PortValues, FactoryProgramsRoundTripExactly) {
    EffectProgram programs[kNumPrograms];
    loadFactoryPrograms(programs);
    for (const EffectProgram& program : programs) {
        for (int32_t parameter = 0; parameter < kNumParams; ++parameter) {
            const float value = programValue(program, parameter);
            EXPECT_EQ(normalisedFromPort(parameter, portFromNormalised(parameter, value)), value)
                << program.name << ", " << parameterName(parameter);
        }
    }
}

}  // namespace
