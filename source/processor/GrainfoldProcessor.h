// The product processor: owns the 26 parameters and the engine, and runs the audio path.
#pragma once

#include "FloatParameter.h"
#include "VellumProcessor.h"
#include "engine/EffectEngine.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <memory>

class SharedData;
namespace vellum { class VellumLookAndFeel; class PluginNotifications; }

class GrainfoldProcessor : public VellumProcessor
{
public:
    using ModuleOrder = std::array<int, EffectEngine::numModules>;

    GrainfoldProcessor();
    ~GrainfoldProcessor() override;

    // juce::AudioProcessor
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void reset() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;

    /** True for a rate every unit runs stably and bounded at. Both wrappers refuse any other rate
        where their format lets a plug-in refuse; prepareToPlay itself still takes whatever it gets. */
    static bool isUsableSampleRate (double rate) noexcept;

    // Below 63 Hz the distortion's DC blocker (pole 1 - 126 / rate) leaves the unit circle and the
    // output grows to 1e38; from 70 Hz up every unit stays bounded, at ordinary and extreme settings.
    // The floor keeps a wide margin above that and stays below the slowest real interface (8 kHz).
    static constexpr double lowestUsableSampleRate = 1000.0;
    // The fastest rate interfaces run. From about 1.4 MHz the tilt shelves (single precision, at a
    // 100 Hz cutoff) grow without bound, and the delay lines and activation grow with the rate.
    static constexpr double highestUsableSampleRate = 768000.0;
    // The longest block the engine and the work and dry buffers are built for; longer blocks run in
    // slices of it, so activation costs the same whatever maximum block a host announces. 8192 is
    // the largest buffer hosts commonly offer for playback; a slice boundary costs a few calls.
    static constexpr int largestEngineBlock = 8192;

    // What the editor shows and draws with (message thread).
    vellum::VellumLookAndFeel& getVellumLookAndFeel() noexcept      { return *lookAndFeel; }
    SharedData& getSharedData() noexcept                            { return *sharedData; }
    vellum::PluginNotifications& getNotifications() noexcept        { return *notifications; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    /** setStateInformation for a host that wants an answer: false, and nothing changed, unless the
        data is a complete state of this plug-in whose settings element the guard accepts. */
    bool loadOwnState (const void* data, int sizeInBytes);

    /** The AAX plug-in id of a main-bus layout: jcaa.. for Native, jyaa.. for AudioSuite. */
    juce::int32 getPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                             const juce::AudioChannelSet& mainOutputLayout,
                                             bool idForAudioSuite) const;
   #if JUCE_MAJOR_VERSION == 7 && JUCE_BUILDNUMBER < 6 && JUCE_MINOR_VERSION == 0
    juce::int32 getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out,
                                                bool audioSuite) const override
    {
        return getPluginIDForMainBusConfig (in, out, audioSuite);
    }
   #endif

    // Parameters -----------------------------------------------------------------------------
    FloatParameter* getParameterAt (int index) const { return parameters[(size_t) index]; }

    /** Called by FloatParameter::setValue on any thread: marks the value for the audio thread. */
    void parameterChanged (int index, float newValue);

    // Module order: one atomic word, written by state, presets, clipboard, dragging and the
    // randomizer, read by the audio thread once per block. -------------------------------------
    ModuleOrder getModuleOrder() const noexcept;
    /** Returns false, and keeps the current order, unless the order is a permutation of 0..5. */
    bool setModuleOrder (const ModuleOrder& order) noexcept;
    static bool isPermutation (const ModuleOrder& order) noexcept;

    void setVinylEnvelope (bool on) noexcept { vinylEnvelope.store (on); }
    bool getVinylEnvelope() const noexcept   { return vinylEnvelope.load(); }
    std::atomic<bool> allowModulesToMove { true };

    // Options: read once at start-up, saved by the editor and the options menu. -----------------
    void loadGlobalOptions();
    /** Writes the five product options; one this instance has not changed since it read or last
        saved it keeps what the file holds now, so another instance's change survives. */
    bool saveProductOptions();

    // The settings element: host state, presets and clipboard. --------------------------------
    juce::XmlElement createSettingsXml();
    /** A null element, or one with another tag, applies nothing. With isPreset, locked
        parameters keep their values. */
    void applySettingsXml (const juce::XmlElement* element, bool isPreset);

    // Presets and clipboard (message thread; the Init preset at construction). ----------------
    void loadPresetFile (const juce::String& path);
    juce::Result savePresetFile (const juce::File& file);
    /** A preset file named exactly as the file system holds it (as the preset menu lists it): the
        load and the save act on this file and no other, whatever its name. It becomes the current
        preset (getPresetFile); the name a state carries is made from it. An empty path names no
        preset: the name becomes empty and nothing loads. */
    void loadExactPresetFile (const std::filesystem::path& file);
    /** The failure's message says why (the name too long, the disk full, no permission, the
        folder gone). */
    juce::Result saveExactPresetFile (const std::filesystem::path& file);
    void loadInitPresetOrDefaults();
    void copySettingsToClipboard();
    void pasteSettingsFromClipboard();

    /** For tests and the editor: the engine, null before the first prepare. */
    const EffectEngine* getEngine() const noexcept { return engine.get(); }
    bool isFullyBypassed() const noexcept { return fullyBypassed; }

private:
    struct ProductOptions
    {
        double windowScale = 1.0;
        float brightness = 0.0f;
        float contrast = 0.0f;
        bool vinylEnvelope = false;
        bool allowModulesToMove = true;
    };
    ProductOptions currentProductOptions() const;
    void renderSkinImages();
    void applyStateXml (const juce::XmlElement& element);
    /** Applies the preset in the file, when it is one; locked parameters keep their values. */
    void applyPresetFrom (const std::filesystem::path& file);

    void ensureEngine (int n);
    void pushAllValuesToEngine();
    void applyPendingChanges();
    void processAudio (float* left, float* right, int n);

    static juce::uint32 packOrder (const ModuleOrder&) noexcept;
    static ModuleOrder unpackOrder (juce::uint32) noexcept;

    std::array<FloatParameter*, FloatParameter::numParameters> parameters {};
    std::atomic<juce::uint32> moduleOrderWord;
    std::atomic<bool> vinylEnvelope { false };
    std::atomic<juce::uint32> changedParameters { 0 };

    ProductOptions productOptionsAsRead;

    std::unique_ptr<EffectEngine> engine;
    ModuleOrder engineOrder {};
    bool engineVinylEnvelope = false;

    std::unique_ptr<vellum::PluginNotifications> notifications;
    std::unique_ptr<vellum::VellumLookAndFeel> lookAndFeel;
    std::shared_ptr<SharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrainfoldProcessor)
};
