// Writes the LV2 bundle's manifest.ttl and Grainfold.ttl from the same tables the module serves, so
// names, symbols, ranges and defaults can never drift from what the module does.
//
//     grainfold_lv2_turtle <bundle folder> <binary file name>
#include "Lv2Ports.h"

#include <charconv>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace
{
using namespace grainfold::lv2;

// The prefixes Grainfold.ttl relies on; manifest() writes its own shorter set for the three names
// it uses.
const char* const prefixes =
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

/** The shortest decimal that reads back as the same float, always with a point (a Turtle decimal). */
std::string decimal (float value)
{
    char text[64] {};
    // std::to_chars with no format or precision gives the shortest text that reads back as the
    // same float. The end stops one byte short of the zeroed buffer, and only text up to
    // result.ptr is kept.
    const auto result = std::to_chars (text, text + sizeof (text) - 1, value);
    std::string s (text, result.ptr);
    // A whole number such as 100 comes out as "100", which Turtle reads as an integer, so ".0"
    // makes it "100.0". A form with an exponent, such as "1e+06", is already a Turtle double and
    // stays as it is.
    if (s.find_first_of (".eE") == std::string::npos)
        s += ".0";
    return s;
}

// Wraps text as a Turtle string literal, with a backslash before each double quote and backslash:
// a "b" becomes "a \"b\"".
std::string quoted (const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// One resource that every layout's plug-in points to through lv2:project. It is a fragment of the
// stereo layout's URI, so it never collides with a plug-in URI.
std::string projectUri() { return std::string (pluginUri) + "#project"; }

// The maker, once for the three layouts (hosts read a plug-in's author through its project).
void writeProject (std::ostream& out)
{
    // The JucePlugin_ names are the plug-in's build settings, the same ones the other formats
    // report.
    out << "<" << projectUri() << ">\n"
        << "    a doap:Project ;\n"
        << "    doap:name " << quoted (JucePlugin_Name) << " ;\n"
        << "    doap:homepage <" << JucePlugin_ManufacturerWebsite << "> ;\n"
        << "    doap:maintainer [\n"
        << "        a foaf:Organization ;\n"
        << "        foaf:name " << quoted (JucePlugin_Manufacturer) << " ;\n"
        << "        foaf:homepage <" << JucePlugin_ManufacturerWebsite << "> ;\n"
        << "        foaf:mbox <mailto:" << JucePlugin_ManufacturerEmail << ">\n"
        << "    ] .\n\n";
}

std::string groupUri (const Layout& layout, bool input)
{
    // Each layout gets its own pair of group resources, so the three plug-ins never share one: the
    // mono-to-stereo input, for example, is pluginUri + "#mono-to-stereo-in".
    return std::string (pluginUri) + "#" + layout.suffix + (input ? "-in" : "-out");
}

void writeParameterPort (std::ostream& out, int index)
{
    // index must lie in 0..numParameterPorts-1, since it indexes parameterPorts and the
    // FloatParameter tables directly.
    const auto& port = parameterPorts[(size_t) index];
    // The last statement is left without its terminator, so the switch below can append properties
    // and the caller closes the port block.
    out << "        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted (port.symbol) << " ;\n"
        << "        lv2:name " << quoted (FloatParameter::nameOf (index).toStdString()) << " ;\n"
        << "        lv2:default " << decimal (portDefault (index)) << " ;\n"
        << "        lv2:minimum " << decimal (portMinimum (index)) << " ;\n"
        << "        lv2:maximum " << decimal (portMaximum (index));

    // Bits and rate get no units:unit and no port property; they keep only the range written
    // above.
    switch (port.kind)
    {
        case PortKind::percent:     out << " ;\n        units:unit units:pc"; break;
        case PortKind::tilt:        out << " ;\n        units:unit units:db"; break;
        case PortKind::cutoff:      out << " ;\n        units:unit units:hz ;\n        lv2:portProperty pprop:logarithmic"; break;
        case PortKind::coefficient: out << " ;\n        units:unit units:coef"; break;
        case PortKind::toggle:
            out << " ;\n        lv2:portProperty lv2:toggled ;\n"
                << "        lv2:scalePoint [ rdfs:label \"off\" ; rdf:value 0.0 ] , [ rdfs:label \"on\" ; rdf:value 1.0 ]";
            break;
        case PortKind::bits:
        case PortKind::rate:
            break;
    }
}

void writeAudioPort (std::ostream& out, const Layout& layout, uint32_t index, bool input, int channel)
{
    const int channels = input ? layout.inputs : layout.outputs;
    const char* const direction = input ? "in" : "out";
    // Channel 0 is left and channel 1 right on a stereo side. Stereo output channel 1 gives symbol
    // "out_r", name "Output Right" and pg:right. A mono input gives "in", "Input" and pg:center.
    const char* const side = channels == 1 ? "" : (channel == 0 ? "_l" : "_r");
    const char* const sideName = channels == 1 ? "" : (channel == 0 ? " Left" : " Right");
    const char* const designation = channels == 1 ? "pg:center" : (channel == 0 ? "pg:left" : "pg:right");

    out << "        a lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol \"" << direction << side << "\" ;\n"
        << "        lv2:name \"" << (input ? "Input" : "Output") << sideName << "\" ;\n"
        << "        pg:group <" << groupUri (layout, input) << "> ;\n"
        << "        lv2:designation " << designation;
}

void writeGroup (std::ostream& out, const Layout& layout, bool input)
{
    const int channels = input ? layout.inputs : layout.outputs;
    // The group's type follows its channel count, so mono-to-stereo gets a MonoGroup in and a
    // StereoGroup out.
    out << "<" << groupUri (layout, input) << ">\n"
        << "    a pg:" << (input ? "InputGroup" : "OutputGroup") << " , pg:" << (channels == 1 ? "MonoGroup" : "StereoGroup") << " ;\n"
        << "    lv2:symbol \"" << (input ? "in" : "out") << "\" ;\n"
        << "    rdfs:label \"" << (input ? "Input" : "Output") << "\" .\n\n";
}

void writePlugin (std::ostream& out, const Layout& layout)
{
    out << "<" << layout.uri << ">\n"
        << "    a lv2:Plugin , lv2:DistortionPlugin , lv2:DynamicsPlugin , lv2:EQPlugin , lv2:ReverbPlugin ;\n"
        << "    doap:name " << quoted (layout.name) << " ;\n"
        << "    lv2:project <" << projectUri() << "> ;\n"
        << "    lv2:minorVersion " << JucePlugin_VersionCode / 0x100 % 0x100 << " ;\n"
        << "    lv2:microVersion " << JucePlugin_VersionCode % 0x100 << " ;\n"
        << "    lv2:requiredFeature urid:map ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable , state:threadSafeRestore ;\n"
        << "    lv2:extensionData state:interface ;\n"
        << "    ui:ui <" << uiUri << "> ;\n"
        << "    pg:mainInput <" << groupUri (layout, true) << "> ;\n"
        << "    pg:mainOutput <" << groupUri (layout, false) << "> ;\n"
        << "    lv2:port [\n";

    for (int i = 0; i < (int) numParameterPorts; ++i)
    {
        writeParameterPort (out, i);
        // Each block closes with "] , [", which opens the next one. The latency port always
        // follows the last parameter, so no separator dangles.
        out << "\n    ] , [\n";
    }

    // The latency port sits at index numParameterPorts, directly after the parameters; the
    // module's run writes the processor's latency into it.
    out << "        a lv2:OutputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << latencyPort << " ;\n"
        << "        lv2:symbol \"latency\" ;\n"
        << "        lv2:name \"Latency\" ;\n"
        << "        lv2:designation lv2:latency ;\n"
        << "        lv2:portProperty lv2:integer , pprop:notOnGUI ;\n"
        << "        units:unit units:frame";

    // Audio ports take consecutive indices from firstAudioPort, inputs first and then outputs.
    // This is the order connectPort maps them back in, and it ends at numPorts (layout).
    uint32_t index = firstAudioPort;
    for (const bool input : { true, false })
        for (int c = 0; c < (input ? layout.inputs : layout.outputs); ++c)
        {
            out << "\n    ] , [\n";
            writeAudioPort (out, layout, index++, input, c);
        }
    // The last port block closes the lv2:port list and the plug-in's statement.
    out << "\n    ] .\n\n";

    writeGroup (out, layout, true);
    writeGroup (out, layout, false);
}

std::string manifest (const std::string& binary)
{
    std::ostringstream out;
    out << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n\n";
    // Every layout names the same binary and the same Grainfold.ttl; the module tells the layouts
    // apart by URI in instantiate.
    for (const auto& layout : layouts)
        out << "<" << layout.uri << ">\n"
            << "    a lv2:Plugin ;\n"
            << "    lv2:binary <" << binary << "> ;\n"
            << "    rdfs:seeAlso <Grainfold.ttl> .\n\n";
    out << "<" << uiUri << ">\n"
        << "    a ui:X11UI ;\n"
        << "    ui:binary <" << binary << "> ;\n"
        << "    rdfs:seeAlso <Grainfold.ttl> .\n";
    return out.str();
}

std::string description()
{
    std::ostringstream out;
    out << prefixes;
    writeProject (out);
    for (const auto& layout : layouts)
        writePlugin (out, layout);

    // The editor reaches the plug-in's processor directly and runs its event loop from the host's
    // idle calls; a host that resizes the window may say so.
    out << "<" << uiUri << ">\n"
        << "    a ui:X11UI ;\n"
        << "    lv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
        << "    lv2:optionalFeature ui:resize ;\n"
        << "    lv2:extensionData ui:idleInterface , ui:resize .\n";
    return out.str();
}

bool writeFile (const std::string& path, const std::string& text)
{
    // Binary mode writes the text byte for byte, with no newline translation; trunc replaces any
    // earlier file.
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    // The check comes after close, so it also catches a failure to open, write or flush.
    if (! file)
    {
        std::cerr << "could not write " << path << "\n";
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    // Exit codes: 2 for wrong usage, 1 when a file could not be written, and 0 on success.
    if (argc != 3)
    {
        std::cerr << "usage: grainfold_lv2_turtle <bundle folder> <binary file name>\n";
        return 2;
    }

    const std::string folder = argv[1];
    // && stops at the first failure, so Grainfold.ttl is not written when manifest.ttl could not
    // be.
    return writeFile (folder + "/manifest.ttl", manifest (argv[2]))
               && writeFile (folder + "/Grainfold.ttl", description())
             ? 0 : 1;
}
