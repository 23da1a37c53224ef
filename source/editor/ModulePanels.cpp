// The six panel types: their artwork, knobs, switch and printed texts.
#include "Module.h"

namespace
{
using Row = Module::KnobRow;

// The fields are in Layout order: title, panel and knob artwork, first pool knob, on-switch
// parameter, and switch x and y. Then come the knob rows: parameter, position, name, left and
// right scale texts with their insets, scale width and icons.
const Module::Layout compressor {
    "COMP", SharedData::compressorPanel, SharedData::compressorKnob, 0, 2, 35, 340,
    { Row { 0, 13, 21, "AMOUNT", "0%", 12, "100%", 25, 40 },
      Row { 1, 13, 126, "ENVELOPE", "FAST", 14, "SLOW", 25, 40 } }
};

const Module::Layout distortion {
    "DIST", SharedData::distortionPanel, SharedData::distortionKnob, 2, 5, 35, 340,
    { Row { 3, 13, 21, "DRIVE", "0%", 12, "100%", 25, 40 },
      Row { 4, 13, 126, "HARMONICS", "ODD", 13, "EVEN", 25, 40 } }
};

const Module::Layout reverb {
    "REVERB", SharedData::reverbPanel, SharedData::reverbKnob, 4, 9, 35, 340,
    { Row { 6, 13, 21, "AMOUNT", "0%", 12, "100%", 25, 40 },
      Row { 7, 13, 126, "SIZE", "SMALL", 15, "LARGE", 25, 40 },
      Row { 8, 13, 233, "COLOR", "DARK", 15, "BRIGHT", 25, 40 } }
};

// The tilt row has empty scale texts, zero insets and zero width, and asks for the tilt icons
// instead.
const Module::Layout tilt {
    "EQ", SharedData::tiltPanel, SharedData::knobGrey, 7, 12, 35, 340,
    { Row { 10, 13, 21, "TILT", "", 0, "", 0, 0, Row::tiltIcons },
      Row { 11, 13, 126, "CUTOFF", "100 Hz", 15, "10 kHz", 25, 40 } }
};

// The six knobs are spread over two columns, x 13 and 119. Across the tables firstPoolKnob runs 0,
// 2, 4, 7, 9, 15, each step the previous panel's knob count, so consecutive runs stay apart and
// the last ends at 16, inside the 19-knob pool. Parameters 0 to 22 are each used once.
const Module::Layout vinyl {
    "VINYL", SharedData::vinylPanel, SharedData::vinylKnob, 9, 19, 87, 340,
    { Row { 13, 13, 21, "AMOUNT", "0%", 12, "100%", 25, 40 },
      Row { 14, 119, 21, "RATE", "0%", 12, "100%", 25, 40 },
      Row { 15, 13, 126, "NOISE", "0%", 12, "100%", 25, 40 },
      Row { 16, 119, 126, "WOW", "0%", 12, "100%", 25, 40 },
      Row { 17, 13, 233, "RECORD AGE", "MODERN", 15, "VINTAGE", 31, 50 },
      Row { 18, 119, 233, "STEREO", "", 0, "", 0, 0, Row::stereoIcons } }
};

const Module::Layout sampler {
    "SAMPLER", SharedData::samplerPanel, SharedData::samplerKnob, 15, 22, 35, 340,
    { Row { 20, 13, 21, "BITS", "4 bit", 13, "24 bits", 25, 40 },
      Row { 21, 13, 126, "RATE", "0.1x", 11, "1x", 29, 40 } }
};
} // namespace

// Each panel type only picks its table; all building happens in setupFromLayout. The tables are
// namespace-scope constants, so they outlive every call.
void CompressorModule::setup() { setupFromLayout (compressor); }
void DistortionModule::setup() { setupFromLayout (distortion); }
void ReverbModule::setup()     { setupFromLayout (reverb); }
void TiltModule::setup()       { setupFromLayout (tilt); }
void VinylModule::setup()      { setupFromLayout (vinyl); }
void SamplerModule::setup()    { setupFromLayout (sampler); }
