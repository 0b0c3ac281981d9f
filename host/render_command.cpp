/*
 * Renders one audio file through a plug-in into another file. The parent checks the options, opens
 * the input, settles the format and creates the pending output; the plug-in is then loaded,
 * configured and run in a child, so that a crash there does not take the command down. The child's
 * counts come back as text in a `RenderSummary`, which the parent uses to check the finished file
 * before committing it. Warnings come last, once the output is in place.
 */
#include "host/render_command.h"

#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "host/atomic_output_file.h"
#include "host/isolated_plugin_run.h"
#include "host/output_format.h"
#include "host/plugin_instance.h"
#include "host/plugin_limits.h"
#include "host/plugin_locator.h"
#include "host/plugin_settings.h"
#include "host/progress_bar.h"
#include "host/render_engine.h"
#include "host/render_summary.h"
#include "host/sound_file.h"
#include "host/quoted.h"

namespace {

constexpr int kMaxFileChannels = 2;

/// Program and parameters as asked. Without a program, the current one is chosen
/// anyway, so that the render starts from what `info` shows as current and not
/// from whatever state a fresh instance happens to be in.
void applySettings(PluginInstance& instance, const RenderCommandOptions& options) {
    // The program has to come before the parameters: selecting one normally loads its own
    // parameter values, which would overwrite the assignments below.
    if (!options.program.empty()) {
        selectProgram(instance, options.program);
    } else if (instance.numPrograms() > 0) {
        instance.setProgram(instance.currentProgram());
    }
    // Assignments run in the order given, so the later of two for the same parameter wins. A bad
    // one throws and ends the render before any audio is processed.
    for (const auto& assignment : options.parameters) {
        applyParameter(instance, assignment);
    }
}

/// The part that runs in the child: everything that calls into the plug-in.
RenderSummary renderWithPlugin(const std::filesystem::path& plugin, const RenderCommandOptions& options,
                               SoundFileReader& reader, int descriptor, int format, const StepCallback& step) {
    RenderSummary summary;
    // Each step is named before the calls it covers, so a crash in the plug-in's constructor is
    // reported under "loading".
    step("loading");
    PluginInstance instance(plugin);
    checkPluginCounts(instance);
    // The layout check knows only the channel count, so its message is wrapped here with the names
    // of the input and the plug-in.
    try {
        checkChannelLayout(reader.channels(), instance);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("cannot render " + quoted(options.input) + " through " + quoted(instance.path()) +
                                 ": " + error.what());
    }
    step("setting it up");
    // `renderThrough` expects rate, block size, program and parameters to be in place already, so
    // all of them are set before the writer exists and audio flows.
    instance.setSampleRate(static_cast<float>(reader.sampleRate()));
    instance.setBlockSize(options.blockSize);
    applySettings(instance, options);

    SoundFileWriter writer(descriptor, options.output, format, reader.channels(),
                           static_cast<int>(reader.sampleRate()));
    RenderReport report;
    {
        step("processing audio");
        ProgressBar progress("rendering", options.quiet);
        RenderSettings settings;
        settings.compensateLatency = !options.keepLatency;
        settings.onProgress = [&progress](double fraction) { progress.update(fraction); };
        report = renderThrough(instance, reader, writer, settings);
    }
    reader.checkSomethingRead();
    step("finishing the output");
    // Must be called explicitly: the writer's destructor closes the file too, but drops the error.
    writer.finish();
    // Covers the return from this function, where the plug-in instance is destroyed.
    step("closing");

    summary.framesWritten = writer.framesWritten();
    summary.clipped = writer.clippedSamples();
    summary.nonFinite = writer.nonFiniteSamples();
    summary.nonFiniteZeroed = writer.zeroesNonFinite() ? 1 : 0;
    summary.inputFramesRead = reader.framesRead();
    // -1 stands for an input of unknown length; `reportWarnings` tells the two cases apart by the
    // sign.
    summary.inputFramesPromised = reader.lengthKnown() ? reader.frames() : -1;
    summary.latency = report.latency;
    // 0 is a valid delay, so -1 marks a delay that did not change late.
    summary.lateLatency = report.latencyChangedLate ? report.lateLatency : -1;
    return summary;
}

// Writes to standard error only; nothing here makes the render fail. The counts come from the
// summary because the reading and writing took place in the child.
void reportWarnings(const RenderCommandOptions& options, const RenderSummary& summary, int format, int channels,
                    int sampleRate) {
    const std::string output = quoted(options.output);
    // With 1000 frames promised and 800 read, this branch warns. An unknown length is -1, which no
    // frame count is below, so it falls through to the next branch.
    if (summary.inputFramesRead < summary.inputFramesPromised) {
        std::cerr << "warning: " << quoted(options.input) << " ended after " << summary.inputFramesRead
                  << " frames, but its header promises " << summary.inputFramesPromised
                  << " (is it truncated?); the output is as short\n";
    } else if (summary.inputFramesPromised < 0) {
        std::cerr << "warning: " << quoted(options.input) << " does not say how long it is (is its end missing?); "
                  << summary.inputFramesRead << " frames were read and rendered\n";
    }
    if (summary.nonFinite > 0) {
        std::cerr << "warning: " << summary.nonFinite << " non-finite samples (NaN or infinite) came out of the plug-in"
                  << (summary.nonFiniteZeroed != 0 ? "; written as 0 in " + output
                                                   : "; kept as they are in the float file " + output)
                  << '\n';
    }
    // The writer counts clipping for fixed-point formats only, so the advice to use --float does
    // not appear for a file that is already float.
    if (summary.clipped > 0) {
        std::cerr << "warning: " << summary.clipped << " samples clipped at full scale in " << output
                  << " (a float output keeps them: --float)\n";
    }
    if (summary.lateLatency >= 0) {
        std::cerr << "warning: the plug-in changed its delay from " << summary.latency << " to "
                  << summary.lateLatency << " frames after the start of " << output
                  << " was written; from there on the output is shifted by the difference\n";
    }
    if (const std::string layout = headerlessLayout(format, channels, sampleRate); !layout.empty()) {
        std::cerr << "note: " << output << " has no header; it holds " << layout << '\n';
    }
}

/// Compares the files themselves, so that another spelling of the same path, a
/// symbolic link or a hard link to the input is caught as well.
bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    // An error counts as "not the same", so an output that does not exist yet passes.
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace

std::filesystem::path chosenPlugin(const std::filesystem::path& named) {
    return named.empty() ? defaultPluginPath() : named;
}

void runRender(const RenderCommandOptions& options) {
    // Both limits are themselves allowed. Checked first, before any file is opened.
    if (options.blockSize < kMinBlockSize || options.blockSize > kMaxBlockSize) {
        throw std::runtime_error("block size " + std::to_string(options.blockSize) + " is outside the range " +
                                 std::to_string(kMinBlockSize) + " to " + std::to_string(kMaxBlockSize));
    }
    SoundFileReader reader(options.input);
    if (reader.channels() > kMaxFileChannels) {
        throw std::runtime_error(quoted(options.input) + " has " + std::to_string(reader.channels()) +
                                 " channels; only mono and stereo files can be rendered");
    }
    // Has to come before the output is committed, which would replace the input with the render.
    if (isSameFile(options.input, options.output)) {
        throw std::runtime_error("refusing to write " + quoted(options.output) + ": it is the input file " +
                                 quoted(options.input));
    }
    const int sampleRate = static_cast<int>(reader.sampleRate());
    const int format = outputFormatFor(options.output, {reader.format(), reader.channels(), sampleRate,
                                                        options.floatOutput});
    const std::filesystem::path plugin = chosenPlugin(options.plugin);

    AtomicOutputFile output(options.output);
    // The lambda runs in the child and returns the summary as text; `parse` rebuilds it on this
    // side.
    const RenderSummary summary = RenderSummary::parse(runPluginIsolated(plugin, [&](const StepCallback& step) {
        return renderWithPlugin(plugin, options, reader, output.descriptor(), format, step).text();
    }));
    // Reads the pending file back against the frame count the child reported. A mismatch throws
    // before the commit, so nothing appears under the output's name.
    checkReadableInFull(output.readablePath(), options.output,
                        {format, reader.channels(), sampleRate, summary.framesWritten});
    output.commit();
    reportWarnings(options, summary, format, reader.channels(), sampleRate);
}
