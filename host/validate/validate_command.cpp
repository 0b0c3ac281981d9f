/*
 * Registers the `validate` subcommand and runs it. Parsing fills a ValidateOptions, and the
 * callback passes it to runValidate, which turns it into RunSettings, opens and describes the
 * plug-in, then runs the selected checks in order and prints each outcome as it comes. Failure
 * leaves by exception: CommandExit when the plug-in could not be tested, std::runtime_error when
 * checks failed.
 */
#include "host/validate/validate_command.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/common/exit_status.h"
#include "host/common/option_checks.h"
#include "host/formats/lv2/lilv_messages.h"
#include "host/formats/open_plugin.h"
#include "host/validate/report/check_runner.h"
#include "host/validate/report/report_printer.h"

namespace {

// The initial values apply wherever the command line leaves an option out; an empty `plugin` means
// that none was named.
struct ValidateOptions {
    std::string plugin;
    std::string format = "vst";
    std::vector<std::string> checks;
    uint64_t seed = 1;
    double timeoutSeconds = kDefaultTimeoutSeconds;
    bool inProcess = false;
    bool verbose = false;
    bool pluginOutput = false;
};

void runValidate(const ValidateOptions& options) {
    showLilvMessages(options.verbose);
    // Done before the plug-in is touched and outside the try block, so an error in the selection
    // is not reported as a plug-in that could not be tested.
    const std::vector<const CheckDefinition*> checks = selectChecks(options.checks);
    RunSettings settings;
    settings.seed = options.seed;
    settings.timeout = timeoutDuration(options.timeoutSeconds);
    settings.isolate = !options.inProcess;
    settings.keepPluginOutput = options.pluginOutput;
    std::string description;
    // The order matters: describing and reloading both work from `settings`, which needs its
    // plug-in first. Only PluginLoadError is translated here; other exceptions pass through
    // unchanged.
    try {
        settings.plugin = chosenPlugin(options.plugin, options.format == "lv2" ? PluginFormat::Lv2 : PluginFormat::Vst2);
        description = describePlugin(settings);
        // Probed once and kept in the settings, so that each check receives the same result.
        settings.reloadFault = probeReload(settings);
    } catch (const PluginLoadError& error) {
        // Nothing was tested: no verdict, and a status of its own for scripts.
        throw CommandExit(error.what(), kExitNotTested);
    }

    // Started after loading and probing, so the time in the summary covers the checks and their
    // printing only.
    const auto start = std::chrono::steady_clock::now();
    ReportPrinter printer(std::cout, options.verbose);
    printer.header(settings.plugin, description);
    std::vector<CheckOutcome> outcomes;
    for (const CheckDefinition* check : checks) {
        // The outcome is stored for the summary and printed at once, so a long run shows its
        // progress.
        outcomes.push_back(runCheck(*check, settings));
        printer.check(outcomes.back());
    }
    printer.summary(outcomes, options.seed,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

    long failed = 0;
    // Only Fail counts: a run that ends with nothing worse than warnings returns normally.
    for (const auto& outcome : outcomes) failed += outcome.result.verdict == Verdict::Fail ? 1 : 0;
    if (failed > 0) {
        throw std::runtime_error("validate: " + std::to_string(failed) + (failed == 1 ? " check" : " checks") +
                                 " failed");
    }
}

}  // namespace

void addValidateCommand(CLI::App& app) {
    // CLI11 keeps pointers to the option values until the callback has run.
    auto options = std::make_shared<ValidateOptions>();
    CLI::App* validate = app.add_subcommand("validate", "Torture-test a VST 2.4 or LV2 plug-in the way hosts break them");
    std::string names;
    // Built from the catalogue, so the help text follows when a check is added, removed or moved.
    for (const CheckDefinition& check : checkCatalogue())
        names += (names.empty() ? "" : ", ") + std::string(check.name);
    validate->footer(
        "Each check runs in a child process of its own: a plug-in that crashes or hangs fails that\n"
        "check and the run goes on. Every check reports PASS, WARN (worth knowing, not a fault that\n"
        "breaks hosts) or FAIL with a reason. A check that has no meaning in the plug-in's format\n"
        "says so in its reason.\n"
        "Exit status: 0 when no check fails, 1 when any check fails, 2 when the plug-in cannot be\n"
        "tested at all (it cannot be found, loaded or made, or needs a feature this host does not\n"
        "offer).\n"
        "Checks, in order: " +
        names + ".");
    validate->add_option("PLUGIN", options->plugin,
                         "VST 2.4 plug-in binary, LV2 bundle folder or LV2 URI (default: Ombrelux)")
        ->check(nonEmpty("give a VST 2.4 binary, an LV2 bundle folder or an LV2 URI, or leave it out for Ombrelux"));
    // runValidate compares the stored text with "lv2" and takes anything else as VST 2.4, so the
    // transform has to deliver exactly that spelling.
    validate->add_option("--format", options->format, "Without PLUGIN: which build of Ombrelux, vst (the default) or lv2")
        ->transform(formatName());
    // Names can be given by repeating the option or separated by commas, and both end up in the
    // same list.
    validate->add_option("-c,--check", options->checks, "Run only these checks, by name or number; repeatable")
        ->delimiter(',');
    validate->add_option("--seed", options->seed, "Seed of the random values, to replay a run")->default_val(1);
    validate->add_option("--timeout", options->timeoutSeconds, "Seconds a check may take before it fails: as hung when one plug-in call has not returned in that time, otherwise as too slow")
        ->default_val(kDefaultTimeoutSeconds)
        ->check(timeoutSeconds());
    validate->add_flag("-v,--verbose", options->verbose,
                       "Show what each check found and how long it took, and what lilv says of LV2 bundles");
    validate->add_flag("--plugin-output", options->pluginOutput,
                       "Let the plug-in (and a sanitizer) print while the checks run");
    // Stored as the opposite of `isolate`: without this flag the checks are isolated.
    validate->add_flag("--in-process", options->inProcess,
                       "Run the checks in this process, for a debugger; a crash ends the run");
    // The lambda copies the shared pointer, which keeps the options alive after this function
    // returns; capturing a reference would leave both the parser and the callback with dangling
    // storage.
    validate->callback([options] { runValidate(*options); });
}
