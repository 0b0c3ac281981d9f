// The parts of checks that only LV2 has: what its hosts may do that VST 2.4 hosts
// cannot, and what its plug-ins say about themselves in their descriptions. Each
// returns what it tried, for the check's one-line summary.
#pragma once

#include <string>
#include <vector>

#include "host/validate/rig/audio_rig.h"
#include "host/validate/instance/check_context.h"
#include "host/validate/report/check_result.h"
#include "host/validate/instance/open_instance.h"

/// Activate again after audio ran, which must clear what it left (a warning
/// otherwise), and an instance freed without ever activating; `signal` one block.
std::string lv2Reactivation(Findings& findings, const CheckContext& context, const AudioBuffer& signal,
                            SeededRandom& random);

/// Activate before any port is connected, and optional ports left unconnected; the
/// first must give `expected` for `input` in calls of `blockLength`, where the
/// plug-in's output is `reproducible` at all.
std::string lv2OddCalls(Findings& findings, const CheckContext& context, const AudioBuffer& input,
                        const AudioBuffer& expected, int blockLength, bool reproducible);

/// URI, name, ports (symbols, ranges, defaults, scale points), features, the
/// hard real-time claim and the extensions answered.
std::string lv2Identity(Findings& findings, const CheckContext& context);

/// Extension queries for `junk` as URIs, which must be answered with nothing.
std::string lv2JunkQueries(Findings& findings, Lv2Plugin& instance, const CheckContext& context,
                           const std::vector<std::string>& junk);

/// Every control input swept over its range while running, then set below, above,
/// to infinity and to NaN; the plug-in must leave its input ports alone.
std::string lv2ControlSweep(Findings& findings, const CheckContext& context, SeededRandom& random);

/// Every preset applied, its values read back from the ports after running.
std::string lv2Presets(Findings& findings, const CheckContext& context, SeededRandom& random);
