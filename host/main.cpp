// The `ombrelux` command: runs audio files through a VST 2.4 plug-in (ours unless
// told otherwise), shows what a plug-in says about itself, and plays a demo.
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <string>

#include "host/demo_command.h"
#include "host/info_command.h"
#include "host/render_command.h"
#include "host/validate/validate_command.h"

namespace {

constexpr int kFailure = 1;
constexpr const char* kPluginHelp = "VST 2.4 plug-in binary to load instead of Ombrelux";

void addRender(CLI::App& app, RenderCommandOptions& options) {
    CLI::App* render = app.add_subcommand("render", "Render an audio file through the plug-in into another");
    render->footer(
        "The output's format follows its extension (.wav, .flac, .aiff, .ogg, ...). A mono file\n"
        "feeds both plug-in inputs and is written back as mono, the mean of the two outputs.\n"
        "By default the plug-in's delay is compensated: the output lines up with the input\n"
        "and has its length.");
    render->add_option("IN", options.input, "Audio file to read")->required();
    render->add_option("OUT", options.output, "Audio file to write (replaced if it exists)")->required();
    render->add_option("-p,--program", options.program, "Program to start from: index (from 0) or name");
    render->add_option("-s,--set", options.parameters,
                       "Set a parameter after the program: NAME=VALUE, VALUE from 0 to 1 or a text the "
                       "parameter shows (e.g. Type=Tube); repeatable")
        // One value per occurrence, so that the positional file names are never taken as settings.
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    render->add_option("-b,--block-size", options.blockSize, "Frames per process call")
        ->default_val(kDefaultBlockSize)
        ->check(CLI::Range(kMinBlockSize, kMaxBlockSize));
    render->add_flag("--keep-latency", options.keepLatency,
                     "Write the raw stream, delayed by the plug-in's latency, instead of aligning it");
    render->add_flag("-f,--float", options.floatOutput, "Write 32-bit float samples (no clipping)");
    render->add_option("--plugin", options.plugin, kPluginHelp);
    render->add_flag("-q,--quiet", options.quiet, "No progress bar");
    render->callback([&options] { runRender(options); });
}

void addInfo(CLI::App& app, std::filesystem::path& plugin) {
    CLI::App* info = app.add_subcommand("info", "Show the plug-in's identity, parameters and programs");
    info->add_option("--plugin", plugin, kPluginHelp);
    info->callback([&plugin] { runInfo(plugin, std::cout); });
}

void addDemo(CLI::App& app, DemoCommandOptions& options) {
    CLI::App* demo = app.add_subcommand(
        "demo", "Render a synthesized test signal through every program and draw what each does");
    demo->add_option("DIR", options.folder, "Folder for the files (created if needed)")
        ->default_val(kDefaultDemoFolder);
    demo->add_option("--plugin", options.plugin, kPluginHelp);
    demo->add_flag("-q,--quiet", options.quiet, "No progress bar");
    demo->callback([&options] { runDemo(options); });
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("Ombrelux command-line host: runs audio through the Ombrelux VST 2.4 plug-in", "ombrelux");
    app.require_subcommand(1);
    RenderCommandOptions renderOptions;
    std::filesystem::path infoPlugin;
    DemoCommandOptions demoOptions;
    addRender(app, renderOptions);
    addInfo(app, infoPlugin);
    addDemo(app, demoOptions);
    addValidateCommand(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    } catch (const std::exception& error) {
        std::cerr << "ombrelux: " << error.what() << '\n';
        return kFailure;
    }
    return 0;
}
