// The LV2 bundle's identity and ports, shared by the module (Lv2Wrapper.cpp) and the program that
// writes its Turtle files (Lv2Turtle.cpp), so the two cannot disagree.
//
// Ports 0..25 are the parameters as input control ports, in the parameter table's order; 26 reports
// the latency; the audio ports follow, as many as the layout has. A port carries the parameter in its
// own unit (percent, dB, Hz, bits, a factor); the processor keeps the normalised 0..1 value that
// the other formats automate, and each kind below maps one onto the other.
#pragma once

#include "processor/FloatParameter.h"

#include <array>
#include <cstdint>

namespace grainfold::lv2
{
// Sessions name these URIs: they never change once shipped.
inline constexpr const char* pluginUri = "https://www.morrowtone.com/plugins/grainfold";
inline constexpr const char* uiUri = "https://www.morrowtone.com/plugins/grainfold#ui";
inline constexpr const char* stateKeyUri = "https://www.morrowtone.com/plugins/grainfold#state";

// The main-bus layouts the other formats offer, one plug-in each: LV2 has no layout negotiation.
struct Layout
{
    const char* uri;
    const char* name;
    const char* suffix; // names the layout's own resources (port groups) in the Turtle files
    int inputs;
    int outputs;
};

inline constexpr std::array<Layout, 3> layouts { {
    { "https://www.morrowtone.com/plugins/grainfold", "Grainfold", "stereo", 2, 2 },
    { "https://www.morrowtone.com/plugins/grainfold#mono-to-stereo", "Grainfold (Mono to Stereo)", "mono-to-stereo", 1, 2 },
    { "https://www.morrowtone.com/plugins/grainfold#mono", "Grainfold (Mono)", "mono", 1, 1 },
} };

inline constexpr uint32_t numParameterPorts = FloatParameter::numParameters;
inline constexpr uint32_t latencyPort = numParameterPorts;
inline constexpr uint32_t firstAudioPort = latencyPort + 1;

inline constexpr uint32_t numPorts (const Layout& layout) noexcept
{
    return firstAudioPort + (uint32_t) (layout.inputs + layout.outputs);
}

enum class PortKind { percent, toggle, tilt, cutoff, bits, rate, coefficient };

struct ParameterPort
{
    const char* symbol;
    PortKind kind;
};

inline constexpr std::array<ParameterPort, FloatParameter::numParameters> parameterPorts { {
    { "compressor_amount",   PortKind::percent },
    { "compressor_envelope", PortKind::percent },
    { "compressor_bypass",   PortKind::toggle },
    { "distortion_drive",    PortKind::percent },
    { "distortion_color",    PortKind::percent },
    { "distortion_bypass",   PortKind::toggle },
    { "reverb_amount",       PortKind::percent },
    { "reverb_size",         PortKind::percent },
    { "reverb_color",        PortKind::percent },
    { "reverb_bypass",       PortKind::toggle },
    { "eq_tilt",             PortKind::tilt },
    { "eq_cutoff",           PortKind::cutoff },
    { "eq_bypass",           PortKind::toggle },
    { "vinyl_dust",          PortKind::percent },
    { "vinyl_dust_rate",     PortKind::percent },
    { "vinyl_noise",         PortKind::percent },
    { "vinyl_wow",           PortKind::percent },
    { "vinyl_record_age",    PortKind::percent },
    { "vinyl_stereo",        PortKind::percent },
    { "vinyl_bypass",        PortKind::toggle },
    { "sampler_bits",        PortKind::bits },
    { "sampler_rate",        PortKind::rate },
    { "sampler_bypass",      PortKind::toggle },
    { "master_mix",          PortKind::percent },
    { "master_gain",         PortKind::coefficient },
    { "master_bypass",       PortKind::toggle },
} };

// The tilt spans +-12 dB, the cutoff 100 Hz..10 kHz on a log scale, the bits 4..24 and the rate
// factor 0.1..1, as the parameters' texts show them.
inline constexpr float tiltRangeDb = 12.0f;
inline constexpr float cutoffLowestHz = 100.0f;
inline constexpr float cutoffHighestHz = 10000.0f;
inline constexpr float fewestBits = 4.0f;
inline constexpr float bitsSpan = 20.0f;
inline constexpr float lowestRate = 0.1f;
inline constexpr float rateSpan = 0.9f;

/** A normalised value as the port shows it. */
inline float toPort (PortKind kind, float normalised) noexcept
{
    switch (kind)
    {
        case PortKind::percent:     return normalised * 100.0f;
        case PortKind::tilt:        return normalised * (2.0f * tiltRangeDb) - tiltRangeDb;
        case PortKind::cutoff:      return FloatParameter::logRangeFromNorm (normalised, cutoffLowestHz, cutoffHighestHz);
        case PortKind::bits:        return normalised * bitsSpan + fewestBits;
        case PortKind::rate:        return normalised * rateSpan + lowestRate;
        case PortKind::toggle:
        case PortKind::coefficient: return normalised;
    }
    return normalised;
}

/** A port value (inside the port's range) as the normalised value, kept inside 0..1. */
inline float fromPort (PortKind kind, float value) noexcept
{
    float n = value;
    switch (kind)
    {
        case PortKind::percent:     n = value / 100.0f; break;
        case PortKind::tilt:        n = (value + tiltRangeDb) / (2.0f * tiltRangeDb); break;
        case PortKind::cutoff:      n = FloatParameter::normFromLogRange (value, cutoffLowestHz, cutoffHighestHz); break;
        case PortKind::bits:        n = (value - fewestBits) / bitsSpan; break;
        case PortKind::rate:        n = (value - lowestRate) / rateSpan; break;
        case PortKind::toggle:
        case PortKind::coefficient: break;
    }
    return n < 0.0f ? 0.0f : (n > 1.0f ? 1.0f : n);
}

inline float portMinimum (int index) noexcept { return toPort (parameterPorts[(size_t) index].kind, 0.0f); }
inline float portMaximum (int index) noexcept { return toPort (parameterPorts[(size_t) index].kind, 1.0f); }
inline float portDefault (int index)
{
    return toPort (parameterPorts[(size_t) index].kind, FloatParameter::builtInDefaultOf (index));
}
} // namespace grainfold::lv2
