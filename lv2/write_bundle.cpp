// Writes the Turtle files of the LV2 bundle from the tables the plug-in itself
// uses: ports, parameter names, defaults, scale points and factory programs.
//   ombrelux_lv2_bundle BUNDLE_FOLDER BINARY_FILE_NAME
#include <bit>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

#include "core/effect_core.h"
#include "lv2/port_values.h"
#include "lv2/ports.h"
#include "lv2/turtle_text.h"

namespace {

constexpr const char* kPrefixes =
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";

// The manifest refers to both files by these names and main writes them under the same names, so
// the references hold.
constexpr const char* kPluginFile = "ombrelux.ttl";
constexpr const char* kPresetsFile = "presets.ttl";

// The text goes in unescaped, so it must already be valid between angle brackets. A bare file name
// is a relative reference, resolved against the Turtle file that holds it.
std::string uriRef(const std::string& uri) {
    return "<" + uri + ">";
}

// The manifest and the presets file must call a preset by the same URI, so both get it here. It
// follows from the program's name: renaming a program changes its URI, and two names with the same
// slug would share one.
std::string presetUri(const EffectProgram& program) {
    return kPresetUriPrefix + slugOf(program.name);
}

// Filled on construction, so the exactness check and both preset writers work from the same loaded
// programs.
struct FactoryTable {
    EffectProgram programs[kNumPrograms];
    FactoryTable() { loadFactoryPrograms(programs); }
};

/// The port value each preset stores must set exactly the program's value.
void checkPresetsAreExact(const FactoryTable& factory) {
    for (const EffectProgram& program : factory.programs) {
        for (int32_t index = 0; index < kNumParams; ++index) {
            const float value = programValue(program, index);
            // The round trip a preset makes: out to the port value, then back as the plug-in reads
            // it. For a percent parameter 0.25 goes out as 25 and returns as 0.25.
            const float back = normalisedFromPort(index, portFromNormalised(index, value));
            // Comparing bits is stricter than ==, which would take -0.0 for 0.0.
            if (std::bit_cast<uint32_t>(back) != std::bit_cast<uint32_t>(value))
                throw std::runtime_error(std::string("preset \"") + program.name + "\" cannot store " +
                                         parameterName(index) + " exactly");
        }
    }
}

// Hosts read the manifest first to discover what the bundle holds, so it gives only types, labels
// and the files with the rest. Each preset is listed here too, or hosts would not find it.
std::string manifest(const std::string& binaryName, const FactoryTable& factory) {
    std::ostringstream out;
    out << kPrefixes;
    out << uriRef(kPluginUri) << "\n    a lv2:Plugin ;\n    lv2:binary " << uriRef(binaryName)
        << " ;\n    rdfs:seeAlso " << uriRef(kPluginFile) << " .\n";
    for (const EffectProgram& program : factory.programs) {
        out << "\n" << uriRef(presetUri(program)) << "\n    a pset:Preset ;\n    lv2:appliesTo "
            << uriRef(kPluginUri) << " ;\n    rdfs:label " << turtleString(program.name)
            << " ;\n    rdfs:seeAlso " << uriRef(kPresetsFile) << " .\n";
    }
    return out.str();
}

// Writes the middle of a port's block: each line ends in a semicolon, and the caller adds index,
// symbol and name and closes the bracket.
void writeControlPort(std::ostringstream& out, const PortInfo& port, float defaultValue) {
    const PortRange range = portRange(port.parameter);
    out << "        a lv2:InputPort , lv2:ControlPort ;\n";
    out << "        lv2:default " << turtleFloat(defaultValue) << " ;\n";
    out << "        lv2:minimum " << turtleFloat(range.minimum) << " ;\n";
    out << "        lv2:maximum " << turtleFloat(range.maximum) << " ;\n";
    const ParameterInfo& parameter = kParameters[port.parameter];
    switch (parameter.display) {
        case DisplayLaw::ModeName:
            out << "        lv2:portProperty lv2:integer , lv2:enumeration ;\n";
            break;
        case DisplayLaw::Percent:
            out << "        units:unit units:pc ;\n";
            break;
        case DisplayLaw::Decibels:
            // No unit is written, because this port carries the normalised value and not decibels.
            break;
    }
    // The position of a label in the table is the port value it names. A count of 0 writes no
    // scale points.
    for (int32_t value = 0; value < parameter.labelCount; ++value) {
        out << "        lv2:scalePoint [ rdfs:label " << turtleString(parameter.labels[value])
            << " ; rdf:value " << turtleFloat(static_cast<float>(value)) << " ] ;\n";
    }
    if (parameter.comment) out << "        rdfs:comment " << turtleString(parameter.comment) << " ;\n";
}

std::string pluginDescription() {
    // Defaults are read from a new core, just as the plug-in's instance does for unconnected
    // controls, so the declared default and the one in use agree.
    const EffectCore fresh;
    std::ostringstream out;
    out << kPrefixes;
    out << uriRef(kPluginUri) << "\n    a lv2:Plugin , lv2:DistortionPlugin , doap:Project ;\n";
    out << "    doap:name " << turtleString(kEffectName) << " ;\n";
    out << "    doap:license <http://opensource.org/licenses/isc> ;\n";
    out << "    doap:maintainer [\n        foaf:name " << turtleString(kVendorString) << " ;\n        foaf:mbox "
        << uriRef(std::string("mailto:") + kVendorEmail) << " ;\n        foaf:homepage " << uriRef(kVendorHomepage)
        << "\n    ] ;\n";
    out << "    rdfs:comment \"A stereo distortion effect, 16x oversampled inside, with four shaping modes.\" ;\n";
    out << "    lv2:minorVersion " << kVersionMinor << " ;\n    lv2:microVersion " << kVersionMicro << " ;\n";
    out << "    lv2:optionalFeature lv2:hardRTCapable ;\n";
    for (uint32_t index = 0; index < kPortCount; ++index) {
        const PortInfo& port = kPorts[index];
        // Each port after the first closes the block before it; the last block is closed after the
        // loop.
        out << (index == 0 ? "    lv2:port [\n" : "    ] , [\n");
        switch (port.kind) {
            case PortKind::AudioInput:
                out << "        a lv2:InputPort , lv2:AudioPort ;\n";
                break;
            case PortKind::AudioOutput:
                out << "        a lv2:OutputPort , lv2:AudioPort ;\n";
                break;
            case PortKind::Control:
                writeControlPort(out, port, portFromNormalised(port.parameter, fresh.getParameter(port.parameter)));
                break;
            case PortKind::Latency:
                out << "        a lv2:OutputPort , lv2:ControlPort ;\n";
                out << "        lv2:designation lv2:latency ;\n";
                out << "        lv2:portProperty lv2:reportsLatency , lv2:integer ;\n";
                out << "        units:unit units:frame ;\n";
                // The upper bound is the same constant that the plug-in writes to this port in
                // run.
                out << "        lv2:minimum 0 ;\n        lv2:maximum " << kInitialDelay << " ;\n";
                break;
        }
        // The index is the position in kPorts, which connectPort uses to look the port up again.
        out << "        lv2:index " << index << " ;\n";
        out << "        lv2:symbol " << turtleString(port.symbol) << " ;\n";
        out << "        lv2:name " << turtleString(port.name) << " ;\n";
    }
    out << "    ] .\n";
    return out.str();
}

std::string presets(const FactoryTable& factory) {
    std::ostringstream out;
    out << kPrefixes;
    for (const EffectProgram& program : factory.programs) {
        out << uriRef(presetUri(program)) << "\n    a pset:Preset ;\n    lv2:appliesTo " << uriRef(kPluginUri)
            << " ;\n    rdfs:label " << turtleString(program.name) << " ;\n";
        bool first = true;
        for (const PortInfo& port : kPorts) {
            // A preset stores control ports only; audio and latency ports hold no settings.
            if (port.kind != PortKind::Control) continue;
            // The same conversion that checkPresetsAreExact has tested, so the stored number
            // brings back the program's exact value.
            const float value = portFromNormalised(port.parameter, programValue(program, port.parameter));
            out << (first ? "    lv2:port " : " , ") << "[\n        lv2:symbol " << turtleString(port.symbol)
                << " ;\n        pset:value " << turtleFloat(value) << "\n    ]";
            first = false;
        }
        out << " .\n\n";
    }
    return out.str();
}

// Binary mode keeps the line ends as "\n" on every platform. An existing file is replaced.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes the buffered text, so the test must come after it to notice a failed last
    // write. A file that could not be opened is caught by the same test.
    file.close();
    if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// Exit code 2 means wrong usage, 1 a failed check or write, 0 success, so a build step can stop on
// anything but 0.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BUNDLE_FOLDER BINARY_FILE_NAME\n", argv[0]);
        return 2;
    }
    try {
        // The folder must already exist, as opening a file does not create it.
        const std::string folder = std::string(argv[1]) + "/";
        const FactoryTable factory;
        // Runs before the first write, so a preset that cannot be stored exactly leaves the bundle
        // as it was.
        checkPresetsAreExact(factory);
        // Each text is complete before writeFile opens its file, so an error while building it
        // does not truncate that file. Files written earlier in the run stay.
        writeFile(folder + "manifest.ttl", manifest(argv[2], factory));
        writeFile(folder + kPluginFile, pluginDescription());
        writeFile(folder + kPresetsFile, presets(factory));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
