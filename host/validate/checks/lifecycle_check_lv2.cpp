// What LV2 hosts do around activation that VST 2.4 hosts do not: activate again
// after audio ran (LV2 asks that this clears what earlier audio left) and free an
// instance never activated. LV2 forbids running an instance that is not active.
#include <string>

#include "host/validate/checks/checks_lv2.h"
#include "host/validate/rig/output_comparison.h"

std::string lv2Reactivation(Findings& findings, const CheckContext& context, const AudioBuffer& signal,
                            SeededRandom& random) {
    const std::vector<int> oneBlock = {static_cast<int>(signal.frames())};
    context.step("freeing an instance never activated");
    openInstance(context).reset();

    AudioBuffer other = signal;
    fillTestSignal(other, random);
    context.step("reference on a fresh instance");
    const AudioBuffer expected = render(*startInstance(context), signal, oneBlock);
    context.step("second reference on a fresh instance");
    const bool reproducible = judgeReproducible(findings, expected, render(*startInstance(context), signal, oneBlock),
                                                "what activating again leaves is");
    context.step("activate, run, deactivate, activate again");
    auto instance = startInstance(context);
    render(*instance, other, oneBlock);
    instance->deactivate();
    instance->activate();
    context.step("running after activating again");
    const AudioBuffer again = render(*instance, signal, oneBlock);
    const OutputDifference difference = compareOutputs(expected, again);
    if (reproducible && !difference.withinTolerance()) {
        findings.warn("after deactivate and activate the output still depends on earlier audio, " +
                      describeDifference(expected, again, difference.whereLargest));
    }
    context.step("deactivating and freeing");
    instance->deactivate();
    instance.reset();
    return "an instance freed without activating, activate again clears what earlier audio left";
}
