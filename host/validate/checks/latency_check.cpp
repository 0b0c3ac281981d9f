// Latency: the delay measured through the plug-in equals the initial delay it
// reports, at every host rate. Hosts shift each track by the reported delay to line
// it up with the others; a wrong figure leaves the track early or late. A filter's
// response rises over a few frames and a comb's strongest tap may come late, so a
// reported delay anywhere from the response's start to its strongest lag is right.
#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/formats/plugin_limits.h"
#include "host/validate/rig/audio_rig.h"
#include "host/validate/checks/checks.h"
#include "host/validate/rig/delay_estimate.h"
#include "host/validate/report/report_text.h"

namespace {

constexpr std::array kHostRates = {8000.0f, 22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f, 384000.0f};
// -40 dBFS: quiet enough that most processing is close to linear.
constexpr double kNoiseDeviation = 0.01;
// Long enough for smoothers and start-up fades to settle.
constexpr std::size_t kWarmUpFrames = 8192;
constexpr std::size_t kWindowFrames = 16384;
constexpr int kLeastLagSearched = 256;
constexpr int kMostLagSearched = 16384;
// Below this share the output is not mainly the filtered, delayed input (a
// generator, a reverb with little dry signal): there is no single delay to measure.
constexpr double kLeastLinearShare = 0.5;
// Hosts line tracks up to the frame: one frame off is a small misalignment worth
// knowing about, more is a fault.
constexpr int kToleratedError = 1;

/// What one rate showed: the delay reported, where the response starts and where it
/// is strongest.
struct Found {
    int reported = 0;
    int onset = 0;
    int strongest = 0;
    int earliest = 0;

    auto operator<=>(const Found&) const = default;
};

/// Why no delay could be measured at a rate.
enum class Obstacle { None, Refused, NotFinite, Silent, Unrelated, BeyondSearch };

struct Measurement {
    int reported = 0;
    std::optional<int> reportedBefore;  // before any audio ran, where the format tells it then
    std::optional<DelayEstimate> estimate;
    Obstacle obstacle = Obstacle::None;
    std::string refusal;  // why a host cannot compensate the reported delay
};

Measurement measureAt(const CheckContext& context, float rate, SeededRandom& random) {
    auto instance = startInstance(context, {rate, kAnnouncedBlockSize, std::nullopt});
    Measurement m;
    m.reportedBefore = reportedLatency(*instance);
    AudioBuffer warmUp = inputBufferFor(*instance, kWarmUpFrames);
    fillNoise(warmUp, random, kNoiseDeviation);
    render(*instance, warmUp, {kAnnouncedBlockSize});
    // Some plug-ins settle their delay only once audio runs and tell the host through
    // ioChanged; what they report then is what a host compensates.
    // LV2 plug-ins write their latency port only while they run.
    m.reported = reportedLatency(*instance).value_or(0);
    if (reportedLatency(*instance)) {
        m.refusal = delayFault(instance->statedLatency(), rate);
        if (!m.refusal.empty()) {
            m.obstacle = Obstacle::Refused;
            return m;
        }
    }
    if (m.reported > kMostLagSearched) {
        m.obstacle = Obstacle::BeyondSearch;
        return m;
    }
    const int maxLag = std::clamp(2 * m.reported + 64, kLeastLagSearched, kMostLagSearched);
    AudioBuffer input = inputBufferFor(*instance, kWindowFrames + static_cast<std::size_t>(maxLag));
    fillNoise(input, random, kNoiseDeviation);
    const AudioBuffer output = render(*instance, input, {kAnnouncedBlockSize});
    if (firstUnusable(output)) {
        m.obstacle = Obstacle::NotFinite;
        return m;
    }
    m.estimate = estimateDelay(input.channel(0), output.channel(0), 0, kWindowFrames, maxLag);
    if (!m.estimate) {
        m.obstacle = Obstacle::Silent;
    } else if (m.estimate->linearShare < kLeastLinearShare) {
        m.obstacle = Obstacle::Unrelated;
    }
    return m;
}

std::string obstacleText(Obstacle obstacle, double weakestCorrelation) {
    switch (obstacle) {
        case Obstacle::NotFinite:
            return "the output is not finite or beyond " + absurdLevelText();
        case Obstacle::Silent:
            return "the output is silent";
        case Obstacle::Unrelated:
            return "the output follows the input too little to show a delay (share explained down to " +
                   fixedNumber(weakestCorrelation, 2) + ")";
        case Obstacle::BeyondSearch:
            return "the reported delay is beyond the " + std::to_string(kMostLagSearched) + " frames searched";
        case Obstacle::Refused:
        case Obstacle::None:
            break;
    }
    return "";
}

std::string ratesText(const std::vector<float>& rates) {
    if (rates.size() == kHostRates.size()) return "at every rate";
    std::string text = "at ";
    for (std::size_t i = 0; i < rates.size(); ++i) {
        text.append(i == 0 ? "" : ", ").append(std::to_string(static_cast<long>(rates[i])));
    }
    return text + " Hz";
}

}  // namespace

CheckResult checkLatency(const CheckContext& context) {
    Findings findings;
    SeededRandom random(context.seed, "latency");
    {
        const auto instance = openInstance(context);
        if (instance->audioInputs() < 1 || instance->audioOutputs() < 1) {
            findings.warn("no input or no output to measure a delay through");
            return findings.result("nothing measured");
        }
    }

    // Rates grouped by what was found there, so that one fault is reported once.
    std::map<Found, std::vector<float>> byResult;
    std::map<Found, double> fractional;
    std::map<Obstacle, std::vector<float>> unmeasurable;
    // The limit scales with the rate, so the first refusal speaks for all of them.
    std::string firstRefusal;
    std::vector<float> refusedRates;
    double weakestCorrelation = 1.0;
    for (float rate : kHostRates) {
        context.step("delay at " + std::to_string(static_cast<long>(rate)) + " Hz");
        const Measurement m = measureAt(context, rate, random);
        if (m.reportedBefore && m.reported != *m.reportedBefore) {
            findings.note("at " + std::to_string(static_cast<long>(rate)) + " Hz the reported delay changes from " +
                          std::to_string(*m.reportedBefore) + " to " + std::to_string(m.reported) + " once audio runs");
        }
        if (m.obstacle == Obstacle::Refused) {
            if (firstRefusal.empty()) firstRefusal = m.refusal;
            refusedRates.push_back(rate);
            continue;
        }
        if (m.obstacle != Obstacle::None) {
            unmeasurable[m.obstacle].push_back(rate);
            if (m.estimate) weakestCorrelation = std::min(weakestCorrelation, m.estimate->linearShare);
            continue;
        }
        const Found key{m.reported, m.estimate->onset, m.estimate->frames, m.estimate->earliest};
        byResult[key].push_back(rate);
        fractional[key] = m.estimate->fractionalFrames;
    }

    std::map<int, std::vector<float>> matchingRates;  // by the delay reported
    for (const auto& [key, rates] : byResult) {
        const auto [reported, onset, strongest, earliest] = key;
        const std::string strongestText =
            strongest == onset ? " (" + fixedNumber(fractional[key], 2) + " between frames)"
            : earliest < onset ? " (rising gradually to the strongest at " + fixedNumber(fractional[key], 2) + ")"
                               : " (strongest at " + fixedNumber(fractional[key], 2) + ")";
        const std::string text = "reports " + counted(reported, "frame") + ", measures " + std::to_string(onset) +
                                 strongestText + " " + ratesText(rates);
        findings.note(text);
        // Too few frames reported against the start, too many against the strongest lag.
        const int error = reported < earliest ? reported - earliest : std::max(reported - strongest, 0);
        if (error == 0) {
            auto& sameDelay = matchingRates[reported];
            sameDelay.insert(sameDelay.end(), rates.begin(), rates.end());
        } else if (std::abs(error) <= kToleratedError) {
            findings.warn(text + ": " + counted(std::abs(error), "frame") + " too " + (error > 0 ? "many" : "few"));
        } else {
            findings.fail(text + ": off by " + counted(error, "frame"));
        }
    }
    std::string matching;  // "40 frames at 8000 Hz, 110 frames at 22050 Hz"
    for (auto& [reported, rates] : matchingRates) {
        std::sort(rates.begin(), rates.end());
        matching += (matching.empty() ? "" : ", ") + counted(reported, "frame") + " " + ratesText(rates);
    }
    if (!refusedRates.empty()) {
        findings.fail(firstRefusal + ": no host can compensate it; so " + ratesText(refusedRates));
    }
    for (const auto& [obstacle, rates] : unmeasurable) {
        findings.warn(obstacleText(obstacle, weakestCorrelation) + " " + ratesText(rates) + ": no delay measured");
    }
    const std::string noiseLevel = fixedNumber(20.0 * std::log10(kNoiseDeviation), 0) + " dBFS";
    return findings.result(matching.empty() ? "the delay measured with noise at " + noiseLevel + " at " +
                                                  counted(static_cast<long>(kHostRates.size()), "rate")
                                            : "the delay measured with noise at " + noiseLevel +
                                                  " is the one reported: " + matching);
}
