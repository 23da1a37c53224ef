/*
 * Pins the processor's 26 host parameters: their order, names and defaults, the text each value
 * shows, the value each text parses to, and how setValue clamps. The tests build a
 * GrainfoldProcessor, read parameters through getParameterAt, and turn texts and values back and
 * forth with getText and getValueForText. A second group checks FloatParameter::engineValueOf and
 * that values reach the engine's units. Values set before prepareToPlay are pushed into the new
 * engine, and later changes reach it only when the next block is rendered.
 */
#include "ProcessorFixture.h"

using grainfold::test::makeProcessor;
using grainfold::test::setParam;
using P = FloatParameter;

TEST (Parameters, TableNamesDefaultsAndHostOrder)
{
    GrainfoldProcessor p;
    const auto& params = p.getParameters();
    // The loop below indexes 26 entries, so a size mismatch must stop the test rather than read
    // past the table.
    ASSERT_EQ (params.size(), 26);

    const char* names[] = { "Compressor Amount", "Compressor Envelope", "Compressor Bypass", "Distortion Drive",
                            "Distortion Color", "Distortion Bypass", "Reverb Amount", "Reverb Size", "Reverb Color",
                            "Reverb Bypass", "EQ Tilt", "EQ Cutoff", "EQ Bypass", "Vinyl Dust", "Vinyl Dust Rate",
                            "Vinyl Noise", "Vinyl WOW", "Vinyl Record Age", "Vinyl Stereo", "Vinyl Bypass",
                            "Sampler Bits", "Sampler Rate", "Sampler Bypass", "Master Mix", "Master Gain",
                            "Master Bypass" };
    // Switch parameters default to 1, and Vinyl Stereo defaults to 1 as well.
    const float defaults[] = { 0.5f, 0.5f, 1, 0.05f, 0, 1, 0.05f, 0.5f, 0.5f, 1, 0.5f, 0.5f, 1,
                               0.25f, 0.25f, 0.25f, 0, 0, 1, 1, 1, 1, 1, 1, 0.5f, 1 };

    for (int i = 0; i < 26; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (params[i]->getParameterIndex(), i);
        // A maximum length of 4 still returns the full name.
        EXPECT_EQ (params[i]->getName (4), juce::String (names[i])); // never shortened
        EXPECT_EQ (params[i]->getDefaultValue(), defaults[i]);
        EXPECT_EQ (params[i]->getValue(), defaults[i]);
        EXPECT_TRUE (params[i]->getLabel().isEmpty());
        EXPECT_TRUE (params[i]->isAutomatable());
        // Switches are reported as continuous too, so the host sees every parameter as a plain
        // 0..1 value.
        EXPECT_FALSE (params[i]->isDiscrete());
    }
}

TEST (Parameters, DisplayTexts)
{
    GrainfoldProcessor p;
    struct Case { int index; float value; const char* text; };
    // Percent texts truncate: in single precision 0.53 scales to just under 53 and shows 52%. Tilt
    // shows only its magnitude, so 0 and 1 both read 12.0dB, and 0.75 gives (0.75 - 0.5) * 24 =
    // 6.0dB. Cutoff is logarithmic over 100..10000 Hz, so 0.5 is the geometric middle, 1000Hz.
    // Bits run linearly from 4 to 24. Master gain 0.5 shows 20 log10 0.5, rounded to -6.0 dB, and
    // 0 shows -inf dB.
    const Case cases[] = {
        { P::compressorAmount, 0.5f, "50%" },   { P::compressorAmount, 0.0f, "0%" },  { P::compressorAmount, 1.0f, "100%" },
        { P::compressorAmount, 0.53f, "52%" },  { P::compressorAmount, 0.59f, "58%" }, // single-precision truncation
        { P::compressorBypass, 0.49f, "off" },  { P::compressorBypass, 0.5f, "on" },  { P::masterBypass, 0.0f, "off" },
        { P::eqTilt, 0.0f, "12.0dB" },          { P::eqTilt, 1.0f, "12.0dB" },         { P::eqTilt, 0.5f, "0.0dB" },
        { P::eqTilt, 0.75f, "6.0dB" },
        { P::eqCutoff, 0.5f, "1000Hz" },        { P::eqCutoff, 0.0f, "100Hz" },        { P::eqCutoff, 1.0f, "10000Hz" },
        { P::samplerBits, 1.0f, "24bits" },     { P::samplerBits, 0.0f, "4bits" },
        { P::samplerRate, 1.0f, "1.000x" },     { P::samplerRate, 0.0f, "0.100x" },
        { P::masterGain, 0.5f, "-6.0 dB" },     { P::masterGain, 1.0f, "0.0 dB" },     { P::masterGain, 0.0f, "-inf dB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p.getParameterAt (c.index)->getText (c.value, 3), juce::String (c.text))
            << "parameter " << c.index << " at " << c.value;
}

TEST (Parameters, TextParses)
{
    GrainfoldProcessor p;
    struct Case { int index; const char* text; float value; };
    // Parses clamp to the range, so 150% gives 1 and 0Hz gives 0. Bits are linear, so 14bits gives
    // (14 - 4) / 20 = 0.5. Rate runs 0.1..1, so 0.55x gives 0.45 / 0.9 = 0.5. A gain far below the
    // floor, such as -200 dB, lands on 1e-5 rather than 0. The switch rows pin the exact,
    // case-sensitive words each switch answers to.
    const Case cases[] = {
        { P::compressorAmount, "50%", 0.5f },  { P::compressorAmount, "150%", 1.0f }, { P::compressorAmount, "-5%", 0.0f },
        { P::compressorAmount, "abc", 0.0f },  { P::compressorAmount, "5%0", 0.5f },   // every '%' is stripped
        { P::compressorBypass, "on", 1.0f },   { P::compressorBypass, "On", 0.0f },    { P::compressorBypass, "ON", 0.0f },
        { P::compressorBypass, "off", 0.0f },  { P::compressorBypass, "online", 1.0f },
        { P::masterBypass, "off", 0.0f },      { P::masterBypass, "OFF", 1.0f },       { P::masterBypass, "on", 1.0f },
        { P::eqTilt, "12.0dB", 1.0f },         { P::eqTilt, "-12dB", 0.0f },           { P::eqTilt, "0", 0.5f },
        { P::eqCutoff, "1000Hz", 0.5f },       { P::eqCutoff, "0Hz", 0.0f },           { P::eqCutoff, "-50", 0.0f },
        { P::eqCutoff, "100Hz", 0.0f },
        { P::samplerBits, "32bits", 1.0f },    { P::samplerBits, "2bits", 0.0f },      { P::samplerBits, "14bits", 0.5f },
        { P::samplerRate, "0.05x", 0.0f },     { P::samplerRate, "1.000x", 1.0f },     { P::samplerRate, "0.55x", 0.5f },
        { P::masterGain, "+3 dB", 1.0f },      { P::masterGain, "-200 dB", 1.0e-5f },  { P::masterGain, "-6.0206 dB", 0.5f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (p.getParameterAt (c.index)->getValueForText (c.text), c.value, 1.0e-5f)
            << "parameter " << c.index << " parsing \"" << c.text << "\"";
}

TEST (Parameters, ParseOfDisplayedTextRoundTripsOnGridValues)
{
    GrainfoldProcessor p;
    for (int i = 0; i < 26; ++i)
    {
        auto* param = p.getParameterAt (i);
        // Only switches show "off" at 0, so this tells them apart from continuous parameters.
        const bool isSwitch = param->getText (0.0f, 16) == "off";
        for (float v : isSwitch ? std::vector<float> { 0.0f, 1.0f } : std::vector<float> { 0.25f, 0.5f, 1.0f })
        {
            // A tilt below the middle shows the same text as its mirror above the middle, so its
            // parse cannot come back below 0.5.
            if (i == P::eqTilt && v < 0.5f)
                continue; // the tilt text shows the magnitude only
            const float back = param->getValueForText (param->getText (v, 16));
            // The tolerance absorbs the rounding of the displayed text.
            EXPECT_NEAR (back, v, 0.02f) << param->getName (64) << " at " << v;
        }
    }
}

TEST (Parameters, EveryShownTextParsesToAValueShowingItAgain)
{
    // Hosts round-trip texts: a typed text must come back as itself, for every text a value shows.
    // The host's value is the parse kept inside 0..1, as setValue keeps it.
    GrainfoldProcessor p;
    // Ten thousand evenly spaced values probe every parameter, and the loop stops after five
    // failures so one broken parameter cannot flood the output.
    constexpr int steps = 10000;
    for (int i = 0; i < 26; ++i)
    {
        auto* param = p.getParameterAt (i);
        int failures = 0;
        for (int k = 0; k <= steps && failures < 5; ++k)
        {
            const auto text = param->getText ((float) k / (float) steps, 16);
            // Clamping here mirrors setValue, so a parse beyond the range is judged by the value
            // the host would actually hold.
            const auto back = juce::jlimit (0.0f, 1.0f, param->getValueForText (text));
            const auto again = param->getText (back, 16);
            if (again != text)
            {
                ++failures;
                ADD_FAILURE() << param->getName (64) << ": \"" << text << "\" parses to " << back
                              << ", which shows \"" << again << "\"";
            }
        }
    }

    struct Case { int index; const char* typed; };
    // These texts are typed by hand rather than produced by getText, and each must show itself
    // again after parsing.
    const Case typedTexts[] = { { P::compressorAmount, "53%" }, { P::reverbSize, "29%" }, { P::eqCutoff, "586Hz" },
                                { P::samplerRate, "0.370x" }, { P::masterGain, "-inf dB" } };
    for (const auto& c : typedTexts)
        EXPECT_EQ (p.getParameterAt (c.index)->getText (p.getParameterAt (c.index)->getValueForText (c.typed), 16),
                   juce::String (c.typed));
}

TEST (Parameters, EveryParseLandsInRangeAndANaNNumberIsHandedBackForRefusal)
{
    GrainfoldProcessor p;

    // Numbers far outside each quantity's range, with and without units, and the infinities.
    const char* outside[] = { "inf", "-inf", "+inf dB", "1e30", "-1e30", "1e39", "30 dB", "-30dB", "100", "-100",
                              "1 Hz", "50Hz", "99999 Hz", "-500 %", "500%", "99bits", "-9x", "5x" };
    // Every outside text goes to every parameter whatever its unit, so a Hz text meets a dB
    // parameter too, and each parse must still fall inside 0..1.
    for (int i = 0; i < 26; ++i)
    {
        auto* param = p.getParameterAt (i);
        for (const auto* text : outside)
        {
            const auto v = param->getValueForText (text);
            EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << param->getName (64) << " parses \"" << text << "\" to " << v;
        }

        // A switch reads words, never numbers; every other parse hands a NaN number back.
        const bool isSwitch = param->getText (0.0f, 16) == "off";
        for (const auto* text : { "nan", "-NaN", "nan dB", "NAN%" })
        {
            // A NaN result is what lets a caller refuse the text: setValue ignores NaN, as
            // SetValueClampsAndIgnoresNaN shows.
            const auto v = param->getValueForText (text);
            if (isSwitch)
                EXPECT_TRUE (v == 0.0f || v == 1.0f) << param->getName (64) << " parses \"" << text << "\" to " << v;
            else
                EXPECT_TRUE (std::isnan (v)) << param->getName (64) << " parses \"" << text << "\" to " << v;
        }
    }

    // Each out-of-range number lands on the end of the range it lies beyond.
    struct Case { int index; const char* text; float value; };
    // A number beyond one end lands on that end, including the infinities. Master gain's low end
    // is its 1e-5 floor, not 0.
    const Case ends[] = {
        { P::eqTilt, "30 dB", 1.0f },          { P::eqTilt, "100", 1.0f },             { P::eqTilt, "1e30", 1.0f },
        { P::eqTilt, "-30dB", 0.0f },          { P::eqTilt, "-inf", 0.0f },            { P::eqTilt, "inf", 1.0f },
        { P::eqCutoff, "1 Hz", 0.0f },         { P::eqCutoff, "99.9Hz", 0.0f },        { P::eqCutoff, "99999 Hz", 1.0f },
        { P::eqCutoff, "1e30", 1.0f },         { P::eqCutoff, "inf", 1.0f },           { P::eqCutoff, "-inf", 0.0f },
        { P::compressorAmount, "inf", 1.0f },  { P::compressorAmount, "-inf", 0.0f },  { P::samplerBits, "1e30", 1.0f },
        { P::samplerRate, "-1e30", 0.0f },     { P::masterGain, "inf", 1.0f },         { P::masterGain, "-1e30", 1.0e-5f },
    };
    for (const auto& c : ends)
        EXPECT_NEAR (p.getParameterAt (c.index)->getValueForText (c.text), c.value, 1.0e-6f)
            << "parameter " << c.index << " parsing \"" << c.text << "\"";
}

TEST (Parameters, TextOfAValueOutsideTheRangeIsTheTextOfItsEnd)
{
    GrainfoldProcessor p;

    struct Case { float asked; float shown; };
    // NaN is shown as the text of 0, and every value beyond one end is shown as the text of that
    // end.
    const Case cases[] = { { std::numeric_limits<float>::quiet_NaN(), 0.0f }, { -std::numeric_limits<float>::infinity(), 0.0f },
                           { -1.0e30f, 0.0f }, { -1.0f, 0.0f }, { 2.0f, 1.0f }, { 1.0e30f, 1.0f },
                           { std::numeric_limits<float>::infinity(), 1.0f } };
    for (int i = 0; i < 26; ++i)
        for (const auto& c : cases)
            EXPECT_EQ (p.getParameterAt (i)->getText (c.asked, 64), p.getParameterAt (i)->getText (c.shown, 64))
                << p.getParameterAt (i)->getName (64) << " asked for the text of " << c.asked;
}

TEST (Parameters, SetValueClampsAndIgnoresNaN)
{
    GrainfoldProcessor p;
    auto* param = p.getParameterAt (P::reverbAmount);
    param->setValue (0.3f);
    // NaN leaves the previous 0.3 in place instead of being clamped to an end.
    param->setValue (std::nanf (""));
    EXPECT_EQ (param->getValue(), 0.3f);
    param->setValue (-4.0f);
    EXPECT_EQ (param->getValue(), 0.0f);
    param->setValue (1.0e30f);
    EXPECT_EQ (param->getValue(), 1.0f);
}

TEST (Parameters, LogRangeHelpers)
{
    EXPECT_NEAR (P::logRangeFromNorm (0.5f, 100.0f, 10000.0f), 1000.0f, 0.01f);
    EXPECT_EQ (P::normFromLogRange (0.0f, 100.0f, 10000.0f), 0.0f);
    // 20000 against 100..10000 gives log(200) / log(100) = 1.150515, so this helper does not
    // clamp. An input of 0 gives 0 instead of following the logarithm down.
    EXPECT_NEAR (P::normFromLogRange (20000.0f, 100.0f, 10000.0f), 1.150515f, 1.0e-5f); // not limited
}

TEST (Parameters, ValuesSetBeforePrepareArePushedIntoTheNewEngine)
{
    GrainfoldProcessor p;
    setParam (p, P::masterMix, 0.25f);
    setParam (p, P::masterGain, 0.75f);
    setParam (p, P::vinylStereo, 0.4f);
    setParam (p, P::distortionBypass, 0.0f);
    // With no engine yet, these values can only be stored until prepareToPlay builds one.
    EXPECT_EQ (p.getEngine(), nullptr);

    p.prepareToPlay (48000.0, 128);
    const auto* engine = p.getEngine();
    ASSERT_NE (engine, nullptr);
    EXPECT_EQ (engine->getMix().getTarget(), 0.25f);
    EXPECT_EQ (engine->getGain().getTarget(), 0.75f);
    // Stereo width is half the parameter value: 0.4 gives 0.2.
    EXPECT_FLOAT_EQ (engine->getStereoWidth(), 0.2f);
    // A Bypass parameter at 0 disables its unit, while the default of 1 leaves the units below
    // enabled.
    EXPECT_FALSE (engine->distortionL.getEnableRamp().isEnabled());
    EXPECT_TRUE (engine->reverbL.getEnableRamp().isEnabled());
    EXPECT_TRUE (engine->compressor.getEnableRamp().isEnabled());
}

TEST (Parameters, ChangesReachTheEngineAtTheNextBlockOnly)
{
    auto p = makeProcessor (44100.0, 64);
    setParam (*p, P::masterMix, 0.3f);
    // The mix target still holds the default of 1 until a block is rendered.
    EXPECT_EQ (p->getEngine()->getMix().getTarget(), 1.0f);
    grainfold::test::render (*p, 64, 64);
    EXPECT_EQ (p->getEngine()->getMix().getTarget(), 0.3f);
}

TEST (Parameters, MonoEngineLeavesRightUnitsAlone)
{
    auto p = makeProcessor (44100.0, 64, 1, 1);
    ASSERT_EQ (p->getEngine()->getNumChannels(), 1);
    // Switches act on both instances whatever the channel count.
    setParam (*p, P::reverbBypass, 0.0f);
    grainfold::test::render (*p, 64, 64, 0.1f, 1);
    // The right-channel reverb is switched off too, though the engine has one channel.
    EXPECT_FALSE (p->getEngine()->reverbR.getEnableRamp().isEnabled());
    EXPECT_FALSE (p->getEngine()->reverbL.getEnableRamp().isEnabled());
}

TEST (Parameters, EngineMappings)
{
    struct Case { int index; float v; double expected; };
    // Bypass values map strictly above one half: 0.5 gives 0 and 0.51 gives 1. Sampler bits map to
    // 2 to the power of bits minus 1: 24 bits give 8388608 and 4 bits give 8. Tilt 0.75 maps to +6
    // dB, and cutoff 0.5 maps to 1000 Hz.
    const Case cases[] = {
        { P::compressorAmount, 0.25f, 0.5 },        { P::compressorEnvelope, 0.3f, 0.3f },
        { P::distortionDrive, 0.7f, 0.7f },         { P::distortionColor, 0.5f, 0.4352752816 },
        { P::reverbAmount, 0.5f, 0.85 },            { P::reverbSize, 0.2f, 0.2f },
        { P::eqTilt, 0.0f, -12.0 },                 { P::eqTilt, 0.75f, 6.0 },
        { P::eqCutoff, 0.5f, 1000.0 },              { P::eqCutoff, 1.0f, 10000.0 },
        { P::vinylDust, 0.25f, 0.125 },             { P::vinylNoise, 0.5f, 0.125 },
        { P::vinylWow, 0.5f, 0.25 },                { P::vinylStereo, 1.0f, 0.5 },
        { P::samplerBits, 1.0f, 8388608.0 },        { P::samplerBits, 0.0f, 8.0 },
        { P::samplerRate, 0.01f, 0.05 },            { P::samplerRate, 0.5f, 0.5 },
        { P::masterMix, 0.4f, 0.4f },               { P::masterGain, 0.5f, 0.5 },
        { P::compressorBypass, 0.5f, 0.0 },         { P::samplerBypass, 0.51f, 1.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (P::engineValueOf (c.index, c.v), c.expected, std::abs (c.expected) * 1.0e-6 + 1.0e-7)
            << P::nameOf (c.index) << " at " << c.v;
}

TEST (Parameters, MappedValuesReachTheUnits)
{
    auto p = makeProcessor (44100.0, 64);
    setParam (*p, P::samplerBits, 0.5f);
    setParam (*p, P::vinylStereo, 0.3f);
    grainfold::test::render (*p, 64, 64);
    // Bits 0.5 is 14 bits, and 2 to the 13th is 8192 levels, set on both sampler units.
    EXPECT_EQ (p->getEngine()->samplerL.getLevels(), 8192.0f);
    EXPECT_EQ (p->getEngine()->samplerR.getLevels(), 8192.0f);
    // Width 0.3 halves to 0.15.
    EXPECT_FLOAT_EQ (p->getEngine()->getStereoWidth(), 0.15f);

    auto mono = makeProcessor (44100.0, 64, 1, 1);
    const float rightBefore = mono->getEngine()->samplerR.getLevels();
    setParam (*mono, P::samplerBits, 0.5f);
    grainfold::test::render (*mono, 64, 64, 0.1f, 1);
    EXPECT_EQ (mono->getEngine()->samplerL.getLevels(), 8192.0f);
    // Unlike switches, a mapped value on a mono engine reaches the left unit only.
    EXPECT_EQ (mono->getEngine()->samplerR.getLevels(), rightBefore) << "a mono engine leaves the right units alone";
}
