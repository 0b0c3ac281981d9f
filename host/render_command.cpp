#include "host/render_command.h"

#include <iostream>
#include <stdexcept>
#include <system_error>

#include "host/atomic_output_file.h"
#include "host/output_format.h"
#include "host/plugin_instance.h"
#include "host/plugin_locator.h"
#include "host/plugin_settings.h"
#include "host/progress_bar.h"
#include "host/render_engine.h"
#include "host/sound_file.h"
#include "host/quoted.h"

namespace {

constexpr int kMaxFileChannels = 2;

/// Compares the files themselves, so that another spelling of the same path, a
/// symbolic link or a hard link to the input is caught as well.
bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace

std::filesystem::path chosenPlugin(const std::filesystem::path& named) {
    return named.empty() ? defaultPluginPath() : named;
}

void runRender(const RenderCommandOptions& options) {
    if (options.blockSize < kMinBlockSize || options.blockSize > kMaxBlockSize) {
        throw std::runtime_error("block size " + std::to_string(options.blockSize) + " is outside the range " +
                                 std::to_string(kMinBlockSize) + " to " + std::to_string(kMaxBlockSize));
    }
    SoundFileReader reader(options.input);
    if (reader.channels() > kMaxFileChannels) {
        throw std::runtime_error(quoted(options.input) + " has " + std::to_string(reader.channels()) +
                                 " channels; only mono and stereo files can be rendered");
    }
    if (isSameFile(options.input, options.output)) {
        throw std::runtime_error("refusing to write " + quoted(options.output) + ": it is the input file " +
                                 quoted(options.input));
    }
    const int sampleRate = static_cast<int>(reader.sampleRate());
    const int format = outputFormatFor(options.output, {reader.format(), reader.channels(), sampleRate,
                                                        options.floatOutput});

    PluginInstance instance(chosenPlugin(options.plugin));
    try {
        checkChannelLayout(reader.channels(), instance);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("cannot render " + quoted(options.input) + " through " + quoted(instance.path()) +
                                 ": " + error.what());
    }
    instance.setSampleRate(static_cast<float>(sampleRate));
    instance.setBlockSize(options.blockSize);
    if (!options.program.empty()) {
        selectProgram(instance, options.program);
    }
    for (const auto& assignment : options.parameters) {
        applyParameter(instance, assignment);
    }

    AtomicOutputFile output(options.output);
    SoundFileWriter writer(output.descriptor(), options.output, format, reader.channels(), sampleRate);
    {
        ProgressBar progress("rendering", options.quiet);
        RenderSettings settings;
        settings.compensateLatency = !options.keepLatency;
        settings.onProgress = [&progress](double fraction) { progress.update(fraction); };
        renderThrough(instance, reader, writer, settings);
    }
    writer.finish();
    output.commit();

    if (writer.clippedSamples() > 0) {
        std::cerr << "warning: " << writer.clippedSamples() << " samples clipped at full scale in "
                  << quoted(options.output) << " (a float output keeps them: --float)\n";
    }
}
