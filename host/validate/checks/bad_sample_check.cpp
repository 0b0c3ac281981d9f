// Bad samples: NaN and infinity arrive on one channel now and then (a broken
// plug-in earlier in the chain, a division by zero in a host), and so do runs of
// subnormal numbers (the tail of a filter upstream). A plug-in must survive them,
// come back to finite output once the input is finite again instead of keeping
// the NaN in its state for good, and keep them off the other channel, unless it
// mixes channel 1 into channel 2 by design (a matrix mixer, a reverb that sums its
// inputs), where the bad samples go where the audio goes and must clear as well.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "host/validate/rig/audio_rig.h"
#include "host/validate/checks/checks.h"
#include "host/validate/checks/program_choice.h"
#include "host/validate/report/report_text.h"

namespace {

constexpr double kLeadSeconds = 0.5;
constexpr double kFollowSeconds = 2.0;
// How long finite input may take to flush the bad values out: any filter worth the
// name forgets in less, while a NaN kept in a feedback path never goes.
constexpr double kRecoveryLimitSeconds = 1.0;
constexpr int kBlockLength = 256;
constexpr int kPoisonedChannel = 0;
constexpr int kOtherChannel = 1;

struct BadSamples {
    const char* name;
    std::vector<float> values;
};

// A run of subnormal numbers of both signs, long enough to fill a filter's state.
constexpr std::size_t kSubnormalRun = 64;
constexpr float kSubnormal = 1e-40f;

std::vector<float> subnormalRun() {
    std::vector<float> values(kSubnormalRun, kSubnormal);
    for (std::size_t i = 1; i < values.size(); i += 2) values[i] = -kSubnormal;
    return values;
}

const std::array<BadSamples, 3>& badSampleKinds() {
    static const std::array<BadSamples, 3> kinds = {
        BadSamples{"NaN", {std::numeric_limits<float>::quiet_NaN()}},
        BadSamples{"infinity", {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}},
        BadSamples{"subnormal numbers", subnormalRun()},
    };
    return kinds;
}

std::size_t framesIn(double seconds) { return static_cast<std::size_t>(seconds * kReferenceRate); }

std::string durationText(std::size_t frames) {
    char text[48];
    std::snprintf(text, sizeof text, "%zu frames (%.1f ms)", frames,
                  1000.0 * static_cast<double>(frames) / kReferenceRate);
    return text;
}

/// The last frame at or after `from` where the channel is not finite; `from` - 1 if none.
std::ptrdiff_t lastNonFinite(const std::vector<float>& samples, std::size_t from) {
    for (std::size_t i = samples.size(); i > from; --i) {
        if (!std::isfinite(samples[i - 1])) return static_cast<std::ptrdiff_t>(i - 1);
    }
    return static_cast<std::ptrdiff_t>(from) - 1;
}

/// Where and for how long a channel was not finite after the bad input.
struct Damage {
    bool kept = false;  // still not finite at the end
    std::size_t firstBad = 0;
    std::size_t recovery = 0;  // frames of finite input after the last bad one
};

std::optional<Damage> damageIn(const std::vector<float>& samples, std::size_t from, std::size_t lastBadInput) {
    const auto first = std::find_if(samples.begin() + static_cast<std::ptrdiff_t>(from), samples.end(),
                                    [](float x) { return !std::isfinite(x); });
    if (first == samples.end()) return std::nullopt;
    Damage damage;
    damage.firstBad = static_cast<std::size_t>(first - samples.begin());
    const std::ptrdiff_t lastBad = lastNonFinite(samples, from);
    damage.kept = lastBad == static_cast<std::ptrdiff_t>(samples.size()) - 1;
    if (lastBad > static_cast<std::ptrdiff_t>(lastBadInput)) {
        damage.recovery = static_cast<std::size_t>(lastBad - static_cast<std::ptrdiff_t>(lastBadInput));
    }
    return damage;
}

/// Whether the plug-in sends channel 1 into channel 2 on its own: the test signal on
/// channel 1 changes channel 2's output, though two runs alike agree bit for bit.
bool mixesChannelOneIntoTwo(const CheckContext& context, const InstanceSetup& setup, const AudioBuffer& input) {
    AudioBuffer withoutOne = input;
    std::fill(withoutOne.channel(kPoisonedChannel).begin(), withoutOne.channel(kPoisonedChannel).end(), 0.0f);
    const AudioBuffer first = render(*startInstance(context, setup), input, {kBlockLength});
    const AudioBuffer again = render(*startInstance(context, setup), input, {kBlockLength});
    const AudioBuffer without = render(*startInstance(context, setup), withoutOne, {kBlockLength});
    return !firstDifferenceIn(first.channel(kOtherChannel), again.channel(kOtherChannel)) &&
           firstDifferenceIn(first.channel(kOtherChannel), without.channel(kOtherChannel));
}

}  // namespace

CheckResult checkBadSamples(const CheckContext& context) {
    Findings findings;
    SeededRandom random(context.seed, "bad-samples");
    const std::vector<ProgramChoice> programs = programsToTry(context);
    const std::size_t injectAt = framesIn(kLeadSeconds);
    const std::size_t recoveryLimit = framesIn(kRecoveryLimitSeconds);

    std::size_t slowestRecovery = 0;
    bool otherChannelChecked = false;
    bool coupledSomewhere = false;
    for (const ProgramChoice& program : programs) {
        std::optional<bool> coupled;  // found out once the plug-in is known to have two channels each way
        for (const BadSamples& bad : badSampleKinds()) {
            const std::string where = bad.name + std::string(" on channel 1, ") + program.label;
            context.step(where);
            const InstanceSetup setup{kReferenceRate, kAnnouncedBlockSize, program.index};
            auto clean = startInstance(context, setup);
            if (clean->audioInputs() < 1 || clean->audioOutputs() < 1) {
                findings.warn("no input or no output to send bad samples through");
                return findings.result("nothing tried");
            }
            AudioBuffer input = inputBufferFor(*clean, injectAt + framesIn(kFollowSeconds));
            fillTestSignal(input, random);
            const AudioBuffer expected = render(*clean, input, {kBlockLength});
            clean.reset();
            // Output already unusable on clean input hides every recovery measured
            // below; it is the fault to report, whatever else the plug-in does.
            if (const auto unusable = firstUnusable(expected)) {
                const float value = expected.channel(unusable->channel)[unusable->frame];
                findings.fail("with a finite test signal, " + program.label + ", the output is " +
                              (std::isfinite(value) ? shortNumber(value) + ", beyond " + absurdLevelText() + ","
                                                    : std::string(std::isnan(value) ? "NaN" : "infinite")) +
                              " at " + describePosition(*unusable));
                return findings.result("the output of a finite test signal is not usable audio");
            }

            for (std::size_t i = 0; i < bad.values.size(); ++i)
                input.channel(kPoisonedChannel)[injectAt + i] = bad.values[i];
            const std::size_t lastBadInput = injectAt + bad.values.size() - 1;
            const AudioBuffer output = render(*startInstance(context, setup), input, {kBlockLength});

            const auto& poisoned = output.channel(kPoisonedChannel);
            const std::ptrdiff_t lastBad = lastNonFinite(poisoned, injectAt);
            if (lastBad == static_cast<std::ptrdiff_t>(poisoned.size()) - 1) {
                findings.fail("after " + where + " the output stays non-finite through " + shortNumber(kFollowSeconds) +
                              " s of finite input");
            } else if (lastBad > static_cast<std::ptrdiff_t>(lastBadInput)) {
                const auto recovery = static_cast<std::size_t>(lastBad - static_cast<std::ptrdiff_t>(lastBadInput));
                slowestRecovery = std::max(slowestRecovery, recovery);
                if (recovery > recoveryLimit) {
                    findings.fail("after " + where + " the output takes " + durationText(recovery) +
                                  " of finite input to be finite again");
                }
            }

            if (input.channels() > kOtherChannel && output.channels() > kOtherChannel) {
                otherChannelChecked = true;
                if (!coupled) {
                    context.step("whether channel 1 reaches channel 2 by design, " + program.label);
                    AudioBuffer probe(input.channels(), input.frames());
                    fillTestSignal(probe, random);
                    coupled = mixesChannelOneIntoTwo(context, setup, probe);
                    coupledSomewhere = coupledSomewhere || *coupled;
                    if (*coupled) findings.note("channel 1 reaches channel 2 by design, " + program.label);
                }
                const auto& other = output.channel(kOtherChannel);
                if (const auto damage = damageIn(other, injectAt, lastBadInput)) {
                    const std::string reach = where + " reaches channel 2 at frame " + std::to_string(damage->firstBad);
                    if (damage->kept) {
                        findings.fail(reach + " and stays non-finite there through " + shortNumber(kFollowSeconds) +
                                      " s of finite input");
                    } else if (damage->recovery > recoveryLimit) {
                        findings.fail(reach + " and takes " + durationText(damage->recovery) +
                                      " of finite input to clear there");
                    } else {
                        // Gone again as soon as the input is: no state kept it. A mixer
                        // whose gain from channel 1 to 2 is 0 still passes 0 x NaN.
                        slowestRecovery = std::max(slowestRecovery, damage->recovery);
                        findings.warn(reach +
                                      (*coupled ? ", which the plug-in mixes channel 1 into by design"
                                                : ", though channel 1's audio does not reach it (a mix with a gain of 0?)") +
                                      "; finite again " +
                                      (damage->recovery == 0 ? std::string("with the input")
                                                             : "after " + durationText(damage->recovery)));
                    }
                } else if (auto change = firstDifferenceIn(expected.channel(kOtherChannel), other);
                           change && !*coupled) {
                    findings.warn(where + " changes the finite output of channel 2 from frame " +
                                  std::to_string(*change));
                }
            }
        }
    }
    return findings.result("NaN, infinity and subnormal numbers on channel 1, " + programsText(programs) +
                           ": output finite again within " + durationText(slowestRecovery) +
                           " of finite input (limit " + shortNumber(kRecoveryLimitSeconds) + " s)" +
                           (!otherChannelChecked ? ""
                            : coupledSomewhere   ? ", channel 2 (fed from channel 1 by design) finite again as well"
                                                 : ", channel 2 unchanged bit for bit"));
}
