# VST3 wrapper, audio-processor side: what a host hands to setupProcessing and process is checked
# before it is used.
# - setupProcessing refuses (kResultFalse, nothing changed) a rate the processor's units cannot run
#   at (NaN and infinity included) and a maximum block of zero or less; JUCE 7.0.5 took both, and the
#   next process call crashed.
# - process refuses (kInvalidArgument, no memory touched) a negative sample count, a negative bus or
#   channel count, bus arrays missing where the counts say buses are, and missing channel pointers
#   in a bus the host has activated. JUCE read through all of these.
# - process with samples before setActive clears the outputs it was given and answers kResultFalse;
#   JUCE handed back whatever the host's buffers held. A call without samples is a parameter flush,
#   whatever buses it names, active or not.
# - The parameter changes of every call are applied before any of these checks: a host sends a change
#   once, in a flush or with audio that is refused, and expects the processor to play it from then on.
#   Applying a change stores the parameter's value; the next block or prepare hands it to the engine.
# - A process call longer than the block the wrapper prepared for (a host that announces less
#   than it sends, or lowers the maximum while active) runs in slices of the prepared size, so the
#   scratch buffers are never overrun and the audio is the same as in blocks of that size.
# The slice bookkeeping is sized when the wrapper prepares, never on the audio thread. The wrapper's
# scratch buffers are sized for at most the processor's largest engine block, whatever maximum the
# host announces; longer calls run in slices of it.
# The processor's own checks are reached through two functions the plug-in defines
# (source/processor/Vst3WrapperHooks.cpp); setState's code (juce_VST3_Wrapper_setState.inc) uses
# the state one.
set(_vst3_wrapper "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")

grainfold_replace_in_juce_copy ("${_vst3_wrapper}"
    "namespace juce\n{\n\nusing namespace Steinberg;\n"
    "// Grainfold: the processor's checks, defined in the plug-in's code.\nbool grainfoldVst3LoadOwnState (juce::AudioProcessor&, const void* data, int sizeInBytes);\nbool grainfoldVst3IsUsableSampleRate (double rate) noexcept;\nint grainfoldVst3LargestBlock() noexcept;\n\nnamespace juce\n{\n\nusing namespace Steinberg;\n"
    "the wrapper's namespace opening")

grainfold_replace_in_juce_copy ("${_vst3_wrapper}"
    "        if (canProcessSampleSize (newSetup.symbolicSampleSize) != kResultTrue)\n            return kResultFalse;\n\n        processSetup = newSetup;"
    "        if (canProcessSampleSize (newSetup.symbolicSampleSize) != kResultTrue\n             || ! grainfoldVst3IsUsableSampleRate (newSetup.sampleRate)\n             || newSetup.maxSamplesPerBlock <= 0)\n            return kResultFalse;\n\n        processSetup = newSetup;"
    "setupProcessing's sample-size check")

# The parameter changes move to the start of process (below), before any check of the buffers.
grainfold_replace_in_juce_copy ("${_vst3_wrapper}"
    "        midiBuffer.clear();\n\n        if (data.inputParameterChanges != nullptr)\n            processParameterChanges (*data.inputParameterChanges);\n"
    ""
    "the parameter changes of process")

grainfold_replace_in_juce_copy ("${_vst3_wrapper}"
    "    tresult PLUGIN_API process (Vst::ProcessData& data) override\n    {\n        if (pluginInstance == nullptr)\n            return kResultFalse;\n"
    "    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        if (pluginInstance == nullptr)
            return kResultFalse;

        // The host's parameter changes apply whatever else the call holds: a host sends them once,
        // in a flush (no samples; with or without buses, active or not) or with audio we refuse.
        // They only store values, which the next prepare or block hands to the engine.
        midiBuffer.clear();

        if (data.inputParameterChanges != nullptr)
            processParameterChanges (*data.inputParameterChanges);

        const auto readable = processSetup.symbolicSampleSize == Vst::kSample64 ? hostBuffersAreReadable<double> (data)
                                                                                : hostBuffersAreReadable<float>  (data);
        if (! readable)
            return kInvalidArgument;

        if (! active && data.numSamples != 0)
        {
            clearHostOutputs (data);
            return kResultFalse;
        }
"
    "the start of process")

# Inactive, a call without samples is a flush whatever buses it names: nothing is prepared to play.
grainfold_replace_in_juce_copy ("${_vst3_wrapper}"
    "        if (data.numSamples != 0 || data.numInputs != 0 || data.numOutputs != 0)\n        {\n            if      (processSetup.symbolicSampleSize"
    "        if (active && (data.numSamples != 0 || data.numInputs != 0 || data.numOutputs != 0))\n        {\n            if      (processSetup.symbolicSampleSize"
    "the flush check of process")

grainfold_replace_in_juce_copy ("${_vst3_wrapper}"
    "            if      (processSetup.symbolicSampleSize == Vst::kSample32) processAudio<float>  (data);\n            else if (processSetup.symbolicSampleSize == Vst::kSample64) processAudio<double> (data);\n            else jassertfalse;\n"
    "            bool processed = false;

            if      (processSetup.symbolicSampleSize == Vst::kSample32) processed = processAudioInSlices<float>  (data);
            else if (processSetup.symbolicSampleSize == Vst::kSample64) processed = processAudioInSlices<double> (data);
            else jassertfalse;

            if (! processed)
            {
                clearHostOutputs (data);
                return kResultFalse;
            }
"
    "the sample-size dispatch of process")

grainfold_replace_in_juce_copy ("${_vst3_wrapper}"
    "    template <typename FloatType>\n    void processAudio (Vst::ProcessData& data)\n    {\n"
    "    // Grainfold: the checks and slices of process. --------------------------------------------

    // Every count is non-negative, every bus array the counts promise is there, and a bus the host
    // activated has all its channels. An inactive bus may come without channels: JUCE skips it.
    template <typename FloatType>
    static bool busesAreReadable (Vst::AudioBusBuffers* buses, int32 count, const std::vector<DynamicChannelMapping>& map)
    {
        if (count < 0 || (count > 0 && buses == nullptr))
            return false;

        for (int32 i = 0; i < count; ++i)
        {
            const auto numChannels = buses[i].numChannels;

            if (numChannels < 0)
                return false;

            if (numChannels == 0 || (size_t) i >= map.size() || ! map[(size_t) i].isHostActive())
                continue;

            auto** channels = getAudioBusPointer (detail::Tag<FloatType>{}, buses[i]);

            if (channels == nullptr || std::any_of (channels, channels + numChannels, [] (auto* c) { return c == nullptr; }))
                return false;
        }

        return true;
    }

    template <typename FloatType>
    bool hostBuffersAreReadable (Vst::ProcessData& data) const
    {
        return data.numSamples >= 0
            && busesAreReadable<FloatType> (data.inputs,  data.numInputs,  bufferMapper.getInputMap())
            && busesAreReadable<FloatType> (data.outputs, data.numOutputs, bufferMapper.getOutputMap());
    }

    // Clears every output channel the host gave (after hostBuffersAreReadable).
    void clearHostOutputs (Vst::ProcessData& data) const
    {
        for (int32 i = 0; i < data.numOutputs; ++i)
        {
            auto& bus = data.outputs[i];

            for (int32 c = 0; c < bus.numChannels; ++c)
            {
                if (processSetup.symbolicSampleSize == Vst::kSample64)
                {
                    if (bus.channelBuffers64 != nullptr && bus.channelBuffers64[c] != nullptr)
                        FloatVectorOperations::clear (bus.channelBuffers64[c], data.numSamples);
                }
                else if (bus.channelBuffers32 != nullptr && bus.channelBuffers32[c] != nullptr)
                {
                    FloatVectorOperations::clear (bus.channelBuffers32[c], data.numSamples);
                }
            }
        }
    }

    // Sized by preparePlugin: a copy of each bus the host may send, and room for its channel
    // pointers moved to the start of a slice.
    void prepareSlices (int blockSize)
    {
        preparedBlockSize = jmax (1, blockSize);

        const auto& inputs = bufferMapper.getInputMap();
        const auto& outputs = bufferMapper.getOutputMap();
        size_t widest = 0;

        for (const auto* map : { &inputs, &outputs })
            for (const auto& bus : *map)
                widest = jmax (widest, bus.size());

        sliceInputBuses = inputs.size();
        sliceChannelsPerBus = widest;
        sliceBuses.resize (inputs.size() + outputs.size());
        sliceChannels32.resize (sliceBuses.size() * widest);
        sliceChannels64.resize (sliceBuses.size() * widest);
    }

    float**  sliceChannels (detail::Tag<float>)   { return sliceChannels32.data(); }
    double** sliceChannels (detail::Tag<double>)  { return sliceChannels64.data(); }

    // Copies the host's buses into the slice buses from firstSlot on, channels moved by start.
    template <typename FloatType>
    void moveBuses (Vst::AudioBusBuffers* from, int32 count, size_t firstSlot, int32 start)
    {
        for (int32 i = 0; i < count; ++i)
        {
            const auto slot = firstSlot + (size_t) i;
            auto& bus = sliceBuses[slot];
            bus = from[i];

            if (auto** channels = getAudioBusPointer (detail::Tag<FloatType>{}, from[i]))
            {
                auto** moved = sliceChannels (detail::Tag<FloatType>{}) + slot * sliceChannelsPerBus;

                for (int32 c = 0; c < from[i].numChannels; ++c)
                    moved[c] = channels[c] != nullptr ? channels[c] + start : nullptr;

                getAudioBusPointer (detail::Tag<FloatType>{}, bus) = moved;
            }
        }
    }

    template <typename FloatType>
    bool slicesHoldBuses (Vst::AudioBusBuffers* buses, int32 count, size_t slots) const
    {
        if ((size_t) count > slots)
            return false;

        return std::none_of (buses, buses + count, [this] (auto& bus)
        {
            return getAudioBusPointer (detail::Tag<FloatType>{}, bus) != nullptr && (size_t) bus.numChannels > sliceChannelsPerBus;
        });
    }

    // Runs a call longer than the prepared block in slices of it. False when the host's buses do
    // not fit the slice bookkeeping (more buses or channels than the plug-in has); nothing ran then.
    template <typename FloatType>
    bool processAudioInSlices (Vst::ProcessData& data)
    {
        if (data.numSamples <= preparedBlockSize)
        {
            processAudio<FloatType> (data);
            return true;
        }

        if (! slicesHoldBuses<FloatType> (data.inputs, data.numInputs, sliceInputBuses)
             || ! slicesHoldBuses<FloatType> (data.outputs, data.numOutputs, sliceBuses.size() - sliceInputBuses))
            return false;

        auto slice = data;
        slice.inputs  = data.numInputs  > 0 ? sliceBuses.data() : data.inputs;
        slice.outputs = data.numOutputs > 0 ? sliceBuses.data() + sliceInputBuses : data.outputs;

        for (int32 start = 0; start < data.numSamples; start += preparedBlockSize)
        {
            slice.numSamples = jmin (preparedBlockSize, data.numSamples - start);
            moveBuses<FloatType> (data.inputs,  data.numInputs,  0, start);
            moveBuses<FloatType> (data.outputs, data.numOutputs, sliceInputBuses, start);
            processAudio<FloatType> (slice);
        }

        return true;
    }

    int32 preparedBlockSize = 1;
    std::vector<Vst::AudioBusBuffers> sliceBuses;
    std::vector<float*> sliceChannels32;
    std::vector<double*> sliceChannels64;
    size_t sliceInputBuses = 0, sliceChannelsPerBus = 0;

    //==============================================================================
    template <typename FloatType>
    void processAudio (Vst::ProcessData& data)
    {
"
    "processAudio's opening")

grainfold_replace_in_juce_copy ("${_vst3_wrapper}"
    "        bufferMapper.updateFromProcessor (p);\n        bufferMapper.prepare (bufferSize);\n    }\n"
    "        bufferMapper.updateFromProcessor (p);\n        const auto largestBlock = jmin (bufferSize, grainfoldVst3LargestBlock());\n        bufferMapper.prepare (largestBlock);\n        prepareSlices (largestBlock);\n    }\n"
    "preparePlugin's buffer preparation")
