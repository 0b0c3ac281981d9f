/*
 * Joins the values into one line, looking each name up in the plug-in by its index; 15 values with
 * `most` at 12 give twelve entries and then " and 3 more".
 */
#include "host/validate/rig/parameter_values.h"

#include "host/validate/report/report_text.h"

std::string parameterValuesText(const Plugin& plugin, const std::vector<ParameterValue>& values, std::size_t most) {
    const bool lv2 = plugin.description().format == PluginFormat::Lv2;
    std::string text;
    for (std::size_t i = 0; i < values.size() && i < most; ++i) {
        const ParameterInfo info = plugin.parameterInfo(values[i].index);
        text += (text.empty() ? "" : ", ") + (lv2 ? info.symbol : quotedText(info.name)) + " = " +
                shortNumber(values[i].value);
    }
    if (values.size() > most) text += " and " + std::to_string(values.size() - most) + " more";
    return text;
}
