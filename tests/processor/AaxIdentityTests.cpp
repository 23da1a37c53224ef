// The identity the AAX build reports: the configuration macros JUCE's AAX client reads, and the
// Native and AudioSuite plug-in ids of each main-bus layout.
#include "processor/GrainfoldProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

// The static_assert messages give what each packed constant means, so a change to these build
// settings fails compilation here instead of at run time.
static_assert (JucePlugin_AAXCategory == 0x204B, "EQ | Dynamics | Reverb | Harmonic | Effect");
static_assert (JucePlugin_AAXManufacturerCode == 0x4D77746E, "'Mwtn'");
static_assert (JucePlugin_AAXProductId == 0x47726664, "'Grfd'");
static_assert (JucePlugin_ManufacturerCode == 0x4D77746E, "'Mwtn'");
static_assert (JucePlugin_PluginCode == 0x47726664, "'Grfd'");
static_assert (JucePlugin_VersionCode == 0x10602, "1.6.2");
static_assert (JucePlugin_AAXDisableBypass == 0, "JUCE's AAX client adds its own master bypass");

namespace
{
// The macro is split in two so that its argument is macro-expanded before the inner macro turns it
// into text; with one level, the identifier's name would be compared instead of its value.
#define GRAINFOLD_TEXT_OF(x) #x
#define GRAINFOLD_TEXT(x) GRAINFOLD_TEXT_OF (x)

// Packs four characters big-endian, with the first character in the top byte. The unsigned char
// casts keep bytes above 0x7F from sign-extending. For example, "jcaa" packs as 0x6A 0x63 0x61
// 0x61, which is 0x6A636161. The array's fifth element is the terminator and is never read.
constexpr juce::int32 code (const char (&c)[5])
{
    return (juce::int32) (((juce::uint32) (unsigned char) c[0] << 24) | ((juce::uint32) (unsigned char) c[1] << 16)
                          | ((juce::uint32) (unsigned char) c[2] << 8) | (juce::uint32) (unsigned char) c[3]);
}

TEST (AaxIdentity, ConfigurationTexts)
{
    EXPECT_STREQ (GRAINFOLD_TEXT (JucePlugin_AAXIdentifier), "com.Morrowtone.Grainfold");
    EXPECT_STREQ (JucePlugin_Manufacturer, "Morrowtone");
    EXPECT_STREQ (JucePlugin_Name, "Grainfold");
    EXPECT_STREQ (JucePlugin_VersionString, "1.6.2");
}

TEST (AaxIdentity, PluginIdsForEveryLayout)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    // One case: a main-bus input and output set, whether the AudioSuite id is wanted, and the id
    // the processor must return.
    struct Row
    {
        juce::AudioChannelSet in, out;
        bool audioSuite;
        juce::int32 expected;
    };

    const Row rows[] {
        { stereo, stereo, false, code ("jcaa") },
        { mono, stereo, false, code ("jcab") },
        { mono, mono, false, code ("jcac") },
        { stereo, stereo, true, code ("jyaa") },
        { mono, stereo, true, code ("jyab") },
        { mono, mono, true, code ("jyac") },
        // Layouts the AAX client never asks for fall back to the stereo ids.
        { stereo, mono, false, code ("jcaa") },
        { stereo, mono, true, code ("jyaa") },
        { juce::AudioChannelSet::create5point1(), stereo, false, code ("jcaa") },
        { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::disabled(), true, code ("jyaa") },
    };

    GrainfoldProcessor processor;
    // The base-class reference is only used when JUCE is version 7.0 with a build number below 6;
    // otherwise it is marked unused.
    const juce::AudioProcessor& base = processor;
    for (const auto& row : rows)
    {
        // This label follows each failure message so that a failing row can be told apart from the
        // others.
        const auto what = row.in.getDescription() + " -> " + row.out.getDescription()
                          + (row.audioSuite ? " AudioSuite" : " Native");
        EXPECT_EQ (processor.getPluginIDForMainBusConfig (row.in, row.out, row.audioSuite), row.expected) << what;

        // What JUCE's AAX client calls, through the processor's base.
       #if JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER < 6
        EXPECT_EQ (base.getAAXPluginIDForMainBusConfig (row.in, row.out, row.audioSuite), row.expected) << what;
       #else
        juce::ignoreUnused (base);
       #endif
    }

    // These checks pin down the packing itself, so a fault in code cannot hide by producing the
    // same wrong value on both sides of the comparisons above.
    EXPECT_EQ (code ("jcaa"), 0x6A636161);
    EXPECT_EQ (code ("jyaa"), 0x6A796161);
}
} // namespace
