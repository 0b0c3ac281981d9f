// Standard mode: gain riding that holds the driven sample at or below
// full scale, smoothed by two one-pole stages, scaled by master and limited to 0.99f.
//
// Contract: drive about 1 to 1001, bias 0 to 1, master >= 0, edge 0.01 to 1,
// rateFactor in (0, 1]; other values are taken as they come. State: StandardState,
// the two gain stages; nothing else of the shared block is touched. Every
// intermediate value is a double; the only rounding to single precision is the
// output's. Real-time safe: no allocation, lock or library call; at most one
// division per sample.
#include "dsp/sample_bits.h"
#include "dsp/shapers.h"

namespace {

// What one call computes once from its arguments.
struct StandardCall {
    double gainCoeff;      // edge * edge * rateFactor
    double positiveDrive;  // target for samples with the sign bit clear
    double negativeDrive;  // drive * (1 - bias), for samples with the sign bit set
    double master;
};

struct StandardChannel {
    double& gainStage1;
    double& gainStage2;
};

inline void shapeStandardSample(const StandardCall& call, const StandardChannel& ch, float& sample) {
    const uint32_t s = signBitOf(sample);
    const double t = magnitudeOf(sample);
    double targetGain = s != 0 ? call.negativeDrive : call.positiveDrive;
    if (targetGain * t > 1.0) {
        targetGain = 1.0 / t;
    }
    stepTwoPoles(ch.gainStage1, ch.gainStage2, call.gainCoeff, targetGain);
    const double y = t * (call.master * ch.gainStage2);
    sample = withSignBitFlipped(limitAbove(y), s);
}

}  // namespace

void shapeStandard(const ShaperControls& c, float* left, float* right, StandardState& state) {
    checkShaperFrame(left, right);
    const StandardCall call{
        static_cast<double>(c.edge) * c.edge * c.rateFactor,
        static_cast<double>(c.drive),
        static_cast<double>(c.drive) * (1.0 - static_cast<double>(c.bias)),
        static_cast<double>(c.master),
    };
    shapeBothChannels(left, right, StandardChannel{state.gain1[0], state.gain2[0]},
                      StandardChannel{state.gain1[1], state.gain2[1]},
                      [&call](const StandardChannel& ch, float& sample) { shapeStandardSample(call, ch, sample); });
}
