/*
 * Computes the demo's test signals from formulas and a seeded noise source, so no recording is
 * needed. The music is built by three steps that append to one vector in playing order: a strummed
 * chord, a short silence and a rising sweep. Its samples are interleaved stereo, so each step must
 * add whole frames or left and right would swap for what follows. The sine tone is made on its
 * own, for any number of channels.
 */
#include "host/demo/demo_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr int kChannels = 2;
constexpr double kChordSeconds = 3.0;
constexpr double kGapSeconds = 0.25;
constexpr double kSweepSeconds = 3.0;
constexpr double kSweepFrom = 40.0;
constexpr double kSweepTo = 12000.0;
constexpr double kSweepAmplitude = 0.5;
constexpr double kSweepFadeSeconds = 0.01;
constexpr double kChordPeak = 0.7;

// An open E minor guitar chord, low string first, strummed downwards.
constexpr double kChordFrequencies[] = {82.41, 123.47, 164.81, 196.00, 246.94, 329.63};
constexpr double kStrumStepSeconds = 0.03;
// Loss per round trip of the string's delay line: how long a note rings.
constexpr double kStringDecay = 0.996;
constexpr unsigned kNoiseSeed = 20240601;

/// Karplus-Strong: a burst of noise circulating in a delay line one period long,
/// softened by a two-point average on every pass, sounds like a plucked string.
std::vector<double> pluckedString(double frequency, int frames, int sampleRate, std::mt19937& noise) {
    // The line's length sets the pitch and has to be a whole number of samples: 82.41 Hz at 44100
    // gives 535, which sounds at 82.43 Hz.
    const auto period = static_cast<std::size_t>(std::lround(sampleRate / frequency));
    std::uniform_real_distribution<double> burst(-1.0, 1.0);
    std::vector<double> line(period);
    // Takes the caller's generator by reference, so each string draws fresh noise while the fixed
    // seed makes the chord repeat from run to run.
    std::generate(line.begin(), line.end(), [&] { return burst(noise); });
    std::vector<double> out(static_cast<std::size_t>(frames));
    std::size_t position = 0;
    for (auto& sample : out) {
        const std::size_t next = (position + 1) % period;
        sample = line[position];
        // Replaced after being played, so the softened value is heard one period later: 0.8
        // followed by 0.4 becomes 0.996 * 0.6 = 0.5976. Averaging wears down high frequencies
        // faster, which makes the note duller as it fades.
        line[position] = kStringDecay * 0.5 * (line[position] + line[next]);
        position = next;
    }
    return out;
}

void appendChord(std::vector<float>& music, int sampleRate) {
    const int frames = static_cast<int>(kChordSeconds * sampleRate);
    std::vector<double> left(static_cast<std::size_t>(frames)), right(left.size());
    std::mt19937 noise(kNoiseSeed);
    const int strings = static_cast<int>(std::size(kChordFrequencies));
    for (int string = 0; string < strings; ++string) {
        const auto onset = static_cast<std::size_t>(string * kStrumStepSeconds * sampleRate);
        // A string struck later gets a shorter note, so onset + i stays inside the buffers and all
        // the strings stop together.
        const auto note = pluckedString(kChordFrequencies[string], frames - static_cast<int>(onset), sampleRate, noise);
        // Spread the strings from left to right, as if the listener stood in front of the guitar.
        const double pan = static_cast<double>(string) / (strings - 1);
        // Cosine and sine keep the power even, as their squares add up to 1. The lowest string has
        // pan 0 and is wholly left; the next has 0.2, with gains of 0.951 and 0.309.
        const double leftGain = std::cos(pan * std::numbers::pi / 2);
        const double rightGain = std::sin(pan * std::numbers::pi / 2);
        for (std::size_t i = 0; i < note.size(); ++i) {
            left[onset + i] += note[i] * leftGain;
            right[onset + i] += note[i] * rightGain;
        }
    }
    double peak = 0.0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        // One peak over both channels, so that a single scale keeps the balance between them: a
        // peak of 2.8 gives 0.7 / 2.8 = 0.25.
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    const double scale = peak > 0.0 ? kChordPeak / peak : 0.0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        music.push_back(static_cast<float>(left[i] * scale));
        music.push_back(static_cast<float>(right[i] * scale));
    }
}

void appendSilence(std::vector<float>& music, double seconds, int sampleRate) {
    // Rounded down to whole frames before the channels are multiplied in: 0.25 s at 44100 is 11025
    // frames, or 22050 samples.
    music.insert(music.end(), static_cast<std::size_t>(seconds * sampleRate) * kChannels, 0.0f);
}

/// Exponential sweep: equal time per octave, as the ear hears it.
void appendSweep(std::vector<float>& music, int sampleRate) {
    const int frames = static_cast<int>(kSweepSeconds * sampleRate);
    // Growth of the frequency per second as a natural logarithm: ln(300) / 3 is about 1.901.
    // Halfway through, at 1.5 s, the sweep has reached 40 * sqrt(300), about 693 Hz.
    const double octaveRate = std::log(kSweepTo / kSweepFrom) / kSweepSeconds;
    const int fadeFrames = static_cast<int>(kSweepFadeSeconds * sampleRate);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // The phase is the integral of the rising frequency. Multiplying the current frequency by
        // t instead would make the pitch climb too fast.
        const double phase = 2.0 * std::numbers::pi * kSweepFrom * (std::exp(octaveRate * t) - 1.0) / octaveRate;
        // Ramps over 441 frames at each end at 44100, with the first and last samples at exactly
        // 0, so the sweep neither starts nor stops with a click.
        const double fade = std::min({1.0, static_cast<double>(i) / fadeFrames,
                                      static_cast<double>(frames - 1 - i) / fadeFrames});
        const auto sample = static_cast<float>(kSweepAmplitude * fade * std::sin(phase));
        music.push_back(sample);
        music.push_back(sample);
    }
}

}  // namespace

std::vector<float> demoMusic(int sampleRate) {
    std::vector<float> music;
    // The order is the playing order; 3 + 0.25 + 3 seconds at 44100 make 275625 frames.
    appendChord(music, sampleRate);
    appendSilence(music, kGapSeconds, sampleRate);
    appendSweep(music, sampleRate);
    return music;
}

std::vector<float> sineTone(double frequency, double amplitude, double seconds, int sampleRate, int channels) {
    const auto frames = static_cast<std::size_t>(seconds * sampleRate);
    std::vector<float> tone;
    tone.reserve(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        // The phase is worked out from the index rather than summed up, so rounding errors do not
        // pile up over a long tone.
        const auto sample =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / sampleRate));
        tone.insert(tone.end(), static_cast<std::size_t>(channels), sample);
    }
    return tone;
}
