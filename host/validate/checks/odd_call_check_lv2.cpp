// What LV2 lets a host do that a plug-in may not expect: `activate` before any
// port is connected (ports are connected afterwards, as some hosts do on their
// first cycle), and ports marked lv2:connectionOptional left connected to nothing.
#include <string>

#include "host/validate/instance/open_instance.h"
#include "host/validate/checks/checks_lv2.h"
#include "host/validate/rig/output_comparison.h"

std::string lv2OddCalls(Findings& findings, const CheckContext& context, const AudioBuffer& input,
                        const AudioBuffer& expected, int blockLength, bool reproducible) {
    const std::string at = " at " + std::to_string(static_cast<long>(kReferenceRate)) + " Hz in " +
                           std::to_string(blockLength) + "-frame blocks";
    context.step("activate before connecting any port");
    {
        const auto instance = openLv2Instance(context, {}, Lv2Connection::PortsLater);
        instance->activate();
        instance->connectPorts();
        context.step("running after activating before connecting");
        const AudioBuffer output = render(*instance, input, {blockLength});
        if (reproducible) {
            judgeSameOutput(findings, "activating before connecting the ports changes the output" + at, expected,
                            output, kReferenceRate);
        }
    }

    context.step("optional ports unconnected");
    const auto instance = openLv2Instance(context);
    const int optional = instance->disconnectOptionalPorts();
    if (optional == 0) return "activate before connecting matches; no optional ports";
    instance->activate();
    context.step("running with " + std::to_string(optional) + " optional ports unconnected");
    const AudioBuffer output = render(*instance, input, {blockLength});
    if (auto bad = firstUnusable(output)) {
        findings.fail("unusable output with the optional ports unconnected" + at + ", " +
                      describeUnusable(output, *bad));
    }
    return "activate before connecting matches; runs with " + std::to_string(optional) +
           " optional ports unconnected";
}
