// Frizz mode: a pulse train. Each sample, scaled by drive (by
// drive * (1 - bias) when its sign bit is set), is truncated to an integer level; a
// rise sets both one-pole stages to +master, a fall to -master, and while the level
// holds they glide toward 0.000001f. The output is master times the second stage,
// not limited.
//
// Contract: drive about 1 to 1001, bias 0 to 1, master >= 0, edge 0.01 to 1,
// rateFactor in (0, 1]; other values are taken as they come. State: FrizzState. NaN, infinite and out-of-range scaled samples give the level -2147483648
// without undefined behaviour, and level differences wrap in 32-bit two's
// complement without signed overflow. Real-time safe: no allocation, lock, library
// call or division.
#include <cstdint>
#include <limits>

#include "dsp/sample_bits.h"
#include "dsp/shapers.h"

namespace {

constexpr float kGlideTarget = 0.000001f;  // what the stages glide toward while the level holds

// What one call computes once from its arguments.
struct FrizzCall {
    double pulseCoeff;    // edge * edge * rateFactor
    double levelScale[2]; // (1 - s * bias) * drive for the sign bit s = 0 and s = 1
    double master;
};

// The scaled sample truncated toward zero; -2147483648 for NaN and for values
// outside the signed 32-bit range (what x86's truncating conversion gives).
inline int32_t levelOf(double scaled) {
    // Every value strictly between these bounds truncates into the int32 range.
    if (scaled > -2147483649.0 && scaled < 2147483648.0) {
        return static_cast<int32_t>(scaled);
    }
    return std::numeric_limits<int32_t>::min();
}

struct FrizzChannel {
    double& pulse1;
    double& pulse2;
    uint32_t& lastLevel;  // read as a signed 32-bit level
};

inline void shapeFrizzSample(const FrizzCall& call, const FrizzChannel& ch, float& sample) {
    const uint32_t s = signBitOf(sample) >> 31;
    const int32_t level = levelOf(static_cast<double>(sample) * call.levelScale[s]);
    // Wrapped difference: unsigned subtraction, read back as signed.
    const auto step = static_cast<int32_t>(static_cast<uint32_t>(level) - ch.lastLevel);
    ch.lastLevel = static_cast<uint32_t>(level);

    // A rise or fall sets both stages to +-master at once; without a step they glide
    // toward the tiny target. Chosen by selects rather than branches: the direction
    // of the next step is as unpredictable as the signal.
    const double pulse = step > 0 ? call.master : -call.master;
    const bool jumps = step != 0;
    const double target = jumps ? pulse : static_cast<double>(kGlideTarget);
    ch.pulse1 = jumps ? pulse : ch.pulse1;
    ch.pulse2 = jumps ? pulse : ch.pulse2;
    stepTwoPoles(ch.pulse1, ch.pulse2, call.pulseCoeff, target);
    sample = static_cast<float>(call.master * ch.pulse2);
}

}  // namespace

void shapeFrizz(const ShaperControls& c, float* left, float* right, FrizzState& state) {
    checkShaperFrame(left, right);
    const double d = c.drive;
    const double b = c.bias;
    const FrizzCall call{
        static_cast<double>(c.edge) * c.edge * c.rateFactor,
        {(1.0 - 0.0 * b) * d, (1.0 - 1.0 * b) * d},
        static_cast<double>(c.master),
    };
    shapeBothChannels(left, right, FrizzChannel{state.pulse1[0], state.pulse2[0], state.level[0]},
                      FrizzChannel{state.pulse1[1], state.pulse2[1], state.level[1]},
                      [&call](const FrizzChannel& ch, float& sample) { shapeFrizzSample(call, ch, sample); });
}
