// The built bundle as an LV2 host reads it: the plug-in found by its URI, its
// ports, presets and latency, all matching what the VST plug-in shows.
#include <lv2/core/lv2.h>
#include <lv2/port-props/port-props.h>
#include <lv2/units/units.h>

#include <cmath>
#include <map>

#include "core/plugin_facts.h"
#include "host/formats/lv2/lv2_presets.h"
#include "host/formats/lv2/lv2_world.h"
#include "lv2_render_rig.h"

namespace {

// Checks the plug-in's published data through lilv, the library LV2 hosts use to read bundles, and
// compares it with literals, vendor constants or a live VST effect. The fixture finds the plug-in
// once per test and owns the URI nodes used in queries, while tests free the node collections and
// ranges they ask for. stringOf takes over the node it is given and frees it, so it may only
// receive nodes the caller owns. The latency and preset tests go further and make an instance,
// then read its control ports back.
std::string stringOf(LilvNode* node) {
    std::string text = node ? lilv_node_as_string(node) : "";
    lilv_node_free(node);
    return text;
}

struct Lv2Bundle : ::testing::Test {
    const LilvPlugin* plugin = ourLv2Plugin();

    // A fatal failure in SetUp keeps the test body from running, so the bodies use plugin without
    // checking it again.
    void SetUp() override { ASSERT_NE(plugin, nullptr) << "urn:quillvane:ombrelux not in " OMBRELUX_LV2_BUNDLE; }

    // The fixture keeps ownership of the returned node, which lets calls be nested inside lilv
    // queries. Callers must not free it or pass it to stringOf.
    LilvNode* uri(const char* text) {
        nodes.push_back(lilv_new_uri(Lv2World::get().world(), text));
        return nodes.back();
    }
    const LilvPort* port(uint32_t index) { return lilv_plugin_get_port_by_index(plugin, index); }
    // Runs even when an ASSERT has left the test body early, so the nodes made by uri are released
    // on that path too.
    void TearDown() override {
        for (LilvNode* node : nodes) lilv_node_free(node);
    }
    std::vector<LilvNode*> nodes;
};

TEST_F(Lv2Bundle, DescribesTheEffect) {
    EXPECT_EQ(stringOf(lilv_plugin_get_name(plugin)), "Ombrelux");
    EXPECT_EQ(stringOf(lilv_plugin_get_author_name(plugin)), "Quillvane");
    LilvNodes* types = lilv_plugin_get_value(plugin, uri(LILV_NS_RDF "type"));
    EXPECT_TRUE(lilv_nodes_contains(types, uri(LV2_CORE__DistortionPlugin)));
    lilv_nodes_free(types);

    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    // With no required feature, a host that offers none at all can still instantiate the plug-in.
    EXPECT_EQ(lilv_nodes_size(required), 0u);
    lilv_nodes_free(required);
    EXPECT_TRUE(lilv_plugin_has_feature(plugin, uri(LV2_CORE__hardRTCapable)));
    // Declaring inPlaceBroken would forbid hosts to connect an input and an output to the same
    // buffer.
    EXPECT_FALSE(lilv_plugin_has_feature(plugin, uri(LV2_CORE__inPlaceBroken)));
}

// What lv2lint asks of a published plug-in: its licence and how to reach its maintainer.
TEST_F(Lv2Bundle, NamesItsLicenceAndMaintainer) {
    LilvNodes* licences = lilv_plugin_get_value(plugin, uri("http://usefulinc.com/ns/doap#license"));
    ASSERT_EQ(lilv_nodes_size(licences), 1u);
    EXPECT_STREQ(lilv_node_as_uri(lilv_nodes_get_first(licences)), "http://opensource.org/licenses/isc");
    lilv_nodes_free(licences);

    EXPECT_EQ(stringOf(lilv_plugin_get_author_name(plugin)), kVendorString);
    // The address is stored as a URI, so the text that comes back includes the mailto: scheme.
    EXPECT_EQ(stringOf(lilv_plugin_get_author_email(plugin)), std::string("mailto:") + kVendorEmail);
    EXPECT_EQ(stringOf(lilv_plugin_get_author_homepage(plugin)), kVendorHomepage);
}

// Sessions store symbols and indices: this table may only ever grow at its end.
TEST_F(Lv2Bundle, PortsKeepTheirReleasedOrderAndSymbols) {
    struct Expected {
        const char* symbol;
        const char* kind;
        bool input;
    };
    // A row's position is the port index it stands for: "gain" is the sixth row and so must be
    // port 5.
    const Expected expected[] = {
        {"in_left", LV2_CORE__AudioPort, true},     {"in_right", LV2_CORE__AudioPort, true},
        {"out_left", LV2_CORE__AudioPort, false},   {"out_right", LV2_CORE__AudioPort, false},
        {"type", LV2_CORE__ControlPort, true},      {"gain", LV2_CORE__ControlPort, true},
        {"edge", LV2_CORE__ControlPort, true},      {"bias", LV2_CORE__ControlPort, true},
        {"master", LV2_CORE__ControlPort, true},    {"latency", LV2_CORE__ControlPort, false},
    };
    // Has to stop the test on a mismatch, since lilv returns null for an index past the last port
    // and the loop would pass that on.
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), std::size(expected));
    for (uint32_t index = 0; index < std::size(expected); ++index) {
        SCOPED_TRACE(expected[index].symbol);
        // The symbol node belongs to the port, so it is read directly; stringOf would free it.
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, port(index))), expected[index].symbol);
        EXPECT_TRUE(lilv_port_is_a(plugin, port(index), uri(expected[index].kind)));
        EXPECT_TRUE(lilv_port_is_a(plugin, port(index), uri(expected[index].input ? LV2_CORE__InputPort
                                                                                  : LV2_CORE__OutputPort)));
    }
}

// The controls' defaults are what a freshly made VST effect reports, in the
// ports' units; the ranges are the ones the README documents.
TEST_F(Lv2Bundle, ControlsShowTheVstParametersInTheirUnits) {
    VstReference vst;
    struct Expected {
        const char* symbol;
        const char* name;
        // Type holds four modes at normalised steps of a quarter, so its scale is 4 although its
        // maximum is 3: mode 3 is 0.75 * 4.
        float minimum, maximum, scale;  // port value = VST value * scale
        const char* unit;
    };
    // Rows follow the VST parameter numbers, because the loop uses the row number to query the
    // effect and the symbol to find the port.
    const Expected expected[] = {
        {"type", "Type", 0, 3, 4, nullptr},
        {"gain", "Gain", 0, 100, 100, LV2_UNITS__pc},
        {"edge", "Edge", 0, 100, 100, LV2_UNITS__pc},
        {"bias", "Bias", 0, 100, 100, LV2_UNITS__pc},
        {"master", "Master (-140 to 0 dB)", 0, 1, 1, nullptr},
    };
    for (size_t parameter = 0; parameter < std::size(expected); ++parameter) {
        const Expected& e = expected[parameter];
        SCOPED_TRACE(e.symbol);
        const LilvPort* control = port(lv2PortIndex(e.symbol));
        EXPECT_EQ(stringOf(lilv_port_get_name(plugin, control)), e.name);
        // Only Master, parameter 4, carries its dB range in the port name; the other names must
        // equal the VST ones.
        EXPECT_EQ(e.name, vst.effect().parameterInfo(static_cast<int>(parameter)).name +
                              (parameter == 4 ? " (-140 to 0 dB)" : ""));
        // lilv hands over new nodes for all three, hence the three frees below.
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range(plugin, control, &def, &min, &max);
        EXPECT_EQ(lilv_node_as_float(min), e.minimum);
        EXPECT_EQ(lilv_node_as_float(max), e.maximum);
        // Compared without tolerance: the default written in the bundle must parse to the very
        // float this product gives.
        EXPECT_EQ(lilv_node_as_float(def), vst.effect().parameter(static_cast<int>(parameter)) * e.scale);
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);
        LilvNodes* units = lilv_port_get_value(plugin, control, uri(LV2_UNITS__unit));
        // A port without a unit yields null, which becomes an empty string here. Type and Master
        // therefore fail if they gain a unit, just as the percent controls fail if they lose
        // theirs.
        EXPECT_EQ(units ? std::string(lilv_node_as_uri(lilv_nodes_get_first(units))) : "", e.unit ? e.unit : "");
        lilv_nodes_free(units);
    }
}

TEST_F(Lv2Bundle, TypeIsAnIntegerEnumerationOfTheModes) {
    const LilvPort* type = port(lv2PortIndex("type"));
    EXPECT_TRUE(lilv_port_has_property(plugin, type, uri(LV2_CORE__integer)));
    EXPECT_TRUE(lilv_port_has_property(plugin, type, uri(LV2_CORE__enumeration)));
    std::map<float, std::string> points;
    LilvScalePoints* scalePoints = lilv_port_get_scale_points(plugin, type);
    LILV_FOREACH (scale_points, i, scalePoints) {
        const LilvScalePoint* point = lilv_scale_points_get(scalePoints, i);
        points[lilv_node_as_float(lilv_scale_point_get_value(point))] =
            lilv_node_as_string(lilv_scale_point_get_label(point));
    }
    // The map holds its own copies of the labels, so the points can go before the comparison.
    lilv_scale_points_free(scalePoints);
    const std::map<float, std::string> expected = {{0, "Standard"}, {1, "Tube"}, {2, "Frizz"}, {3, "Water"}};
    EXPECT_EQ(points, expected);
}

TEST_F(Lv2Bundle, ReportsTheVstLatencyThroughItsLatencyPort) {
    // lilv requires this check before the port index may be asked for.
    ASSERT_TRUE(lilv_plugin_has_latency(plugin));
    const uint32_t index = lilv_plugin_get_latency_port_index(plugin);
    EXPECT_EQ(index, lv2PortIndex("latency"));
    EXPECT_TRUE(lilv_port_has_property(plugin, port(index), uri(LV2_CORE__integer)));
    LilvNodes* units = lilv_port_get_value(plugin, port(index), uri(LV2_UNITS__unit));
    ASSERT_NE(units, nullptr);
    EXPECT_STREQ(lilv_node_as_uri(lilv_nodes_get_first(units)), LV2_UNITS__frame);
    lilv_nodes_free(units);

    const auto instance = makeLv2();
    // Seeds the port with a value the run has to overwrite. Starting from 0, a port that was never
    // written could pass if the VST latency were 0.
    lv2Control(*instance, "latency") = -1.0f;
    instance->activate();
    float silence[8] = {};
    float out[2][8];
    float* inputs[2] = {silence, silence};
    float* outputs[2] = {out[0], out[1]};
    instance->processOnBuffers(inputs, outputs, 8);
    EXPECT_EQ(lv2Control(*instance, "latency"), VstReference().effect().latency());
}

// Each factory program is a preset labelled with its name, whose port values set
// exactly the program's normalised values.
TEST_F(Lv2Bundle, PresetsHoldTheFactoryProgramsExactly) {
    VstReference vst;
    const std::vector<Lv2PresetInfo> presets = readLv2Presets(plugin);
    ASSERT_EQ(presets.size(), static_cast<size_t>(vst.effect().programCount()));
    std::map<std::string, std::string> uriByLabel;
    // Presets sharing a label collapse into one entry. As the counts are equal, some program would
    // then be missing below, provided program names are distinct.
    for (const Lv2PresetInfo& preset : presets) uriByLabel[preset.label] = preset.uri;

    // Both arrays are indexed by VST parameter number and must stay in step with each other and
    // with the loop's bound of 5.
    const char* symbols[] = {"type", "gain", "edge", "bias", "master"};
    const float scales[] = {4, 100, 100, 100, 1};
    for (int program = 0; program < vst.effect().programCount(); ++program) {
        const std::string name = vst.effect().programName(program);
        SCOPED_TRACE(name);
        ASSERT_EQ(uriByLabel.count(name), 1u);
        // A new instance for each program keeps a port that a preset leaves out from inheriting
        // the previous preset's value.
        const auto instance = makeLv2();
        applyLv2Preset(*instance, name);
        vst.effect().selectProgram(program);
        for (int parameter = 0; parameter < 5; ++parameter) {
            const float portValue = lv2Control(*instance, symbols[parameter]);
            // Undoes the port scaling: Type 2 gives 0.5, Master passes unchanged, and a percentage
            // is divided in double and rounded to float once, so 16 gives exactly 0.16f.
            const float normalised = parameter == 0 ? std::round(portValue) / 4
                                     : parameter == 4 ? portValue
                                                      : static_cast<float>(static_cast<double>(portValue) / 100);
            EXPECT_EQ(normalised, vst.effect().parameter(parameter)) << symbols[parameter];
            // Checks the opposite direction as well: the stored port value must be the float
            // product itself, not merely one that maps back correctly.
            EXPECT_EQ(portValue, vst.effect().parameter(parameter) * scales[parameter]) << symbols[parameter];
        }
    }
}

}  // namespace
