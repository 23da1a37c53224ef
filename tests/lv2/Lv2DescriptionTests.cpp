// What a host reads from the bundle's Turtle before it loads any code: the three plug-ins, their
// ports, symbols, ranges and defaults, the features they require, and the editor.
#include "Lv2Host.h"

#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>

using namespace grainfold::lv2test;

namespace
{
// Owns every node that uri() creates and frees them all when the test ends, so nodes handed to
// lilv queries need no frees of their own.
struct Nodes
{
    explicit Nodes (LilvWorld* w) : world (w) {}
    ~Nodes()
    {
        for (auto* n : owned)
            lilv_node_free (n);
    }

    // Each call allocates a new node, even for a URI asked for before, so calls inside the layout
    // loop add nodes that are only released when Nodes is destroyed.
    const LilvNode* uri (const char* u)
    {
        owned.push_back (lilv_new_uri (world, u));
        return owned.back();
    }

    LilvWorld* world;
    std::vector<LilvNode*> owned;
};

// Yields an empty symbol for an index with no port, so a port that is missing fails as a
// mismatched symbol instead of a null dereference.
std::string symbolOf (const LilvPlugin* plugin, uint32_t index)
{
    const LilvPort* port = lilv_plugin_get_port_by_index (plugin, index);
    return port != nullptr ? lilv_node_as_string (lilv_port_get_symbol (plugin, port)) : std::string();
}
} // namespace

TEST (Lv2Description, ThreePluginsWithTheirPortsAndOnlyUridMapRequired)
{
    auto& w = world();
    Nodes n (w.world);
    // Counts every plug-in the world loaded from the bundle, so a stray fourth plug-in fails here
    // before the per-layout checks run.
    ASSERT_EQ (lilv_plugins_size (lilv_world_get_all_plugins (w.world)), 3u);

    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (layout.name);
        const LilvPlugin* plugin = w.plugin (layout.uri);
        ASSERT_NE (plugin, nullptr) << "no plug-in " << layout.uri;
        EXPECT_TRUE (lilv_plugin_verify (plugin));
        EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_get_uri (plugin)), layout.uri);
        // The numParameters control ports (0 to 25) come first, then the latency port at 26, then
        // the audio ports. For stereo that is 27 + 2 + 2 = 31 ports; for mono it is 27 + 1 + 1 =
        // 29.
        ASSERT_EQ (lilv_plugin_get_num_ports (plugin), firstAudioPort + layout.in + layout.out);

        const auto audio = n.uri (LV2_CORE__AudioPort), input = n.uri (LV2_CORE__InputPort),
                   output = n.uri (LV2_CORE__OutputPort), control = n.uri (LV2_CORE__ControlPort);
        EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, audio, input, nullptr), layout.in);
        EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, audio, output, nullptr), layout.out);
        EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, control, input, nullptr), numParameters);
        // The latency port must be the one marked as reporting latency, and it must sit at index
        // 26, just before the audio ports.
        EXPECT_EQ (lilv_plugin_get_latency_port_index (plugin), latencyPort);

        // The symbols are chosen from the layout. Two inputs means stereo with four ports. Two
        // outputs with one input means mono-to-stereo with three ports. Otherwise it is mono with
        // two. In the loop, an index below layout.in is an input, so for mono-to-stereo index 0 is
        // an input and indices 1 and 2 are outputs.
        const std::vector<std::string> audioSymbols = layout.in == 2 ? std::vector<std::string> { "in_l", "in_r", "out_l", "out_r" }
                                                    : layout.out == 2 ? std::vector<std::string> { "in", "out_l", "out_r" }
                                                                      : std::vector<std::string> { "in", "out" };
        for (uint32_t i = 0; i < audioSymbols.size(); ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, firstAudioPort + i);
            EXPECT_EQ (symbolOf (plugin, firstAudioPort + i), audioSymbols[i]);
            EXPECT_TRUE (lilv_port_is_a (plugin, port, audio));
            EXPECT_TRUE (lilv_port_is_a (plugin, port, i < layout.in ? input : output));
        }
        // The audio ports form the main input and output groups, stereo or mono as the layout is.
        for (const bool isInput : { true, false })
        {
            SCOPED_TRACE (isInput ? "main input" : "main output");
            // Reads the plug-in's main input or main output group, which must be exactly one node;
            // the group is then tested by its rdf:type.
            LilvNodes* groups = lilv_plugin_get_value (plugin, n.uri (isInput ? LV2_PORT_GROUPS__mainInput : LV2_PORT_GROUPS__mainOutput));
            ASSERT_TRUE (groups != nullptr && lilv_nodes_size (groups) == 1);
            const LilvNode* group = lilv_nodes_get_first (groups);
            const auto channels = isInput ? layout.in : layout.out;
            EXPECT_TRUE (lilv_world_ask (w.world, group, n.uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#type"),
                                         n.uri (channels == 1 ? LV2_PORT_GROUPS__MonoGroup : LV2_PORT_GROUPS__StereoGroup)));
            for (uint32_t c = 0; c < channels; ++c)
            {
                // Output channel c sits after all the inputs. For example, the stereo right output
                // is port 27 + 2 + 1 = 30.
                const LilvPort* port = lilv_plugin_get_port_by_index (plugin, firstAudioPort + (isInput ? 0 : layout.in) + c);
                LilvNodes* memberOf = lilv_port_get_value (plugin, port, n.uri (LV2_PORT_GROUPS__group));
                EXPECT_TRUE (memberOf != nullptr && lilv_nodes_contains (memberOf, group)) << "audio port " << c;
                lilv_nodes_free (memberOf);
            }
            lilv_nodes_free (groups);
        }
        EXPECT_EQ (symbolOf (plugin, latencyPort), "latency");
        EXPECT_TRUE (lilv_port_is_a (plugin, lilv_plugin_get_port_by_index (plugin, latencyPort), output));

        // The required list must hold exactly urid:map, so any other feature the Turtle marks as
        // required fails this test.
        LilvNodes* required = lilv_plugin_get_required_features (plugin);
        ASSERT_EQ (lilv_nodes_size (required), 1u);
        EXPECT_STREQ (lilv_node_as_uri (lilv_nodes_get_first (required)), LV2_URID__map);
        lilv_nodes_free (required);

        // The editor: one X11 UI in the plug-in's own binary.
        LilvUIs* uis = lilv_plugin_get_uis (plugin);
        ASSERT_EQ (lilv_uis_size (uis), 1u);
        // With exactly one UI asserted above, the first entry of the collection is that UI.
        const LilvUI* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
        EXPECT_STREQ (lilv_node_as_uri (lilv_ui_get_uri (ui)), uiUri);
        EXPECT_TRUE (lilv_ui_is_a (ui, n.uri (LV2_UI__X11UI)));
        // The UI's binary must be the same library as the plug-in's.
        EXPECT_TRUE (lilv_node_equals (lilv_ui_get_binary_uri (ui), lilv_plugin_get_library_uri (plugin)));
        lilv_uis_free (uis);
    }
}

TEST (Lv2Description, EveryParameterPortsSymbolRangeAndDefault)
{
    auto& w = world();
    Nodes n (w.world);
    for (const auto& layout : layouts)
    {
        const LilvPlugin* plugin = w.plugin (layout.uri);
        ASSERT_NE (plugin, nullptr) << layout.uri;

        // Ports 0 to 25 are the parameters in portRows order, so the port index is also the row
        // index.
        for (uint32_t i = 0; i < numParameters; ++i)
        {
            const auto& row = portRows[i];
            SCOPED_TRACE (std::string (layout.name) + ", port " + std::to_string (i) + " " + row.symbol);
            EXPECT_EQ (symbolOf (plugin, i), row.symbol);

            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
            ASSERT_NE (port, nullptr);
            EXPECT_TRUE (lilv_port_is_a (plugin, port, n.uri (LV2_CORE__ControlPort)));
            EXPECT_TRUE (lilv_port_is_a (plugin, port, n.uri (LV2_CORE__InputPort)));

            LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
            // lilv allocates each of the three nodes it returns, and they are freed after the
            // comparisons.
            lilv_port_get_range (plugin, port, &def, &min, &max);
            ASSERT_TRUE (def != nullptr && min != nullptr && max != nullptr);
            EXPECT_FLOAT_EQ (lilv_node_as_float (min), row.min);
            EXPECT_FLOAT_EQ (lilv_node_as_float (max), row.max);
            if (i == eqCutoff) // 1000 Hz is the middle of the logarithmic range, written to a few digits
                EXPECT_NEAR (lilv_node_as_float (def), row.def, 0.5f);
            else
                EXPECT_FLOAT_EQ (lilv_node_as_float (def), row.def);
            lilv_node_free (def);
            lilv_node_free (min);
            lilv_node_free (max);

            LilvNodes* units = lilv_port_get_value (plugin, port, n.uri (LV2_UNITS__unit));
            // A port with no unit, or with more than one, reads as an empty unit. An empty row
            // unit expects none, and "hz" expects LV2_UNITS_PREFIX followed by "hz".
            const std::string unit = lilv_nodes_size (units) == 1 ? lilv_node_as_uri (lilv_nodes_get_first (units)) : "";
            EXPECT_EQ (unit, *row.unit == 0 ? "" : std::string (LV2_UNITS_PREFIX) + row.unit);
            lilv_nodes_free (units);

            // A port is a switch when its range is exactly 0 to 1, except master_gain, whose 0 to
            // 1 range is a coefficient. That leaves the seven bypass rows; sampler_rate (0.1 to 1)
            // is not a switch.
            const bool isSwitch = row.max == 1.0f && row.min == 0.0f && i != masterGain;
            EXPECT_EQ (lilv_port_has_property (plugin, port, n.uri (LV2_CORE__toggled)), isSwitch);
            if (isSwitch)
            {
                LilvScalePoints* points = lilv_port_get_scale_points (plugin, port);
                ASSERT_NE (points, nullptr);
                std::map<float, std::string> labels;
                // Labels are keyed by value, and comparing the map against a two-entry map
                // requires exactly two points: 0 labelled "off" and 1 labelled "on".
                LILV_FOREACH (scale_points, it, points)
                {
                    const LilvScalePoint* p = lilv_scale_points_get (points, it);
                    labels[lilv_node_as_float (lilv_scale_point_get_value (p))] = lilv_node_as_string (lilv_scale_point_get_label (p));
                }
                lilv_scale_points_free (points);
                EXPECT_EQ (labels, (std::map<float, std::string> { { 0.0f, "off" }, { 1.0f, "on" } }));
            }
        }
        // The logarithmic property is checked only on eq_cutoff; no other port is tested for it.
        EXPECT_TRUE (lilv_port_has_property (plugin, lilv_plugin_get_port_by_index (plugin, eqCutoff),
                                             n.uri (LV2_PORT_PROPS__logarithmic)));
    }
}
