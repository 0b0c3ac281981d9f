// The checks, one per way in which plug-ins are known to fail in hosts. Each runs
// in a process of its own with the plug-in freshly loaded, and may crash it.
#pragma once

#include "host/validate/instance/check_context.h"
#include "host/validate/report/check_result.h"

CheckResult checkIdentity(const CheckContext& context);
CheckResult checkLifecycle(const CheckContext& context);
CheckResult checkRatesAndBlocks(const CheckContext& context);
CheckResult checkOddCalls(const CheckContext& context);
CheckResult checkLatency(const CheckContext& context);
CheckResult checkSilence(const CheckContext& context);
CheckResult checkBadSamples(const CheckContext& context);
CheckResult checkParameters(const CheckContext& context);
CheckResult checkPrograms(const CheckContext& context);
CheckResult checkJunk(const CheckContext& context);
CheckResult checkThreads(const CheckContext& context);
CheckResult checkRealTime(const CheckContext& context);
