/*
 * Runs the plug-in over two signals and turns the results into sound files, a table and a picture.
 * The program names are fetched first, because the file names, the check for existing files and
 * the loop over programs depend on them. Each program is then rendered twice in child processes:
 * the music gives its WAV file and levels, the sine its portrait. Names and audio come back from
 * the child as a string of bytes. The WAV files are noted in a WrittenFiles as they are finished,
 * and are removed if anything throws before the picture is done.
 */
#include "host/demo/demo_command.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "host/audio_files/sound_file.h"
#include "host/commands/isolated_plugin_run.h"
#include "host/commands/render_command.h"
#include "host/commands/render_engine.h"
#include "host/common/progress_bar.h"
#include "host/common/quoted.h"
#include "host/common/text_table.h"
#include "host/demo/demo_picture.h"
#include "host/demo/demo_signal.h"
#include "host/demo/harmonic_levels.h"
#include "host/formats/open_plugin.h"

namespace {

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
constexpr int kFileFormat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;  // no clipping, whatever a program's level
constexpr const char* kInputFileName = "input.wav";
constexpr const char* kPictureFileName = "ombrelux-demo.png";

constexpr double kToneFrequency = 1000.0;
constexpr double kToneAmplitude = 0.5;
// Long enough for the parameter glides to settle before the analysed second begins;
// a whole number of tone cycles fits the analysed second, so the harmonics fall on bins.
constexpr double kToneSettleSeconds = 0.5;
constexpr double kToneAnalysedSeconds = 1.0;
constexpr int kToneCyclesShown = 4;
// The twentieth harmonic of 1000 Hz is 20 kHz, still below half the sample rate, 22050 Hz. Raising
// this or the tone frequency can push the last bars past that limit.
constexpr int kHarmonicsShown = 20;

struct Levels {
    double peakDb;
    double rmsDb;
};

// An amplitude of 1.0 is 0 dB and 0.5 is about -6.0 dB. The logarithm of zero is minus infinity,
// so silence gets the finite kSilenceDb instead.
double toDb(double amplitude) { return amplitude > 0 ? 20.0 * std::log10(amplitude) : kSilenceDb; }

Levels levelsOf(const std::vector<float>& samples) {
    double peak = 0.0;
    double sumOfSquares = 0.0;
    // Runs over the interleaved samples, so both channels go into one peak and one RMS figure. A
    // sine of amplitude 0.5 has an RMS of 0.354 and reads -6.0 and -9.0 dB.
    for (const float s : samples) {
        peak = std::max(peak, static_cast<double>(std::fabs(s)));
        sumOfSquares += static_cast<double>(s) * s;
    }
    const double rms = samples.empty() ? 0.0 : std::sqrt(sumOfSquares / static_cast<double>(samples.size()));
    return {toDb(peak), toDb(rms)};
}

std::string decibels(double db) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", db);
    return text;
}

/// A file name from a program name the plug-in chose: only letters and digits
/// survive, so that no name can reach outside the demo folder.
std::string fileNameFor(int index, int programCount, const std::string& programName) {
    std::string slug;
    // A run of other characters becomes one dash, and none is put at the front: "Warm / Tape"
    // gives "warm-tape". The bytes are taken as unsigned because isalnum is undefined for negative
    // values, and the test against 0x80 keeps out letters that a locale may add beyond ASCII.
    for (const unsigned char c : programName) {
        if (std::isalnum(c) != 0 && c < 0x80) {
            slug += static_cast<char>(std::tolower(c));
        } else if (!slug.empty() && slug.back() != '-') {
            slug += '-';
        }
    }
    while (!slug.empty() && slug.back() == '-') {
        slug.pop_back();
    }
    // Pads to the width of the highest index, so that a listing sorts in program order: with 12
    // programs the highest is 11, and program 3 becomes "03-warm-tape.wav". The number also keeps
    // two programs of the same name from sharing a file.
    const int digits = static_cast<int>(std::to_string(std::max(programCount - 1, 0)).size());
    char number[16];
    std::snprintf(number, sizeof number, "%0*d", digits, index);
    return std::string(number) + "-" + (slug.empty() ? "program" : slug) + ".wav";
}

// Program names come back from the child separated by a character no name holds.
constexpr char kNameSeparator = '\0';

/// The plug-in's program names, asked in a child process as every plug-in call is.
std::vector<std::string> programNames(const std::string& plugin, const std::string& shownName,
                                      std::chrono::milliseconds timeLimit) {
    const std::string text = runPluginIsolated(
        shownName,
        [&plugin](const StepCallback& step) {
            step("loading");
            const std::unique_ptr<Plugin> probe = openPlugin(plugin);
            step("naming its programs");
            std::string names;
            for (int index = 0; index < probe->programCount(); ++index) {
                // The separator ends every name, the last one too, so an unnamed program still
                // yields an entry and positions in the list remain program numbers.
                names += probe->programName(index) + kNameSeparator;
                callReturned();
            }
            step("closing");
            return names;
        },
        timeLimit);
    std::vector<std::string> names;
    // Cuts at each separator: "A", separator, "B", separator gives A and B. An empty text holds no
    // separator and gives an empty list, which runDemo reports as a plug-in without programs.
    for (std::size_t start = 0, end; (end = text.find(kNameSeparator, start)) != std::string::npos; start = end + 1) {
        names.push_back(text.substr(start, end - start));
    }
    return names;
}

/// A fresh instance on `program`, prepared as `render` prepares it, in a child
/// process: a plug-in that crashes or hangs ends the demo with a message, not the host.
std::vector<float> renderProgram(const std::string& plugin, const std::string& shownName, int program,
                                 const std::vector<float>& input, std::chrono::milliseconds timeLimit) {
    const std::string bytes = runPluginIsolated(
        shownName,
        [&](const StepCallback& step) {
            step("loading");
            const std::unique_ptr<Plugin> instance = openPlugin(plugin);
            checkChannelLayout(kChannels, *instance);
            step("preparing for " + std::to_string(kSampleRate) + " Hz");
            instance->prepare(kSampleRate, kDefaultBlockSize);
            step("choosing program " + std::to_string(program));
            // The program is chosen after prepare and before the first sample, so the whole render
            // runs on it. As the instance is new, no sound or setting of the previous program
            // carries over.
            instance->selectProgram(program);
            step("processing audio");
            MemorySource source(input, kChannels, kSampleRate);
            MemorySink sink(kChannels);
            renderThrough(*instance, source, sink, RenderSettings{});
            step("closing");
            const std::vector<float>& samples = sink.samples();
            // The samples travel as their raw bytes, four to a float, which the parent can read
            // back unchanged because both processes run on the same machine.
            return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float));
        },
        timeLimit);
    std::vector<float> samples(bytes.size() / sizeof(float));
    // Copied rather than read through a cast pointer: the string's buffer holds chars, and reading
    // it as floats would break the aliasing rules.
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

std::vector<float> leftChannel(const std::vector<float>& interleaved, std::size_t firstFrame, std::size_t frames) {
    std::vector<float> left;
    // Frame f starts at sample f * kChannels, where the left channel lies. The second condition
    // stops at the end of the data, so a render that is too short gives fewer samples, not a read
    // past the end.
    for (std::size_t frame = firstFrame; frame < firstFrame + frames && frame * kChannels < interleaved.size();
         ++frame) {
        left.push_back(interleaved[frame * kChannels]);
    }
    return left;
}

ProgramPortrait portraitOf(const std::string& name, const std::vector<float>& tone,
                           const std::vector<float>& rendered) {
    // Frames to skip and to analyse: 22050 and 44100. The tone made in runDemo lasts the sum of
    // both times, so changing either constant keeps the two in step.
    const auto settled = static_cast<std::size_t>(kToneSettleSeconds * kSampleRate);
    const auto analysed = static_cast<std::size_t>(kToneAnalysedSeconds * kSampleRate);
    // Four cycles of 1000 Hz take 4 * 44100 / 1000 = 176.4 frames, rounded to 176.
    const auto shown = static_cast<std::size_t>(std::lround(kToneCyclesShown * kSampleRate / kToneFrequency));
    ProgramPortrait portrait;
    portrait.name = name;
    // Both traces are cut from the same frame on, so a shift between them in the picture comes
    // from the program, not from the cutting.
    portrait.before = leftChannel(tone, settled, shown);
    portrait.after = leftChannel(rendered, settled, shown);
    portrait.harmonicLevelsDb =
        harmonicLevels(leftChannel(rendered, settled, analysed), kSampleRate, kToneFrequency, kHarmonicsShown);
    return portrait;
}

/// Every file the demo is about to write, in the order it writes them.
std::vector<std::string> demoFileNames(const std::vector<std::string>& programs) {
    std::vector<std::string> names{kInputFileName};
    // Must be the same count that runDemo passes to fileNameFor: it sets the zero padding, and
    // with another one the check would look for names that are never written.
    const int count = static_cast<int>(programs.size());
    for (int index = 0; index < count; ++index) {
        names.push_back(fileNameFor(index, count, programs[static_cast<std::size_t>(index)]));
    }
    names.push_back(kPictureFileName);
    return names;
}

/// A folder may hold a file of one of our names that the user made or cares
/// about (a recording called input.wav); nothing of theirs is replaced unasked.
void refuseToReplace(const std::filesystem::path& folder, const std::vector<std::string>& names) {
    std::string present;
    for (const auto& name : names) {
        std::error_code error;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // present. The loop goes on after a hit, and the message can list every clash at once.
        if (std::filesystem::exists(std::filesystem::symlink_status(folder / name, error))) {
            present += (present.empty() ? "" : ", ") + name;
        }
    }
    if (!present.empty()) {
        throw std::runtime_error("refusing to replace files in " + quoted(folder) + ": " + present +
                                 " (choose another folder, or give --force to replace them)");
    }
}

/// The files this run has written, removed again unless the demo completes: a
/// failed demo leaves no part of itself for a later one to refuse to replace.
class WrittenFiles {
public:
    WrittenFiles() = default;
    ~WrittenFiles() {
        // Also runs while an exception unwinds runDemo, so removal reports through an error code:
        // a second exception here would end the process.
        for (const auto& path : paths_) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    }
    WrittenFiles(const WrittenFiles&) = delete;
    WrittenFiles& operator=(const WrittenFiles&) = delete;

    void add(const std::filesystem::path& path) { paths_.push_back(path); }
    // Forgetting the paths is what saves the files, since the destructor then has nothing to
    // remove.
    void keep() { paths_.clear(); }

private:
    std::vector<std::filesystem::path> paths_;
};

}  // namespace

void runDemo(const DemoCommandOptions& options) {
    std::error_code error;
    // The return value is false for a folder that already exists, which is no failure, so the
    // error code and is_directory decide instead.
    std::filesystem::create_directories(options.folder, error);
    if (error || !std::filesystem::is_directory(options.folder)) {
        throw std::runtime_error("cannot use " + quoted(options.folder) +
                                 " as the demo folder: " + (error ? error.message() : "it is not a directory"));
    }
    const std::string plugin = chosenPlugin(options.plugin, options.ourFormat);
    const std::string shownName = pluginNameForMessages(plugin, options.ourFormat);
    const std::vector<std::string> programs = programNames(plugin, shownName, options.callTimeLimit);
    if (programs.empty()) {
        throw std::runtime_error(shownName + " has no programs to demonstrate");
    }
    // Comes before the first write, so a refusal leaves the folder's files as they were.
    if (!options.force) {
        refuseToReplace(options.folder, demoFileNames(programs));
    }

    const std::vector<float> music = demoMusic(kSampleRate);
    const std::vector<float> tone =
        sineTone(kToneFrequency, kToneAmplitude, kToneSettleSeconds + kToneAnalysedSeconds, kSampleRate, kChannels);
    WrittenFiles written;
    writeSoundFile(options.folder / kInputFileName, music, kChannels, kSampleRate, kFileFormat);
    // Added after the write has returned: if the write throws, its path is not on the list, and a
    // file that was there is not deleted on its account.
    written.add(options.folder / kInputFileName);

    // Rows must give five cells in this order, or addRow throws std::logic_error.
    TextTable table({{"#", TextTable::Align::Right},
                     {"Program"},
                     {"Peak dBFS", TextTable::Align::Right},
                     {"RMS dBFS", TextTable::Align::Right},
                     {"File"}});
    const Levels inputLevels = levelsOf(music);
    table.addRow({"", "(input)", decibels(inputLevels.peakDb), decibels(inputLevels.rmsDb), kInputFileName});
    std::vector<ProgramPortrait> portraits;
    {
        // The bar lives in its own block so that its closing newline is out before the table is
        // printed.
        ProgressBar progress("rendering the demo", options.quiet);
        const int count = static_cast<int>(programs.size());
        for (int index = 0; index < count; ++index) {
            const std::vector<float> rendered = renderProgram(plugin, shownName, index, music, options.callTimeLimit);
            const std::string fileName = fileNameFor(index, count, programs[index]);
            writeSoundFile(options.folder / fileName, rendered, kChannels, kSampleRate, kFileFormat);
            written.add(options.folder / fileName);
            const Levels levels = levelsOf(rendered);
            table.addRow({std::to_string(index), programs[index], decibels(levels.peakDb), decibels(levels.rmsDb),
                          fileName});
            // The second render of this program, on the sine. Its audio is kept just as a portrait
            // and is not written to a file.
            portraits.push_back(portraitOf(programs[index], tone,
                                           renderProgram(plugin, shownName, index, tone, options.callTimeLimit)));
            // Counts finished programs, so the last one brings the bar to 100%. The cast avoids an
            // integer division that would give 0 until then: the first of 8 gives 0.125, shown as
            // 12%.
            progress.update(static_cast<double>(index + 1) / count);
        }
    }
    // The picture needs no entry in written: drawDemoPicture commits it as its last step, and keep
    // follows at once. If drawing fails, the WAV files go.
    drawDemoPicture(options.folder / kPictureFileName, portraits, kToneFrequency);
    written.keep();

    // Printed once the files are settled, so an error from here on no longer removes them.
    table.print(std::cout);
    std::cout << "\nThe files are in " << std::filesystem::weakly_canonical(options.folder).string() << ": " << kInputFileName
              << " (the test signal), one WAV file per program, and " << kPictureFileName
              << " (each program's effect on a " << kToneFrequency << " Hz sine).\n";
}
