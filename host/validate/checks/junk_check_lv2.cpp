// Junk from an LV2 host: extension_data asked for URIs nobody defined (empty,
// very long, random bytes). The answer must be nothing: a plug-in that answers
// hands the host an interface it will call as whatever it asked for.
#include <string>
#include <vector>

#include "host/validate/checks/checks_lv2.h"
#include "host/validate/report/report_text.h"

std::string lv2JunkQueries(Findings& findings, Lv2Plugin& instance, const CheckContext& context,
                           const std::vector<std::string>& junk) {
    int answered = 0;
    std::string example;
    for (const std::string& uri : junk) {
        context.step("extension_data " + quotedText(uri));
        if (instance.instance().extensionData(uri.c_str()) != nullptr && answered++ == 0) example = quotedText(uri);
    }
    if (answered > 0) {
        findings.warn("answers extension_data for " + counted(answered, "junk URI") + ", e.g. " + example);
    }
    return "extension_data for " + counted(static_cast<long>(junk.size()), "junk URI") +
           " (empty, long, random bytes) answered with nothing; no LV2 meaning: unknown opcodes, canDo, null texts";
}
