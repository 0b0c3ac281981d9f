// What LV2 lets a host do that a plug-in may not expect: `activate` before any
// port is connected (ports are connected afterwards, as some hosts do on their
// first cycle), and ports marked lv2:connectionOptional left connected to nothing.
#include <string>

#include "host/validate/lv2_checked_instance.h"
#include "host/validate/lv2_checks.h"

std::string lv2OddCalls(Findings& findings, const CheckContext& context, const AudioBuffer& input,
                        const AudioBuffer& expected, int blockLength) {
    context.step("activate before connecting any port");
    {
        Lv2CheckedInstance instance(context.lv2, kReferenceRate, kAnnouncedBlockSize, Lv2Connection::NothingYet);
        instance.switchOn();
        instance.connectPortMemory();
        context.step("running after activating before connecting");
        judgeSameOutput(findings, "activating before connecting the ports changes the output", expected,
                        render(instance, input, {blockLength}));
    }

    context.step("optional ports unconnected");
    Lv2CheckedInstance instance(context.lv2, kReferenceRate, kAnnouncedBlockSize);
    const int optional = instance.disconnectOptionalPorts();
    if (optional == 0) return "activate before connecting matches; no optional ports";
    instance.switchOn();
    context.step("running with " + std::to_string(optional) + " optional ports unconnected");
    const AudioBuffer output = render(instance, input, {blockLength});
    if (auto bad = firstNonFinite(output)) {
        findings.fail("non-finite output with the optional ports unconnected, " + describePosition(*bad));
    }
    return "activate before connecting matches; runs with " + std::to_string(optional) +
           " optional ports unconnected";
}
