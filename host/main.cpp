// The `ombrelux` command: runs audio files through a VST 2.4 or LV2 plug-in (ours
// unless told otherwise), shows what a plug-in says about itself, plays a demo and
// puts plug-ins through their paces.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>
#include <iostream>
#include <string>

#include "core/plugin_facts.h"
#include "host/commands/info_command.h"
#include "host/commands/render_command.h"
#include "host/common/exit_status.h"
#include "host/common/option_checks.h"
#include "host/demo/demo_command.h"
#include "host/formats/lv2/lilv_messages.h"
#include "host/validate/validate_command.h"

namespace {

constexpr const char* kPluginHelp =
    "Plug-in to use instead of Ombrelux: a VST 2.4 binary, an LV2 bundle folder or an LV2 URI";
constexpr const char* kPluginExpected =
    "give a VST 2.4 binary, an LV2 bundle folder or an LV2 URI, or leave --plugin out for Ombrelux";
constexpr const char* kFormatHelp = "Without --plugin: which build of Ombrelux, vst (the default) or lv2";

void addFormat(CLI::App& command, PluginFormat& format) {
    const auto choose = [&format](const std::string& name) {
        // Any name but "lv2" selects VST 2.4. Without the option this does not run, and `format`
        // keeps the value its owner gave it.
        format = name == "lv2" ? PluginFormat::Lv2 : PluginFormat::Vst2;
    };
    command.add_option_function<std::string>("--format", choose, kFormatHelp)->transform(formatName());
}

/// The limit per plug-in call; `limit` keeps the default unless the option is given.
void addTimeout(CLI::App& command, std::chrono::milliseconds& limit) {
    // The check looks at the argument before the callback converts it, so a value it refuses does
    // not reach `limit`.
    command
        .add_option_function<double>(
            "--timeout", [&limit](double seconds) { limit = timeoutDuration(seconds); },
            "Seconds one plug-in call may take before the plug-in counts as hung and is stopped (default " +
                std::to_string(static_cast<int>(kDefaultTimeoutSeconds)) + ")")
        ->check(timeoutSeconds());
}

/// lilv's own lines (a bundle it cannot parse, a second copy of a plug-in) are
/// hidden unless asked for: the command says what matters in its own words.
void addVerbose(CLI::App& command) {
    // Option callbacks run before the command's own callback, so lilv's messages are already
    // switched on when a bundle is loaded.
    command.add_flag_function(
        "-v,--verbose", [](std::int64_t) { showLilvMessages(true); }, "Show what lilv says of LV2 bundles");
}

// Declares the command's arguments and binds them to `options`. Nothing is rendered here: the
// values are filled in and the callback runs during app.parse, so `options` must outlive that
// call.
void addRender(CLI::App& app, RenderCommandOptions& options) {
    CLI::App* render = app.add_subcommand("render", "Render an audio file through the plug-in into another");
    render->footer(
        "The output's format follows its extension (.wav, .flac, .aiff, .ogg, ...). A mono file\n"
        "feeds both plug-in inputs and is written back as mono, the mean of the two outputs.\n"
        "By default the plug-in's delay is compensated: the output lines up with the input\n"
        "and has its length.");
    render->add_option("IN", options.input, "Audio file to read")->required();
    render->add_option("OUT", options.output, "Audio file to write (replaced if it exists)")->required();
    render->add_option("-p,--program", options.program,
                       "Program or LV2 preset to start from: index (from 0) or name")
        ->check(nonEmpty("give a program's index (from 0) or its name, as `info` lists them"));
    // In "-s Type=Tube in.wav out.wav" the option takes one value and leaves the two names to IN
    // and OUT. Repeating -s adds to the list instead of replacing the earlier setting.
    render->add_option("-s,--set", options.parameters,
                       "Set a parameter after the program: NAME=VALUE, NAME its name (or LV2 port symbol), "
                       "VALUE a number in its range (0 to 1 for VST 2.4, the port's range for LV2: the Value "
                       "column of `info`) or a text it shows (e.g. Type=Tube); repeatable")
        // One value per occurrence, so that the positional file names are never taken as settings.
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(nameEqualsValue());
    // Both ends of the range are allowed; a size outside it is a parse error, so the command does
    // not start.
    render->add_option("-b,--block-size", options.blockSize, "Frames per process call")
        ->default_val(kDefaultBlockSize)
        ->check(CLI::Range(kMinBlockSize, kMaxBlockSize));
    render->add_flag("--keep-latency", options.keepLatency,
                     "Write the raw stream, delayed by the plug-in's latency, instead of aligning it");
    render->add_flag("-f,--float", options.floatOutput, "Write 32-bit float samples (no clipping)");
    render->add_option("--plugin", options.plugin, kPluginHelp)->check(nonEmpty(kPluginExpected));
    addFormat(*render, options.ourFormat);
    addTimeout(*render, options.callTimeLimit);
    addVerbose(*render);
    render->add_flag("-q,--quiet", options.quiet, "No progress bar");
    // Runs inside app.parse, so whatever runRender throws arrives at the handlers in main.
    render->callback([&options] { runRender(options); });
}

// What the `info` command line sets. The object belongs to main, because the callback reads it
// after addInfo has returned.
struct InfoOptions {
    std::filesystem::path plugin;
    PluginFormat format = PluginFormat::Vst2;
    std::chrono::milliseconds callTimeLimit = kDefaultTimeLimit;
};

void addInfo(CLI::App& app, InfoOptions& options) {
    CLI::App* info = app.add_subcommand("info", "Show the plug-in's identity, parameters and programs");
    info->add_option("--plugin", options.plugin, kPluginHelp)->check(nonEmpty(kPluginExpected));
    addFormat(*info, options.format);
    addTimeout(*info, options.callTimeLimit);
    addVerbose(*info);
    info->callback([&options] {
        // The chosen format is handed on as a yes or no to LV2. The report goes to standard
        // output, while main writes its errors to standard error.
        runInfo(options.plugin, std::cout, options.format == PluginFormat::Lv2, options.callTimeLimit);
    });
}

void addDemo(CLI::App& app, DemoCommandOptions& options) {
    CLI::App* demo = app.add_subcommand(
        "demo", "Render a synthesized test signal through every program and draw what each does");
    // Not marked as required: without DIR the files go to the default folder.
    demo->add_option("DIR", options.folder, "Folder for the files (created if needed)")
        ->default_val(kDefaultDemoFolder);
    demo->add_option("--plugin", options.plugin, kPluginHelp)->check(nonEmpty(kPluginExpected));
    addFormat(*demo, options.ourFormat);
    demo->add_flag("--force", options.force,
                   "Replace files of the demo's names (input.wav, 0-....wav, ombrelux-demo.png) already in DIR");
    addTimeout(*demo, options.callTimeLimit);
    demo->add_flag("-q,--quiet", options.quiet, "No progress bar");
    demo->callback([&options] { runDemo(options); });
}

std::vector<std::string> commandNames(const CLI::App& app) {
    std::vector<std::string> names;
    // The filter that accepts everything is needed: called without one, get_subcommands returns
    // the commands already parsed, and before app.parse there are none.
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        names.push_back(command->get_name());
    }
    return names;
}

/// CLI11 answers a mistyped command with "A subcommand is required"; this names it.
void checkCommandName(const CLI::App& app, int argc, char** argv) {
    // With no argument, or with an option such as --version in first place, there is no command
    // name to judge, and CLI11 gives the answer.
    if (argc < 2 || argv[1][0] == '-') {
        return;
    }
    const std::vector<std::string> names = commandNames(app);
    // The match is exact, so "Render" or "rend" is reported as unknown together with the list of
    // commands.
    if (std::find(names.begin(), names.end(), argv[1]) != names.end()) {
        return;
    }
    std::string list;
    for (const auto& name : names) {
        list += (list.empty() ? "" : ", ") + name;
    }
    throw std::runtime_error("unknown command '" + std::string(argv[1]) + "'; the commands are " + list +
                             " (see ombrelux --help)");
}

/// The first argument of the command that looks like an option and is none, if
/// any. CLI11 puts such an argument aside and then complains about whatever it
/// left missing ("OUT is required") instead.
std::optional<std::string> unknownOption(const CLI::App& app, int argc, char** argv) {
    // Finds the culprit by walking the raw arguments again after CLI11 has failed. It skips what
    // cannot be an option, reduces the rest to a bare option name and looks that up in the command
    // named by argv[1]. An empty result means the failure has another cause, and CLI11's own
    // message is used.
    if (argc < 2) {
        return std::nullopt;
    }
    const CLI::App* command = nullptr;
    for (const CLI::App* candidate : app.get_subcommands([](const CLI::App*) { return true; })) {
        if (candidate->get_name() == argv[1]) command = candidate;
    }
    // Without a known command in first place there is no set of options to compare with.
    if (command == nullptr) {
        return std::nullopt;
    }
    // Starts at 2, after the program's name and the command's.
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        // By convention, whatever follows "--" is positional, even if it starts with a dash.
        if (argument == "--") break;
        // A lone "-" and negative numbers such as "-3" are taken as values, not options. The cast
        // is needed because isdigit is undefined for negative char values.
        if (argument.size() < 2 || argument[0] != '-' || std::isdigit(static_cast<unsigned char>(argument[1]))) {
            continue;
        }
        const bool isLong = argument[1] == '-';
        // Removes an attached value before the lookup: "--plugin=x.so" becomes "--plugin" and
        // "-b256" becomes "-b". A long option without "=" stays whole, since find then returns
        // npos.
        const std::string name = isLong ? argument.substr(0, argument.find('=')) : argument.substr(0, 2);
        if (name != "-h" && name != "--help" && command->get_option_no_throw(name) == nullptr) {
            // Returns the argument as typed, value included, so that the user recognizes it in the
            // message.
            return argument;
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("Ombrelux command-line host: runs audio through the Ombrelux plug-in (VST 2.4 or LV2) or another",
                 "ombrelux");
    // Exactly one command per run; none or two is a parse error.
    app.require_subcommand(1);
    app.set_version_flag("--version", "ombrelux " + std::to_string(kVersionMajor) + "." +
                                          std::to_string(kVersionMinor) + "." + std::to_string(kVersionMicro));
    // The callbacks registered below hold references to these three objects, so they live here,
    // outside the try block, until parsing and the command are done.
    RenderCommandOptions renderOptions;
    InfoOptions infoOptions;
    DemoCommandOptions demoOptions;
    addRender(app, renderOptions);
    addInfo(app, infoOptions);
    addDemo(app, demoOptions);
    // All commands must be registered before checkCommandName, which takes the known names from
    // `app`.
    addValidateCommand(app);

    try {
        // Goes before parse, which would otherwise fail first with CLI11's less helpful message.
        checkCommandName(app, argc, argv);
        // Parses and also runs the chosen command through its callback, so the handlers below
        // cover both bad arguments and failures of the command itself.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 also reports --help and --version by throwing, with exit code 0. Those skip the
        // search for an unknown option and go to app.exit, which prints the text and returns 0.
        if (error.get_exit_code() != 0) {
            if (const auto unknown = unknownOption(app, argc, argv)) {
                std::cerr << "ombrelux: unknown option '" << *unknown << "'";
                // The hint is for single-dash arguments, which may be meant as file names:
                // "-take.wav" can be given as "./-take.wav".
                if (unknown->compare(0, 2, "--") != 0) {
                    std::cerr << " (a file whose name starts with '-' is given as ./" << *unknown << ")";
                }
                std::cerr << '\n';
                return kExitFailure;
            }
        }
        return app.exit(error);
    } catch (const CommandExit& error) {
        // Caught ahead of the general handler, so that the status the command chose is returned
        // and not kExitFailure.
        std::cerr << "ombrelux: " << error.what() << '\n';
        return error.status();
    } catch (const std::exception& error) {
        // Everything else, such as an unknown command or a plug-in that was not found, ends as one
        // line on standard error and the general failure status.
        std::cerr << "ombrelux: " << error.what() << '\n';
        return kExitFailure;
    }
    return 0;
}
