/*
 * Runs work on a plug-in, in a child process if the settings ask for isolation, and turns each way
 * it can end into an answer. `describePlugin` returns an identity line or throws
 * `PluginLoadError`, `probeReload` tries a second load, and `runCheck` gives one check a new
 * context and reports its verdict. All three go through `runIsolated`, which brings back text, how
 * the work ended and the last step named. A `CheckResult` is therefore packed into lines inside
 * the work and unpacked afterwards.
 */
#include "host/validate/report/check_runner.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <sstream>

#include "host/formats/lv2/lilv_messages.h"
#include "host/formats/lv2/lv2_diagnosis.h"
#include "host/formats/lv2/lv2_instance.h"
#include "host/formats/lv2/lv2_ports.h"
#include "host/formats/lv2/lv2_presets.h"
#include "host/formats/lv2/lv2_world.h"
#include "host/formats/open_plugin.h"
#include "host/formats/plugin_call.h"
#include "host/formats/vst2/vst2_instance.h"
#include "host/formats/vst2/vst2_plugin.h"
#include "host/formats/lv2/lv2_plugin.h"
#include "host/validate/instance/note_phrase.h"
#include "host/validate/instance/pinned_binary.h"
#include "host/validate/rig/text_probe.h"

namespace {

// Indexed by the value of `Verdict`, so the letters must keep the order of that enum. Both
// directions of the conversion use this table.
constexpr char kVerdictLetters[] = {'P', 'W', 'F'};

/// Results cross the pipe as lines: verdict letter, reason, then one detail a line.
std::string oneLine(const std::string& text) {
    // A line break left inside a reason would push its second half into the details when the text
    // is read back.
    std::string line = text;
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return line;
}

// A WARN with reason "a" and details "b" and "c" becomes the four lines W, a, b, c.
std::string serialise(const CheckResult& result) {
    std::string text(1, kVerdictLetters[static_cast<int>(result.verdict)]);
    text.append("\n").append(oneLine(result.reason));
    for (const auto& detail : result.details) text.append("\n").append(oneLine(detail));
    return text;
}

CheckResult deserialise(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    CheckResult result;
    std::getline(lines, line);
    for (int v = 0; v < 3; ++v) {
        if (!line.empty() && line[0] == kVerdictLetters[v]) result.verdict = static_cast<Verdict>(v);
    }
    // The reason takes the second line even when it is empty, so the first detail is not mistaken
    // for it.
    std::getline(lines, result.reason);
    while (std::getline(lines, line)) result.details.push_back(line);
    return result;
}

// Without isolation the work runs in this process, and neither the timeout nor `keepPluginOutput`
// is used.
ChildOutcome runIsolated(const ChildWork& work, const RunSettings& settings) {
    if (!settings.isolate) return runHere(work);
    return runInChild(work, ChildSettings{settings.timeout, settings.keepPluginOutput});
}

// Starts with a space, so that callers can append it directly, and is empty when no step was
// named.
std::string during(const ChildOutcome& outcome) {
    return outcome.lastStep.empty() ? "" : " during: " + outcome.lastStep;
}

// The bytes are read from the highest down: 0x41626364 gives 'Abcd' (0x41626364). One unprintable
// byte makes the whole answer hexadecimal, as with 0x00000001.
std::string uniqueIdText(VstInt32 id) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(id));
    std::string characters;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // `isprint` is defined only for values of an unsigned char (and EOF), so a byte above 127
        // must not reach it as a negative number.
        const auto c = static_cast<unsigned char>((static_cast<uint32_t>(id) >> shift) & 0xff);
        if (!std::isprint(c)) return hex;
        characters += static_cast<char>(c);
    }
    return "'" + characters + "' (" + hex + ")";
}

std::string identityLine(const Vst2Identity& id) {
    return quotedText(id.effectName) + " by " + quotedText(id.vendor) + ", ID " + uniqueIdText(id.uniqueId) + ", " +
           std::to_string(id.numInputs) + " in / " + std::to_string(id.numOutputs) + " out, " +
           counted(id.numParams, "parameter") + ", " + counted(id.numPrograms, "program") + ", delay " +
           std::to_string(id.initialDelay) + ", VST " + std::to_string(id.vstVersion);
}

// Works from the plug-in's description, ports and presets, so no instance has to be made for it.
std::string lv2IdentityLine(const LilvPlugin* plugin) {
    const Lv2PortList list = readLv2Ports(plugin);
    const auto count = [&](Lv2PortKind kind) {
        return std::count_if(list.ports.begin(), list.ports.end(), [kind](const auto& port) { return port.kind == kind; });
    };
    return quotedText(takeText(lilv_plugin_get_name(plugin))) + " by " +
           quotedText(takeText(lilv_plugin_get_author_name(plugin))) + ", <" +
           lilv_node_as_uri(lilv_plugin_get_uri(plugin)) + ">, " + std::to_string(count(Lv2PortKind::AudioInput)) +
           " in / " + std::to_string(count(Lv2PortKind::AudioOutput)) + " out, " +
           counted(count(Lv2PortKind::ControlInput), "control input") + ", " +
           counted(static_cast<long>(readLv2Presets(plugin).size()), "preset") + ", " +
           (list.latencyPort >= 0 ? "a latency port" : "no latency port") + ", LV2";
}

// Runs inside the isolated work, so a crash while loading is caught there too. It calls `step`
// itself because `context.onStep` is set only at the end.
CheckContext openContext(const RunSettings& settings, const StepCallback& step, bool playsNotes = false) {
    CheckContext context;
    // Stays null for other checks, which is how `feedNotes` knows to give no notes.
    if (playsNotes) context.notes = std::make_shared<NoteUse>();
    context.format = formatOfName(settings.plugin);
    step("loading the plug-in's binary");
    if (context.format == PluginFormat::Lv2) {
        context.lv2 = findLv2Plugin(settings.plugin);
        // The context holds this until the check has returned, so instances the check makes and
        // frees one after another do not unload the binary. A null result is no error here.
        context.pinnedBinary = pinLv2Binary(context.lv2);
    } else {
        context.library = std::make_shared<const Vst2Library>(settings.plugin);
    }
    context.seed = settings.seed;
    context.reloadFault = settings.reloadFault;
    context.onStep = step;
    return context;
}

/// Whether an instrument sounded while the check ran: said where it matters.
void sayWhatWasPlayed(CheckResult& result, const NoteUse& notes) {
    // One fed instance is enough for the phrase to be reported, whatever the other flag says.
    if (notes.fed) {
        result.details.push_back(notePhraseText());
    } else if (notes.instrumentWithoutNotes) {
        const std::string text = "an instrument, run without notes: it has no MIDI event input";
        // Only a PASS gets this added to its reason; a WARN or FAIL keeps its finding alone there
        // and has the text in the details.
        if (result.verdict == Verdict::Pass) result.reason += "; " + text;
        result.details.push_back(text);
    }
}

// `probeReload` compares the last step with this text to tell which round failed, so both uses
// must share the constant.
constexpr const char* kReloadStep = "loading it again in the same process, making an instance and processing";

/// One round of what a host does with a plug-in it opens: load, make, switch on,
/// process a block, free; everything unloaded at the end.
void loadAndRun(const RunSettings& settings) {
    // Nothing outside this function holds the plug-in or its library, and the LV2 binary is not
    // pinned as in `openContext`. A pin would keep it loaded between two calls, and the second
    // would not load it again.
    std::unique_ptr<Plugin> plugin;
    if (formatOfName(settings.plugin) == PluginFormat::Lv2) {
        plugin = std::make_unique<Lv2Plugin>(findLv2Plugin(settings.plugin));
    } else {
        plugin = std::make_unique<Vst2Plugin>(std::make_shared<const Vst2Library>(settings.plugin));
    }
    // What an LV2 plug-in is made with, so that preparing does not make it again.
    constexpr int kFrames = 512;
    plugin->prepare(44100.0, kFrames);
    plugin->activate();
    const std::vector<std::vector<float>> inputs(static_cast<std::size_t>(plugin->audioInputs()),
                                                 std::vector<float>(kFrames, 0.0f));
    std::vector<std::vector<float>> outputs(static_cast<std::size_t>(plugin->audioOutputs()),
                                            std::vector<float>(kFrames, 0.0f));
    // The pointers are taken once the channel vectors have their final size, since growing those
    // afterwards could move the samples. A plug-in without inputs or outputs gets an empty list.
    std::vector<const float*> in;
    std::vector<float*> out;
    for (const auto& channel : inputs) in.push_back(channel.data());
    for (auto& channel : outputs) out.push_back(channel.data());
    plugin->process(in.data(), out.data(), kFrames);
    plugin->deactivate();
}

}  // namespace

// Chooses the work by format, runs it isolated and returns its text. The lambdas hold `settings`
// by reference, which is enough because the work ends before this function returns.
std::string describePlugin(const RunSettings& settings) {
    ChildWork describe;
    if (formatOfName(settings.plugin) == PluginFormat::Lv2) {
        // Called outside the isolated work, so an exception from it goes straight to the caller.
        Lv2Instance::requireFeatures(findLv2Plugin(settings.plugin));
        // What keeps every instance from being made is said once, here: the
        // binary, its descriptor and the ports. Making one is left to the checks.
        describe = [&settings](const StepCallback& step) {
            const LilvPlugin* plugin = findLv2Plugin(settings.plugin);
            step("loading its binary");
            std::string fault;
            {
                // The inner block ends the hold on lilv's messages before the fault is thrown.
                const LilvMessagesHeld quiet;
                fault = lv2BinaryFault(plugin);
            }
            if (!fault.empty()) {
                throw PluginLoadError("LV2 plug-in <" + std::string(lilv_node_as_uri(lilv_plugin_get_uri(plugin))) +
                                      "> cannot be made: " + fault);
            }
            step("reading its ports and presets");
            return lv2IdentityLine(plugin);
        };
    } else {
        describe = [&settings](const StepCallback& step) {
            step("loading the library");
            auto library = std::make_shared<const Vst2Library>(settings.plugin);
            step("starting an effect");
            const Vst2Instance instance(library);
            step("asking for its identity");
            const std::string line = identityLine(instance.identity());
            // Every check but the first processes audio; a record without the call
            // would have each of them jump through a null pointer.
            if (instance.effect()->processReplacing == nullptr) {
                throw PluginLoadError("plug-in '" + settings.plugin +
                                      "' cannot be tested: its effect record has no replacing process function");
            }
            return line;
        };
    }
    // The name is added inside the work because an exception comes out of `runIsolated` as text,
    // without its type.
    const ChildWork described = [&](const StepCallback& step) {
        try {
            return describe(step);
        } catch (const PluginThrew& error) {
            throw PluginLoadError("plug-in '" + settings.plugin + "' " + error.what());
        }
    };
    const ChildOutcome outcome = runIsolated(described, settings);
    switch (outcome.end) {
        case ChildOutcome::End::Finished:
            return outcome.text;
        case ChildOutcome::End::Threw:
            // The text already names the plug-in where the work threw its own load errors, so it
            // is passed on unchanged; the other endings need the name and the last step added.
            throw PluginLoadError(outcome.text);
        default:
            throw PluginLoadError("plug-in '" + settings.plugin + "' " + outcome.failure + during(outcome));
    }
}

// Does two full rounds in one process and looks only at how they ended, so the work returns an
// empty text.
std::string probeReload(const RunSettings& settings) {
    const ChildOutcome outcome = runIsolated(
        [&](const StepCallback& step) {
            step("loading it for the first time");
            loadAndRun(settings);
            step(kReloadStep);
            loadAndRun(settings);
            return std::string();
        },
        settings);
    // A failure in the first round has nothing to do with reloading and leaves the answer empty,
    // just like two good rounds.
    if (outcome.lastStep != kReloadStep || outcome.end == ChildOutcome::End::Finished) return "";
    const std::string how = outcome.end == ChildOutcome::End::Threw ? outcome.text : outcome.failure;
    return oneLine(how) + " when loaded again in the same process, after it was unloaded (as when a host closes and reopens a project)";
}

// Makes the context, runs the check and packs its result inside the isolated work. Whatever
// happens there, the caller gets an outcome with a verdict: the check's own, or FAIL if the work
// did not finish.
CheckOutcome runCheck(const CheckDefinition& check, const RunSettings& settings) {
    // The time includes loading the plug-in and, with isolation, starting and ending the child.
    const auto start = std::chrono::steady_clock::now();
    const ChildOutcome outcome = runIsolated(
        [&](const StepCallback& step) {
            watchPluginCalls({callStarted, callReturned});
            std::string lastStep;
            // Keeps its own copy of the step for the handler below, while passing it on for the
            // case where the process dies. The copy is needed because a `string_view` may point to
            // a temporary string.
            const StepCallback remembered = [&](std::string_view what) {
                lastStep = what;
                step(what);
            };
            try {
                const CheckContext context = openContext(settings, remembered, check.playsNotes);
                CheckResult result = check.run(context);
                if (context.notes) sayWhatWasPlayed(result, *context.notes);
                return serialise(result);
            } catch (const PluginThrew& error) {
                // The plug-in's own fault, unlike an error of this host.
                CheckResult threw;
                // Returned as a normal result, so the work counts as finished and the reason gets
                // no "stopped: " in front, unlike other exceptions.
                threw.verdict = Verdict::Fail;
                threw.reason = error.what() + (lastStep.empty() ? "" : " during: " + lastStep);
                return serialise(threw);
            }
        },
        settings);

    CheckOutcome result;
    // Only the address is kept, so the definition must outlive the outcome.
    result.check = &check;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (outcome.end == ChildOutcome::End::Finished) {
        result.result = deserialise(outcome.text);
    } else {
        result.result.verdict = Verdict::Fail;
        std::string how = outcome.end == ChildOutcome::End::Threw ? "stopped: " + outcome.text : outcome.failure;
        // The hint is left out when the output was already being shown.
        if (outcome.end == ChildOutcome::End::Exited && !settings.keepPluginOutput) {
            // A sanitizer or the plug-in itself ended the process, and said why.
            how += " (--plugin-output shows what it printed)";
        }
        // This text did not go through `serialise`, so it is brought onto one line here.
        result.result.reason = oneLine(how + during(outcome));
    }
    return result;
}
