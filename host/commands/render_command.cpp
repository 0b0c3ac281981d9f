/*
 * Renders one audio file through a plug-in, split between two processes. The parent validates the
 * options, opens the input, picks the output format and creates the output; the child loads the
 * plug-in, applies the settings and writes the audio into the parent's descriptor. The child's
 * findings travel back as the text of a RenderSummary, which the parent parses. The output is then
 * checked, committed and followed by any warnings, in that order, so a failure before the commit
 * does not put a finished file in place.
 */
#include "host/commands/render_command.h"

#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "host/audio_files/atomic_output_file.h"
#include "host/audio_files/output_format.h"
#include "host/audio_files/sound_file.h"
#include "host/commands/isolated_plugin_run.h"
#include "host/commands/plugin_choices.h"
#include "host/commands/render_engine.h"
#include "host/commands/render_summary.h"
#include "host/common/progress_bar.h"
#include "host/common/quoted.h"
#include "host/formats/open_plugin.h"
#include "host/formats/vst2/vst2_locator.h"

namespace {

constexpr int kMaxFileChannels = 2;

/// Program and parameters as asked, each its own step. Without a program, the
/// current one is chosen anyway, so that the render starts from what `info` shows
/// as current and not from whatever state a fresh instance happens to be in.
/// Returns what the program held that had to be mended or left out.
std::vector<std::string> applySettings(Plugin& plugin, const RenderCommandOptions& options, const StepCallback& step) {
    if (!options.program.empty()) {
        step("choosing the program '" + options.program + "'");
        chooseProgram(plugin, options.program);
    } else if (plugin.currentProgram() >= 0) {
        // A negative current program means there is none to choose, and the plug-in keeps the
        // state it has.
        step("choosing its current program");
        plugin.selectProgram(plugin.currentProgram());
    }
    // Read after the program is chosen, since the warnings concern what that program held, and
    // before the parameters are changed.
    std::vector<std::string> warnings = plugin.programWarnings();
    // Applied after the program, which would otherwise overwrite them. They go in the order given,
    // so the last of two settings for the same parameter stands.
    for (const auto& assignment : options.parameters) {
        step("setting '" + assignment + "'");
        chooseParameter(plugin, assignment);
    }
    return warnings;
}

/// The part that runs in the child: everything that calls into the plug-in.
RenderSummary renderWithPlugin(const RenderCommandOptions& options, SoundFileReader& reader, int descriptor,
                               int format, const StepCallback& step) {
    RenderSummary summary;
    step("loading");
    // Opened outside the try block, so a loading error keeps its own message and does not get the
    // channel layout prefix.
    const std::unique_ptr<Plugin> plugin = openPlugin(chosenPlugin(options.plugin, options.ourFormat));
    try {
        checkChannelLayout(reader.channels(), *plugin);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("cannot render " + quoted(options.input) + " through " +
                                 pluginNameForMessages(options.plugin, options.ourFormat) + ": " + error.what());
    }
    step("preparing for the file's sample rate");
    // Rate first: an LV2 plug-in is made again for a new one, which presets must survive.
    plugin->prepare(reader.sampleRate(), options.blockSize);
    summary.programWarnings = applySettings(*plugin, options, step);

    // Writes through the descriptor the parent opened; the path is passed alongside it, but the
    // parent keeps charge of putting the file in place.
    SoundFileWriter writer(descriptor, options.output, format, reader.channels(),
                           static_cast<int>(reader.sampleRate()));
    RenderReport report;
    {
        step("processing audio");
        // Lives in its own block so that the bar is destroyed, and done with the terminal, before
        // the next step begins. The progress callback holds a reference to it and must not outlive
        // it.
        ProgressBar progress("rendering", options.quiet);
        RenderSettings settings;
        settings.compensateLatency = !options.keepLatency;
        settings.onProgress = [&progress](double fraction) { progress.update(fraction); };
        report = renderThrough(*plugin, reader, writer, settings);
    }
    // Comes before finish, so an input that gave nothing ends in an error instead of a completed
    // empty output.
    reader.checkSomethingRead();
    step("finishing the output");
    writer.finish();
    // The reader's and writer's counts are still gathered below, but the plug-in is destroyed when
    // this function returns, and a crash there is then reported as happening while closing.
    step("closing");

    summary.framesWritten = writer.framesWritten();
    summary.clipped = writer.clippedSamples();
    summary.nonFinite = writer.nonFiniteSamples();
    summary.inputNonFinite = reader.nonFiniteRead();
    summary.nonFiniteZeroed = writer.zeroesNonFinite() ? 1 : 0;
    summary.inputFramesRead = reader.framesRead();
    summary.inputFramesPromised = reader.promisedFrames();
    summary.latency = report.latency;
    // -1 stands for "no late change", which reportWarnings recognises by testing for 0 or more.
    // Zero itself is a valid new delay.
    summary.lateLatency = report.latencyChangedLate ? report.lateLatency : -1;
    return summary;
}

void reportWarnings(const RenderCommandOptions& options, const RenderSummary& summary, int format, int channels,
                    int sampleRate) {
    const std::string output = quoted(options.output);
    for (const std::string& warning : summary.programWarnings) std::cerr << "warning: " << warning << '\n';
    // At most one of the three length warnings appears. A promise of 1000 frames with 600 read
    // takes the first branch; a promise of 0 with 600 read takes the second; a negative promise
    // means the length is unknown and takes the third, because the count read is never below it.
    if (summary.inputFramesRead < summary.inputFramesPromised) {
        std::cerr << "warning: " << quoted(options.input) << " ended after " << summary.inputFramesRead
                  << " frames, but its header promises " << summary.inputFramesPromised
                  << " (is it truncated?); the output is as short\n";
    } else if (summary.inputFramesPromised == 0 && summary.inputFramesRead > 0) {
        std::cerr << "warning: the header of " << quoted(options.input) << " says it holds 0 frames, but "
                  << summary.inputFramesRead
                  << " follow it (is it an unfinished recording?); all of them were read and rendered\n";
    } else if (summary.inputFramesPromised < 0) {
        std::cerr << "warning: " << quoted(options.input) << " does not say how long it is (is its end missing?); "
                  << summary.inputFramesRead << " frames were read and rendered\n";
    }
    if (summary.inputNonFinite > 0) {
        std::cerr << "warning: " << quoted(options.input) << " holds " << summary.inputNonFinite
                  << " non-finite samples (NaN or infinite); they went into the plug-in as they are\n";
    }
    if (summary.nonFinite > 0) {
        std::cerr << "warning: " << summary.nonFinite << " non-finite samples (NaN or infinite) came out of the plug-in"
                  << (summary.nonFiniteZeroed != 0 ? "; written as 0 in " + output
                                                   : "; kept as they are in the float file " + output)
                  << '\n';
    }
    // Float output is suggested in both wordings, but for a lossy format it also means changing to
    // a WAV file.
    if (summary.clipped > 0) {
        std::cerr << "warning: " << summary.clipped << " samples clipped at full scale in " << output
                  << (isLossy(format) ? ", the most its encoder takes (a float WAV keeps them: --float)"
                                      : " (a float output keeps them: --float)")
                  << '\n';
    }
    if (summary.lateLatency >= 0) {
        std::cerr << "warning: the plug-in changed its delay from " << summary.latency << " to "
                  << summary.lateLatency << " frames after the start of " << output
                  << " was written; from there on the output is shifted by the difference\n";
    }
    // An empty layout means there is nothing to note, so the line appears just for output whose
    // layout a reader must be told.
    if (const std::string layout = headerlessLayout(format, channels, sampleRate); !layout.empty()) {
        std::cerr << "note: " << output << " has no header; it holds " << layout << '\n';
    }
}

/// Compares the files themselves, so that another spelling of the same path, a
/// symbolic link or a hard link to the input is caught as well.
bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    // With the error code overload a missing file does not throw. An output that does not exist
    // yet therefore counts as a different file, which is the normal case.
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace

// A given plug-in is shown as a quoted path; an empty name stands for our own build, with the LV2
// one marked as such.
std::string pluginNameForMessages(const std::string& named, PluginFormat ourFormat) {
    if (!named.empty()) {
        return quoted(std::filesystem::path(named));
    }
    return ourFormat == PluginFormat::Lv2 ? "Ombrelux (LV2)" : "Ombrelux";
}

void runRender(const RenderCommandOptions& options) {
    // Checked before any file is opened, so a bad block size costs nothing and leaves nothing to
    // undo.
    if (options.blockSize < kMinBlockSize || options.blockSize > kMaxBlockSize) {
        throw std::runtime_error("block size " + std::to_string(options.blockSize) + " is outside the range " +
                                 std::to_string(kMinBlockSize) + " to " + std::to_string(kMaxBlockSize));
    }
    SoundFileReader reader(options.input);
    if (reader.channels() > kMaxFileChannels) {
        throw std::runtime_error(quoted(options.input) + " has " + std::to_string(reader.channels()) +
                                 " channels; only mono and stereo files can be rendered");
    }
    // Must precede the creation of the output, which could otherwise replace the very file being
    // read.
    if (isSameFile(options.input, options.output)) {
        throw std::runtime_error("refusing to write " + quoted(options.output) + ": it is the input file " +
                                 quoted(options.input));
    }
    const int sampleRate = static_cast<int>(reader.sampleRate());
    // Settled in the parent, so an output name or format that cannot be served is reported before
    // the output is created and the child started.
    const int format = outputFormatFor(options.output, {reader.format(), reader.channels(), sampleRate,
                                                        options.floatOutput});
    // Our VST build is looked for here, so that a missing one is reported before an
    // output is started; our LV2 build is read from its bundle in the child.
    RenderCommandOptions resolved = options;
    if (resolved.plugin.empty() && resolved.ourFormat == PluginFormat::Vst2) {
        resolved.plugin = defaultPluginPath().string();
    }

    // Owned by the parent, so it outlives a child that crashes. Any exception from here on skips
    // the commit.
    AtomicOutputFile output(options.output);
    const std::string pluginName = pluginNameForMessages(resolved.plugin, resolved.ourFormat);
    // The lambda runs in the child, whose changes to memory the parent does not see. That is why
    // the result is sent as text and parsed here, and why the parent's reader serves below just
    // for the channel count.
    const RenderSummary summary = RenderSummary::parse(runPluginIsolated(pluginName, [&](const StepCallback& step) {
        return renderWithPlugin(resolved, reader, output.descriptor(), format, step).text();
    }, options.callTimeLimit));
    // Reads the result back before the commit and compares it with the frame count the child
    // reported, so an unreadable or short file does not take the output's name.
    checkReadableInFull(output.readablePath(), options.output,
                        {format, reader.channels(), sampleRate, summary.framesWritten});
    output.commit();
    // Comes after the commit because these findings do not make the render fail; the file they
    // mention is already in place.
    reportWarnings(options, summary, format, reader.channels(), sampleRate);
}
