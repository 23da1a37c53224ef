// The maker's processor base: the product name, the bus-layout rule, the master bypass crossfade,
// the work and dry buffers, the option fields, the lock list, the preset name and the settings store.
#pragma once

#include "GainRamp.h"
#include "ProductIdentity.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <filesystem>

class VellumProcessor : public virtual juce::AudioProcessor
{
public:
    VellumProcessor();
    ~VellumProcessor() override;

    /** Requests the master bypass. Any thread: the audio thread owns the ramps and picks it up. */
    virtual void setBypass (bool shouldBypass);
    bool isBypassRequested() const noexcept { return bypassRequest.load(); }

    const juce::String getName() const override;
    bool hasEditor() const override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static constexpr double bypassFadeMs = 25.0;

    // Options (message thread; read at start-up, written by the options menu).
    double windowScale = 1.0;
    float brightness = 0.0f;
    float contrast = 0.0f;
    int guiRefreshMs = 55;
    bool leftHandedMouse = false;
    bool accelerateGui = false;

    ProductIdentity identity;

    // Preset name and parameter locks: host threads and the message thread both use them, so they
    // are read and written under presetAndLockGuard and handed out as copies.
    juce::String getPresetName() const;
    /** Takes the name as a state can carry it: a character XML cannot hold, or a byte that is no
        valid UTF-8 (a file name may have either), becomes U+FFFD. */
    void setPresetName (const juce::String& name);

    /** The file last loaded or saved as a preset, exactly as the file system names it; empty once a
        name came from elsewhere (a state, the Init preset). The name is the one a state carries,
        which may name another file. */
    std::filesystem::path getPresetFile() const;
    /** Makes a file the current preset: it is kept as it is, its name as a state carries it. */
    void setPresetFile (const std::filesystem::path& file);

    // The longest path, in UTF-16 units, by which a file system we run on names a file: Windows'
    // 32,767, well beyond Linux's PATH_MAX of 4,096 bytes. A state keeps room for a preset name
    // this long, so whatever preset loads later, the state still saves within limits.
    static constexpr int longestPresetPath = 32767;

    juce::StringArray getParameterLockList() const;
    juce::String getParameterLockText() const;
    /** Sets the text and splits it at "|" into the list; empty names between separators stay. */
    void setParameterLockText (const juce::String& text);
    bool isParameterLocked (const juce::String& parameterName) const;

protected:
    /** suspendProcessing that nests: processing resumes when the outermost holder leaves. Never on
        the audio thread. */
    struct ScopedSuspension
    {
        explicit ScopedSuspension (VellumProcessor& p) : processor (p) { processor.beginSuspension(); }
        ~ScopedSuspension() { processor.endSuspension(); }
        VellumProcessor& processor;
        JUCE_DECLARE_NON_COPYABLE (ScopedSuspension)
    };

    void resetBypassRamps (double rate, double ms);

    /** Audio thread (or suspended): takes over a pending bypass request, restarting the ramps of
        the new direction. With restartRamps false the request is taken over as it stands. */
    void takeBypassRequest (bool restartRamps);

    /** Runs the crossfade between the processed channels and dryBuffer; see processAudio. */
    void crossfadeWithDry (float* const* wet, int n);

    bool bypassed = false;
    bool fullyBypassed = false;

    juce::String presetName;
    std::filesystem::path presetFile;
    juce::StringArray parameterLockList;
    juce::String parameterLockText;
    mutable juce::CriticalSection presetAndLockGuard;

    double sampleRate = 44100.0;
    int blockSize = 256;
    juce::AudioBuffer<float> workBuffer;
    juce::AudioBuffer<float> dryBuffer;

private:
    void beginSuspension();
    void endSuspension();

    juce::CriticalSection suspensionGuard;
    int suspensionDepth = 0;

    GainRamp wetIn, dryIn, wetOut, dryOut;
    std::atomic<bool> bypassRequest { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellumProcessor)
};
