// Grainfold's CLAP module: serves the processor made by createPluginFilter() to a CLAP host.
//
// Threads, as CLAP defines them:
// - main thread: entry, factory, create/destroy, activate/deactivate, parameter info and texts,
//   state, audio port queries, gui. With no editor open, JUCE's message loop runs on a thread of
//   its own (JUCE's plug-in MessageThread); while an editor is open the host's main thread drives it
//   through a host timer, so every editor call happens on JUCE's message thread.
// - audio thread: start/stop_processing, reset, process, and params.flush while active. Parameter
//   events are applied inside process at their sample offsets; changes made in the editor travel to
//   the host as output events through a fixed-size queue (no allocation, no lock on this side).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#endif

#include "ClapAbi.h"
#include "common/NativeWindow.h"

#include "processor/GrainfoldProcessor.h"
#include "processor/HostChangeThreads.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>


namespace
{
// Identifier compared against the id a host passes to createPlugin; the descriptor below carries
// the same pointer.
const char* const pluginId = GRAINFOLD_CLAP_ID;
// CLAP reads the feature list up to its terminating nullptr.
const char* const pluginFeatures[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr };

// One descriptor, shared by the factory and by every instance's plugin.desc; the fields follow the
// order of clap_plugin_descriptor_t, with the manufacturer website given as both manual and
// support link.
const clap_plugin_descriptor_t pluginDescriptor {
    { CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION },
    pluginId,
    JucePlugin_Name,
    JucePlugin_Manufacturer,
    "",
    JucePlugin_ManufacturerWebsite,
    JucePlugin_ManufacturerWebsite,
    GRAINFOLD_CLAP_VERSION_STRING,
    "",
    pluginFeatures
};

// The main-bus layouts the processor supports, offered to hosts as port configurations.
struct PortConfig
{
    // Matched by selectPortConfig against the id a host selects; portConfigInfo instead looks
    // entries up by array position.
    clap_id id;
    const char* name;
    // Main-bus channel counts, each 1 or 2, the only widths portType and channelSet distinguish.
    int inputs;
    int outputs;
};

// Each entry's id equals its array index, so the two lookups agree; a new entry must keep that or
// be found only by id.
constexpr std::array<PortConfig, 3> portConfigs { {
    { 0, "Stereo", 2, 2 },
    { 1, "Mono to Stereo", 1, 2 },
    { 2, "Mono", 1, 1 },
} };

// Any count other than 1 or 2 yields nullptr as the port type.
const char* portType (int channels) noexcept
{
    return channels == 1 ? CLAP_PORT_MONO : channels == 2 ? CLAP_PORT_STEREO : nullptr;
}

// Every count but 1 becomes stereo, so this only serves the 1- and 2-channel entries above.
juce::AudioChannelSet channelSet (int channels)
{
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

// A zero capacity writes nothing at all, so a null buffer with size 0 is not touched.
void copyText (char* dest, size_t capacity, const juce::String& text) noexcept
{
    if (capacity == 0)
        return;

    // Zero-filling first leaves every byte after the copied text at zero, not only the one
    // terminator.
    std::memset (dest, 0, capacity);
    text.copyToUTF8 (dest, capacity);
}

// One instance per host create_plugin call: it owns the processor, and its clap_plugin_t carries
// this object in plugin_data, where each static callback finds it again through self(). As a
// processor listener it collects parameter changes made outside the host; as a component listener
// it passes editor resizes on to the host.
class ClapPlugin final : private juce::AudioProcessorListener,
                         private juce::ComponentListener
{
public:
    // Members are built before this body runs, so juceInitialiser (and on Linux the message
    // thread) exist before createPluginFilter is called.
    explicit ClapPlugin (const clap_host_t* hostIn) : host (hostIn)
    {
        processor.reset (createPluginFilter());
        processor->enableAllBuses();
        // The list is taken once; a CLAP parameter id is an index into this snapshot everywhere
        // below.
        parameters = processor->getParameters();
        // Listening starts only after parameters is filled, because queueChange checks indices
        // against it.
        processor->addListener (this);

        plugin.desc = &pluginDescriptor;
        plugin.plugin_data = this;
        plugin.init = [] (const clap_plugin_t* p) { return self (p).init(); };
        // The host's destroy call is the only place the wrapper is deleted; the destructor then
        // releases everything it owns.
        plugin.destroy = [] (const clap_plugin_t* p) { delete &self (p); };
        plugin.activate = [] (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames)
        {
            return self (p).activate (rate, minFrames, maxFrames);
        };
        plugin.deactivate = [] (const clap_plugin_t* p) { self (p).deactivate(); };
        // Processing readiness comes entirely from activate, so starting and stopping need no
        // work.
        plugin.start_processing = [] (const clap_plugin_t*) { return true; };
        plugin.stop_processing = [] (const clap_plugin_t*) {};
        plugin.reset = [] (const clap_plugin_t* p) { self (p).processor->reset(); };
        plugin.process = [] (const clap_plugin_t* p, const clap_process_t* process) { return self (p).process (process); };
        plugin.get_extension = [] (const clap_plugin_t* p, const char* id) { return self (p).getExtension (id); };
        // The wrapper never asks the host for a main-thread callback, so there is nothing to run
        // here.
        plugin.on_main_thread = [] (const clap_plugin_t*) {};
    }

    // The editor goes first because editorBeingDeleted needs the processor alive; a host that
    // destroys an active plug-in still gets releaseResources called.
    ~ClapPlugin() override
    {
        destroyEditor();
        processor->removeListener (this);
        if (active)
            processor->releaseResources();
        processor.reset();
    }

    const clap_plugin_t* getClapPlugin() const noexcept { return &plugin; }

private:
    // plugin_data is set to this in the constructor, so the cast always recovers the owning
    // wrapper.
    static ClapPlugin& self (const clap_plugin_t* p) { return *static_cast<ClapPlugin*> (p->plugin_data); }

    // Returns nullptr when the host offers no get_extension; otherwise the host's pointer is cast
    // to the requested table type without further checks.
    template <typename Extension>
    const Extension* hostExtension (const char* id) const
    {
        if (host == nullptr || host->get_extension == nullptr)
            return nullptr;
        return static_cast<const Extension*> (host->get_extension (host, id));
    }

    // Each host table may come back null, and every later use checks for that before calling into
    // it.
    bool init()
    {
        hostParams = hostExtension<clap_host_params_t> (CLAP_EXT_PARAMS);
        hostGui = hostExtension<clap_host_gui_t> (CLAP_EXT_GUI);
        hostTimers = hostExtension<clap_host_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
        return true;
    }

    // -- activation (main thread) ---------------------------------------------------------------

    // Only the maximum sizes anything: every block from 0 frames up to it is served, so the minimum
    // (1..max by CLAP's rules) needs no check of its own.
    bool activate (double rate, uint32_t, uint32_t maxFrames)
    {
        // A second activate while active is refused, as is a block size of 0 or one too large for
        // the int sizes JUCE takes.
        if (active || ! GrainfoldProcessor::isUsableSampleRate (rate)
            || maxFrames == 0 || maxFrames > (uint32_t) std::numeric_limits<int>::max())
            return false;

        // The rate and block size are recorded before prepareToPlay so the processor sees them
        // while preparing.
        processor->setRateAndBufferSizeDetails (rate, (int) maxFrames);
        processor->prepareToPlay (rate, (int) maxFrames);
        // sampleRate feeds tailSamples; maxBlock is the limit process enforces on every block.
        sampleRate = rate;
        maxBlock = maxFrames;
        active = true;
        return true;
    }

    // Deactivating an inactive plug-in does nothing, so releaseResources runs once per successful
    // activate.
    void deactivate()
    {
        if (! active)
            return;
        processor->releaseResources();
        active = false;
    }

    // -- processing (audio thread) ----------------------------------------------------------------

    // CLAP_PROCESS_ERROR tells the host to discard the outputs, so a refused block writes nothing:
    // its sizes and pointers are exactly what cannot be trusted. Its parameter events still apply,
    // whatever it is refused for: dropped, they would leave the plug-in playing values the host shows
    // as changed.
    clap_process_status process (const clap_process_t* p)
    {
        // With no process structure there are no events to drain either.
        if (p == nullptr)
            return CLAP_PROCESS_ERROR;

        // A block larger than maxBlock would exceed what prepareToPlay sized the processor for.
        if (! active || p->frames_count > maxBlock)
        {
            drainParameterEvents (p->in_events, p->out_events);
            return CLAP_PROCESS_ERROR;
        }

        const auto frames = p->frames_count;
        const int layoutIn = processor->getMainBusNumInputChannels();
        const int layoutOut = processor->getMainBusNumOutputChannels();

        // Host buffers must match the active layout; the plug-in processes in place in the outputs.
        std::array<float*, 2> channels {};
        // Two slots suffice because the check below refuses any layout wider than stereo.
        const float* inputs[2] {};
        // The main output must exist with exactly the active layout's channel count (at most 2);
        // an input port, if present, must have readable pointers whenever it claims channels.
        if (p->audio_outputs_count < 1 || p->audio_outputs == nullptr || p->audio_outputs[0].data32 == nullptr
            || (int) p->audio_outputs[0].channel_count != layoutOut || layoutOut > 2
            || (p->audio_inputs_count >= 1
                && (p->audio_inputs == nullptr
                    || (p->audio_inputs[0].channel_count > 0 && p->audio_inputs[0].data32 == nullptr))))
        {
            drainParameterEvents (p->in_events, p->out_events);
            return CLAP_PROCESS_ERROR;
        }

        for (int c = 0; c < layoutOut; ++c)
            channels[(size_t) c] = p->audio_outputs[0].data32[c];

        // Without an input buffer of the layout's width the block runs on silence.
        const bool haveInput = p->audio_inputs_count >= 1 && p->audio_inputs[0].data32 != nullptr
                               && (int) p->audio_inputs[0].channel_count == layoutIn;
        // Clamped so a wider input bus could not index past the two-slot inputs array.
        const int numInputs = std::min (layoutIn, 2);
        for (int c = 0; c < numInputs; ++c)
            inputs[c] = haveInput ? p->audio_inputs[0].data32[c] : nullptr;

        const auto isNull = [] (const float* channel) { return channel == nullptr; };
        // Each channel pointer the block will use must be non-null; input pointers are only
        // checked when the input is actually used.
        if (std::any_of (channels.begin(), channels.begin() + layoutOut, isNull)
            || (haveInput && std::any_of (inputs, inputs + numInputs, isNull)))
        {
            drainParameterEvents (p->in_events, p->out_events);
            return CLAP_PROCESS_ERROR;
        }

        // Inputs are copied into the outputs so the processor can run in place; an output with no
        // matching input starts at zero. For Mono to Stereo, channel 0 gets the input and channel
        // 1 starts silent.
        for (int c = 0; c < layoutOut; ++c)
        {
            auto* out = channels[(size_t) c];
            const float* in = c < layoutIn ? inputs[c] : nullptr;
            if (in == nullptr)
                std::memset (out, 0, sizeof (float) * frames);
            else if (in != out)
                std::memcpy (out, in, sizeof (float) * frames);
        }

        // Held for the whole event and render loop, so anything else taking the processor's
        // callback lock waits until the block is finished.
        const juce::ScopedLock callbackLock (processor->getCallbackLock());

        const auto* events = p->in_events;
        const uint32_t numEvents = eventCount (events);
        uint32_t nextEvent = 0;
        // position is the first sample not yet rendered; nextEvent is the first event not yet
        // applied.
        uint32_t position = 0;

        // Each stretch of samples runs with the values of the events at or before its start.
        while (position < frames)
        {
            uint32_t stretchEnd = frames;
            // Every event stamped at or before position is applied now, and the first later one
            // ends the stretch. With 256 frames and events at 0 and 100, the event at 0 applies,
            // samples 0..99 render, then the event at 100 applies and samples 100..255 render.
            while (nextEvent < numEvents)
            {
                const auto* header = events->get (events, nextEvent);
                // A null header is not treated as a boundary; it falls through to applyEvent,
                // which ignores it, and the scan moves on.
                if (header != nullptr && header->time > position)
                {
                    // An event stamped past the block's end cannot stretch the block; it stops
                    // rendering at frames and is applied after the loop.
                    stretchEnd = std::min (frames, header->time);
                    break;
                }
                applyEvent (header);
                ++nextEvent;
            }

            // A zero-length stretch is skipped inside runStretch, which happens when an event sits
            // exactly at position.
            runStretch (channels, layoutOut, position, stretchEnd - position);
            position = stretchEnd;
        }

        // Events timed beyond the last frame still take effect, so the plug-in ends the block with
        // the values the host sent.
        for (; nextEvent < numEvents; ++nextEvent)
            applyEvent (events->get (events, nextEvent));

        // Editor changes leave only after the block's own events, in this block's output list.
        pushEditorChanges (p->out_events);
        return CLAP_PROCESS_CONTINUE;
    }

    // Renders one sub-range of the block in place; the buffer only refers to the host's memory,
    // moved on by start samples.
    void runStretch (const std::array<float*, 2>& channels, int numChannels, uint32_t start, uint32_t length)
    {
        if (length == 0)
            return;

        std::array<float*, 2> offset {};
        for (int c = 0; c < numChannels; ++c)
            offset[(size_t) c] = channels[(size_t) c] + start;

        juce::AudioBuffer<float> buffer (offset.data(), numChannels, (int) length);
        // While the processor is suspended the stretch is output as silence instead of processed.
        if (processor->isSuspended())
            buffer.clear();
        else
            processor->processBlock (buffer, midi);
    }

    // Only core-space parameter-value events of at least the full struct's size are read, so a
    // shorter or foreign event is never cast and dereferenced.
    void applyEvent (const clap_event_header_t* header)
    {
        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID
            || header->type != CLAP_EVENT_PARAM_VALUE || header->size < sizeof (clap_event_param_value_t))
            return;

        const auto* event = reinterpret_cast<const clap_event_param_value_t*> (header);
        // Ids past the parameter list are dropped without effect.
        if (event->param_id >= (clap_id) parameters.size())
            return;

        auto* parameter = parameters[(int) event->param_id];
        // Values outside 0..1 are clamped, so 1.3 is applied as 1.0.
        const auto value = (float) juce::jlimit (0.0, 1.0, event->value);
        // Marks this thread as changing values for the host, so this wrapper's own listener
        // callback, which fires during the notification below, does not queue the value back as a
        // user change.
        const HostChangeThreads::Scope fromHost (changingParameterForHost);
        parameter->setValue (value);
        // setValue alone does not notify anyone; this call lets the editor and other listeners see
        // the new value.
        parameter->sendValueChangedMessageToListeners (value);
    }

    // A list the host left without its size or get function is read as empty.
    static uint32_t eventCount (const clap_input_events_t* in)
    {
        return in != nullptr && in->size != nullptr && in->get != nullptr ? in->size (in) : 0;
    }

    // Applies a whole event list with no audio, then hands out queued editor changes; used by
    // params.flush and by every refused block.
    void drainParameterEvents (const clap_input_events_t* in, const clap_output_events_t* out)
    {
        const auto n = eventCount (in);
        for (uint32_t i = 0; i < n; ++i)
            applyEvent (in->get (in, i));

        pushEditorChanges (out);
    }

    // -- changes made in the editor, on their way to the host --------------------------------------

    struct OutgoingChange
    {
        // Either CLAP_EVENT_PARAM_VALUE or one of the two gesture types; pushChange picks the
        // event layout from it.
        uint16_t type;
        clap_id id;
        // Normalised 0..1 value for value events; gestures store 0.
        double value;
    };

    // Runs on whichever thread changed the parameter. The fifo allows one writer at a time, so the
    // spin lock serialises concurrent producers, while the audio thread reads without locking.
    void queueChange (uint16_t type, int index, double value)
    {
        // Changes the wrapper is making for the host, and indices outside the cached list, never
        // enter the queue.
        if (changingParameterForHost.includesCallingThread() || index < 0 || index >= parameters.size())
            return;

        {
            const juce::SpinLock::ScopedLockType producers (outgoingWriters);
            // When the queue is full, no slot is granted and the change is not sent.
            const auto scope = outgoing.write (1);
            if (scope.blockSize1 + scope.blockSize2 == 0)
                return; // the host is not collecting events; the value itself is already set
            const int slot = scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2;
            // The slot is filled before the write scope ends at the closing brace, and only then
            // does the reader see it as ready.
            outgoingChanges[(size_t) slot] = { type, (clap_id) index, value };
        }

        // Asks the host to run a flush or a process call soon, which is what drains the queue; the
        // request is made after the lock is released.
        if (hostParams != nullptr && hostParams->request_flush != nullptr)
            hostParams->request_flush (host);
    }

    // The single reader of the queue. Both of the fifo's regions are sent in order, and the slots
    // are freed only when the read scope is destroyed at the end of the function, after every
    // change has been copied out.
    void pushEditorChanges (const clap_output_events_t* out)
    {
        const auto ready = outgoing.getNumReady();
        const auto scope = outgoing.read (ready);
        auto send = [this, out] (int start, int count)
        {
            for (int i = start; i < start + count; ++i)
                pushChange (out, outgoingChanges[(size_t) i]);
        };
        send (scope.startIndex1, scope.blockSize1);
        send (scope.startIndex2, scope.blockSize2);
    }

    // Each change is pushed at time 0 of the current output list; what try_push returns is not
    // looked at.
    static void pushChange (const clap_output_events_t* out, const OutgoingChange& change)
    {
        if (out == nullptr || out->try_push == nullptr)
            return;

        if (change.type == CLAP_EVENT_PARAM_VALUE)
        {
            clap_event_param_value_t event {};
            // The header fields are size, time, space id, type and flags, in that order.
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            event.param_id = change.id;
            // The -1 values address the parameter as a whole, with no particular note, port,
            // channel or key.
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = change.value;
            out->try_push (out, &event.header);
        }
        else
        {
            // Gesture begin and gesture end share one event layout and differ only in the header
            // type.
            clap_event_param_gesture_t event {};
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, change.type, 0 };
            event.param_id = change.id;
            out->try_push (out, &event.header);
        }
    }

    // JUCE reports the normalised value, which matches the 0..1 range paramInfo advertises.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        queueChange (CLAP_EVENT_PARAM_VALUE, index, value);
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        queueChange (CLAP_EVENT_PARAM_GESTURE_BEGIN, index, 0.0);
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        queueChange (CLAP_EVENT_PARAM_GESTURE_END, index, 0.0);
    }

    // Other processor changes are not reported to the host.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // -- extensions ---------------------------------------------------------------------------------

    const void* getExtension (const char* id) const
    {
        if (id == nullptr)
            return nullptr;

        if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)        return &audioPortsExtension;
        if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS_CONFIG) == 0) return &audioPortsConfigExtension;
        if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)             return &paramsExtension;
        if (std::strcmp (id, CLAP_EXT_STATE) == 0)              return &stateExtension;
        if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)            return &latencyExtension;
        if (std::strcmp (id, CLAP_EXT_TAIL) == 0)               return &tailExtension;
        if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)      return &timerExtension;
       #if JUCE_LINUX || JUCE_BSD || JUCE_WINDOWS
        if (std::strcmp (id, CLAP_EXT_GUI) == 0 && processor->hasEditor()) return &guiExtension;
       #endif
        return nullptr;
    }

    // audio ports: one main input and one main output, following the processor's buses.
    static uint32_t audioPortCount (const clap_plugin_t*, bool) { return 1; }

    // A port info of index 0 is reported only when the processor has that bus.
    static bool audioPortInfo (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        auto& me = self (p);
        auto* bus = me.processor->getBus (isInput, 0);
        if (index != 0 || info == nullptr || bus == nullptr)
            return false;

        const int channels = bus->getNumberOfChannels();
        const int otherChannels = isInput ? me.processor->getMainBusNumOutputChannels()
                                          : me.processor->getMainBusNumInputChannels();
        info->id = 0;
        copyText (info->name, sizeof (info->name), bus->getName());
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = (uint32_t) channels;
        info->port_type = portType (channels);
        // Input and output share id 0, so the pair points at the port of the same id when the
        // widths match; Mono to Stereo has no in-place pair.
        info->in_place_pair = channels == otherChannels ? 0 : CLAP_INVALID_ID;
        return true;
    }

    static uint32_t portConfigCount (const clap_plugin_t*) { return (uint32_t) portConfigs.size(); }

    static bool portConfigInfo (const clap_plugin_t*, uint32_t index, clap_audio_ports_config_t* config)
    {
        if (config == nullptr || index >= portConfigs.size())
            return false;

        const auto& c = portConfigs[index];
        // Zeroed first so fields not set below read as zero.
        std::memset (config, 0, sizeof (*config));
        config->id = c.id;
        copyText (config->name, sizeof (config->name), c.name);
        config->input_port_count = 1;
        config->output_port_count = 1;
        config->has_main_input = true;
        config->main_input_channel_count = (uint32_t) c.inputs;
        config->main_input_port_type = portType (c.inputs);
        config->has_main_output = true;
        config->main_output_channel_count = (uint32_t) c.outputs;
        config->main_output_port_type = portType (c.outputs);
        return true;
    }

    // Layout changes are refused while active; an unknown id, or a layout the processor rejects in
    // setBusesLayout, also answers false.
    static bool selectPortConfig (const clap_plugin_t* p, clap_id id)
    {
        auto& me = self (p);
        if (me.active)
            return false;

        for (const auto& c : portConfigs)
        {
            if (c.id != id)
                continue;

            auto layout = me.processor->getBusesLayout();
            layout.inputBuses.getReference (0) = channelSet (c.inputs);
            layout.outputBuses.getReference (0) = channelSet (c.outputs);
            return me.processor->setBusesLayout (layout);
        }
        return false;
    }

    // params: ids are the parameter indices 0..25, values normalised 0..1.
    static uint32_t paramCount (const clap_plugin_t* p) { return (uint32_t) self (p).parameters.size(); }

    // clap_id is unsigned, so the single comparison covers every invalid id.
    juce::AudioProcessorParameter* parameterWithId (clap_id id) const
    {
        return id < (clap_id) parameters.size() ? parameters[(int) id] : nullptr;
    }

    // The index doubles as the id, and the range 0..1 makes host values the parameter's normalised
    // values.
    static bool paramInfo (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
    {
        auto* parameter = self (p).parameterWithId (index);
        if (parameter == nullptr || info == nullptr)
            return false;

        std::memset (info, 0, sizeof (*info));
        info->id = index;
        info->flags = CLAP_PARAM_IS_AUTOMATABLE;
        // No cookie is given, so the host has nothing to pass back in events.
        info->cookie = nullptr;
        // The name is limited to CLAP_NAME_SIZE - 1 characters here, and copyText further limits
        // it to the buffer's byte size.
        copyText (info->name, sizeof (info->name), parameter->getName (CLAP_NAME_SIZE - 1));
        info->min_value = 0.0;
        info->max_value = 1.0;
        info->default_value = parameter->getDefaultValue();
        return true;
    }

    // Reads the parameter's current normalised value.
    static bool paramValue (const clap_plugin_t* p, clap_id id, double* value)
    {
        auto* parameter = self (p).parameterWithId (id);
        if (parameter == nullptr || value == nullptr)
            return false;
        *value = parameter->getValue();
        return true;
    }

    // NaN is refused up front because jlimit would pass it through unchanged.
    static bool paramValueToText (const clap_plugin_t* p, clap_id id, double value, char* text, uint32_t capacity)
    {
        auto* parameter = self (p).parameterWithId (id);
        if (parameter == nullptr || text == nullptr || capacity == 0 || std::isnan (value))
            return false;
        // Any other value is clamped to 0..1 before the text is formed; the text is limited to
        // capacity - 1 characters, leaving room for the terminator.
        copyText (text, capacity, parameter->getText ((float) juce::jlimit (0.0, 1.0, value), (int) capacity - 1));
        return true;
    }

    static bool paramTextToValue (const clap_plugin_t* p, clap_id id, const char* text, double* value)
    {
        auto* parameter = self (p).parameterWithId (id);
        if (parameter == nullptr || text == nullptr || value == nullptr)
            return false;
        // The parameter keeps every answer inside its 0..1 range; a text whose number is NaN has none.
        const auto parsed = parameter->getValueForText (juce::String::fromUTF8 (text));
        if (std::isnan (parsed))
            return false;

        *value = parsed;
        return true;
    }

    // Applies the events and returns queued editor changes in one step, the same routine a refused
    // process block uses.
    static void paramFlush (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
    {
        self (p).drainParameterEvents (in, out);
    }

    // state: the processor's own chunk, unchanged.
    static bool stateSave (const clap_plugin_t* p, const clap_ostream_t* stream)
    {
        if (stream == nullptr || stream->write == nullptr)
            return false;

        juce::MemoryBlock chunk;
        self (p).processor->getStateInformation (chunk);

        auto* data = static_cast<const char*> (chunk.getData());
        uint64_t left = chunk.getSize();
        while (left > 0)
        {
            const auto written = stream->write (stream, data, left);
            if (written <= 0)
                return false;
            data += written;
            left -= (uint64_t) written;
        }
        return true;
    }

    // Reads 4096-byte blocks until a read returns 0; a negative result fails the load.
    static bool stateLoad (const clap_plugin_t* p, const clap_istream_t* stream)
    {
        if (stream == nullptr || stream->read == nullptr)
            return false;

        juce::MemoryOutputStream chunk;
        char block[4096];
        for (;;)
        {
            const auto got = stream->read (stream, block, sizeof (block));
            if (got < 0)
                return false;
            if (got == 0)
                break;
            chunk.write (block, (size_t) got);
            // The chunk is capped well inside int range because loadOwnState takes its size as an
            // int.
            if (chunk.getDataSize() > (size_t) std::numeric_limits<int>::max() / 2)
                return false;
        }

        // Anything but a complete state of ours (empty, cut short, foreign, refused by the XML
        // guard) answers false and leaves the plug-in as it was.
        auto& me = self (p);
        // loadOwnState belongs to GrainfoldProcessor, so any other processor type refuses every
        // load.
        auto* grainfold = dynamic_cast<GrainfoldProcessor*> (me.processor.get());
        if (grainfold == nullptr)
            return false;
        {
            // Marked as host-driven, so parameters changing during the load are not queued back to
            // the host.
            const HostChangeThreads::Scope fromHost (me.changingParameterForHost);
            if (! grainfold->loadOwnState (chunk.getData(), (int) chunk.getDataSize()))
                return false;
        }

        // Only after a successful load does the host hear that values and texts need reading
        // again.
        if (me.hostParams != nullptr && me.hostParams->rescan != nullptr)
            me.hostParams->rescan (me.host, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
        return true;
    }

    // A negative latency from the processor is reported as 0.
    static uint32_t latencySamples (const clap_plugin_t* p) { return (uint32_t) std::max (0, self (p).processor->getLatencySamples()); }

    // Seconds are converted at the last activated rate, or 44100 before any activation: 2.5 s at
    // 48000 Hz gives 120000 samples. Negative lengths report 0.
    static uint32_t tailSamples (const clap_plugin_t* p)
    {
        auto& me = self (p);
        return (uint32_t) juce::jmax (0.0, std::round (me.processor->getTailLengthSeconds() * me.sampleRate));
    }

    // -- editor (main thread) ------------------------------------------------------------------------

    // The editor embeds into the host's native windows: X11 on Linux, Win32 on Windows.
   #if JUCE_WINDOWS
    static constexpr const char* nativeWindowApi = CLAP_WINDOW_API_WIN32;
   #else
    // The only window API this build embeds into; guiApiSupported and guiSetParent compare against
    // it.
    static constexpr const char* nativeWindowApi = CLAP_WINDOW_API_X11;
   #endif

    // Floating windows are never offered, only embedding into a host window.
    static bool guiApiSupported (const clap_plugin_t*, const char* api, bool floating)
    {
        return api != nullptr && std::strcmp (api, nativeWindowApi) == 0 && ! floating;
    }

    static bool guiPreferredApi (const clap_plugin_t*, const char** api, bool* floating)
    {
        if (api == nullptr || floating == nullptr)
            return false;
        *api = nativeWindowApi;
        *floating = false;
        return true;
    }

    // Refuses any API or floating mode other than the one guiPreferredApi reports.
    static bool guiCreate (const clap_plugin_t* p, const char* api, bool floating)
    {
        return guiApiSupported (p, api, floating) && self (p).createEditor();
    }

    // Repeat calls while an editor exists answer true without building another.
    bool createEditor()
    {
       #if JUCE_LINUX || JUCE_BSD
        if (editor != nullptr)
            return true;

        // The editor needs its event loop on this (the host's main) thread, driven by a host timer.
        if (hostTimers == nullptr || hostTimers->register_timer == nullptr || hostTimers->unregister_timer == nullptr)
            return false;

        // The host-driven loop is taken before the timer is registered; every failure after this
        // point releases it again.
        eventLoop = std::make_unique<juce::SharedResourcePointer<juce::HostDrivenEventLoop>>();
        // A 16 ms host timer drives the editor's event loop through onTimer.
        if (! hostTimers->register_timer (host, 16, &timerId))
        {
            eventLoop.reset();
            return false;
        }

        editor.reset (processor->createEditorIfNeeded());
        if (editor == nullptr)
        {
            // Unregisters the timer that was just registered and releases the event loop.
            destroyEditor();
            return false;
        }

        editor->setOpaque (true);
        // The listener is how componentMovedOrResized learns about editor-initiated resizes.
        editor->addComponentListener (this);
        return true;
       #elif JUCE_WINDOWS
        // The host's own message loop on this thread serves JUCE's windows: no timer is needed.
        if (editor == nullptr)
        {
            editor.reset (processor->createEditorIfNeeded());
            if (editor == nullptr)
                return false;
            editor->setOpaque (true);
            editor->addComponentListener (this);
        }
        return true;
       #else
        return false;
       #endif
    }

    // Also called from the destructor and from a failed createEditor, so each part checks that it
    // exists first.
    void destroyEditor()
    {
        if (editor != nullptr)
        {
            editor->removeComponentListener (this);
            // The processor is told before the editor object is deleted.
            processor->editorBeingDeleted (editor.get());
            editor.reset();
        }

        if (timerId != CLAP_INVALID_ID && hostTimers != nullptr)
            hostTimers->unregister_timer (host, timerId);
        // Reset even when hostTimers is null, so onTimer ignores any late tick for the old id.
        timerId = CLAP_INVALID_ID;

       #if JUCE_LINUX || JUCE_BSD
        // Releasing the host-driven loop returns JUCE's events to its own message thread.
        eventLoop.reset();
       #endif
    }

    static void guiDestroy (const clap_plugin_t* p) { self (p).destroyEditor(); }

    // The editor's scale follows its size (set_size), and both window systems embed in physical
    // pixels, so a host's scale is ignored, whatever its value, as CLAP allows.
    static bool guiSetScale (const clap_plugin_t*, double) { return false; }

    // Reports the editor's current size in its own pixels.
    static bool guiGetSize (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        auto* editor = self (p).editor.get();
        if (editor == nullptr || width == nullptr || height == nullptr)
            return false;
        *width = (uint32_t) editor->getWidth();
        *height = (uint32_t) editor->getHeight();
        return true;
    }

    static bool guiCanResize (const clap_plugin_t* p)
    {
        auto* editor = self (p).editor.get();
        return editor != nullptr && editor->isResizable();
    }

    // A fixed aspect ratio is given as a ratio to 1000: 1.5 becomes 1500:1000. A ratio of 0, or no
    // constrainer, means no ratio is kept.
    static bool guiResizeHints (const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
    {
        auto* editor = self (p).editor.get();
        if (editor == nullptr || hints == nullptr || ! editor->isResizable())
            return false;

        hints->can_resize_horizontally = true;
        hints->can_resize_vertically = true;
        const auto* constrainer = editor->getConstrainer();
        const double aspect = constrainer != nullptr ? constrainer->getFixedAspectRatio() : 0.0;
        hints->preserve_aspect_ratio = aspect > 0.0;
        hints->aspect_ratio_width = aspect > 0.0 ? (uint32_t) std::round (aspect * 1000.0) : 0;
        hints->aspect_ratio_height = aspect > 0.0 ? 1000 : 0;
        return true;
    }

    static bool guiAdjustSize (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        auto* editor = self (p).editor.get();
        if (editor == nullptr || width == nullptr || height == nullptr || ! editor->isResizable())
            return false;

        // Host sizes beyond int range are first clamped to the largest int.
        auto bounds = juce::Rectangle<int> (toInt (*width), toInt (*height));
        if (auto* constrainer = editor->getConstrainer())
        {
            const auto current = editor->getBounds();
            // Only the bottom and right edges count as stretching, so the constrainer trims the
            // size while keeping the top-left corner fixed.
            constrainer->checkBounds (bounds, current, {}, false, false, true, true);
        }
        *width = (uint32_t) bounds.getWidth();
        *height = (uint32_t) bounds.getHeight();
        return true;
    }

    // A host is to ask adjust_size first; a size outside the editor's limits is refused and leaves the
    // editor as it is. Taken as given, a huge size wraps (X11 sizes are 16-bit) or exhausts memory for
    // the window's image.
    static bool guiSetSize (const clap_plugin_t* p, uint32_t width, uint32_t height)
    {
        // The size is checked against the editor's limits before any change is made.
        auto& me = self (p);
        if (me.editor == nullptr || ! isWithinLimits (*me.editor, width, height))
            return false;
        // While this is set, componentMovedOrResized does not send the host's own size back to it
        // as a resize request.
        const juce::ScopedValueSetter<bool> fromHost (me.hostIsResizing, true);
        me.editor->setSize ((int) width, (int) height);
        return true;
    }

    // A fixed-size editor, or one without a constrainer, accepts only exactly its current size.
    static bool isWithinLimits (juce::AudioProcessorEditor& editor, uint32_t width, uint32_t height)
    {
        const auto* constrainer = editor.getConstrainer();
        if (! editor.isResizable() || constrainer == nullptr)
            return width == (uint32_t) editor.getWidth() && height == (uint32_t) editor.getHeight();

        const auto within = [] (uint32_t v, int lowest, int highest)
        { return (int64_t) v >= (int64_t) lowest && (int64_t) v <= (int64_t) highest; };
        return within (width, constrainer->getMinimumWidth(), constrainer->getMaximumWidth())
            && within (height, constrainer->getMinimumHeight(), constrainer->getMaximumHeight());
    }

    // Host sizes are unsigned; beyond int they mean "as large as possible", never a negative size.
    static int toInt (uint32_t v) { return (int) juce::jmin (v, (uint32_t) std::numeric_limits<int>::max()); }

    // The window's API must be this build's native API, and the handle must pass isNativeWindow.
    static bool guiSetParent (const clap_plugin_t* p, const clap_window_t* window)
    {
        auto* editor = self (p).editor.get();
        if (editor == nullptr || window == nullptr || window->api == nullptr
            || std::strcmp (window->api, nativeWindowApi) != 0)
            return false;

       #if JUCE_WINDOWS
        void* const parent = window->win32;
       #else
        // X11 windows arrive as an integer id, carried as a pointer to reach the same check and
        // addToDesktop.
        void* const parent = (void*) window->x11;
       #endif
        if (parent == nullptr || ! grainfold::plugin::isNativeWindow (parent))
            return false;

        // JUCE keeps an existing window (and its old parent) when the style is unchanged, so a new
        // parent needs a new window.
        editor->setVisible (false);
        if (editor->isOnDesktop())
            editor->removeFromDesktop();
        // Style 0 with the host's window as native parent embeds the editor as a child of that
        // window.
        editor->addToDesktop (0, parent);
        editor->setVisible (true);
        return true;
    }


    // Transient windows are not supported, and a suggested title is ignored.
    static bool guiSetTransient (const clap_plugin_t*, const clap_window_t*) { return false; }
    static void guiSuggestTitle (const clap_plugin_t*, const char*) {}

    // Showing or hiding only changes the editor's visibility; the native window stays attached.
    static bool guiShow (const clap_plugin_t* p)
    {
        auto* editor = self (p).editor.get();
        if (editor == nullptr)
            return false;
        editor->setVisible (true);
        return true;
    }

    static bool guiHide (const clap_plugin_t* p)
    {
        auto* editor = self (p).editor.get();
        if (editor == nullptr)
            return false;
        editor->setVisible (false);
        return true;
    }

    // Ticks for any other timer id are ignored; on other platforms the timer does nothing.
    static void onTimer (const clap_plugin_t* p, clap_id id)
    {
       #if JUCE_LINUX || JUCE_BSD
        auto& me = self (p);
        if (id == me.timerId && me.eventLoop != nullptr)
            (*me.eventLoop)->processPendingEvents();
       #else
        juce::ignoreUnused (p, id);
       #endif
    }

    // Moves are ignored, as are resizes the host itself made; only a resize started in the editor
    // asks the host to resize its window.
    void componentMovedOrResized (juce::Component& component, bool, bool wasResized) override
    {
        if (! wasResized || hostIsResizing || &component != editor.get())
            return;
        if (hostGui != nullptr && hostGui->request_resize != nullptr)
            hostGui->request_resize (host, (uint32_t) component.getWidth(), (uint32_t) component.getHeight());
    }

    // -- extension tables ----------------------------------------------------------------------------

    static constexpr clap_plugin_audio_ports_t audioPortsExtension { audioPortCount, audioPortInfo };
    static constexpr clap_plugin_audio_ports_config_t audioPortsConfigExtension { portConfigCount, portConfigInfo,
                                                                                 selectPortConfig };
    // Function order in this table: count, info, value, value-to-text, text-to-value, flush.
    static constexpr clap_plugin_params_t paramsExtension { paramCount, paramInfo, paramValue,
                                                           paramValueToText, paramTextToValue, paramFlush };
    static constexpr clap_plugin_state_t stateExtension { stateSave, stateLoad };
    static constexpr clap_plugin_latency_t latencyExtension { latencySamples };
    static constexpr clap_plugin_tail_t tailExtension { tailSamples };
    static constexpr clap_plugin_timer_support_t timerExtension { onTimer };
    static constexpr clap_plugin_gui_t guiExtension { guiApiSupported, guiPreferredApi, guiCreate, guiDestroy,
                                                      guiSetScale, guiGetSize, guiCanResize, guiResizeHints,
                                                      guiAdjustSize, guiSetSize, guiSetParent, guiSetTransient,
                                                      guiSuggestTitle, guiShow, guiHide };

    // -- fields --------------------------------------------------------------------------------------

    const clap_host_t* const host;
    // Host tables cached in init; any of them may stay null.
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_timer_support_t* hostTimers = nullptr;

    // Declared before processor, so JUCE is set up before the processor is made and shut down only
    // after it is destroyed.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
   #if JUCE_LINUX || JUCE_BSD
    // Shared across all instances; runs JUCE's message loop on its own thread while no editor
    // drives it.
    juce::SharedResourcePointer<juce::MessageThread> messageThread;
    // Present only while an editor exists; created in createEditor and released in destroyEditor.
    std::unique_ptr<juce::SharedResourcePointer<juce::HostDrivenEventLoop>> eventLoop;
   #endif

    std::unique_ptr<juce::AudioProcessor> processor;
    // Pointers into the processor's own parameters, valid as long as processor lives.
    juce::Array<juce::AudioProcessorParameter*> parameters;
    // Passed to every processBlock call; this wrapper itself adds no events to it.
    juce::MidiBuffer midi;
    // The structure the host holds; its address is what createPlugin returns.
    clap_plugin_t plugin {};

    bool active = false;
    double sampleRate = 44100.0;
    uint32_t maxBlock = 0;

    // Slots for editor changes waiting between one flush or process call and the next.
    static constexpr int outgoingCapacity = 1024;
    juce::AbstractFifo outgoing { outgoingCapacity };
    std::array<OutgoingChange, (size_t) outgoingCapacity> outgoingChanges {};
    // Taken only by producers in queueChange; the reader never takes it.
    juce::SpinLock outgoingWriters;

    // The threads on which the wrapper itself is changing parameters (host events, a state load):
    // what they change is not echoed back to the host as if the user had made it.
    HostChangeThreads changingParameterForHost;

    // At most one editor; the host's gui calls each work on this one.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    // CLAP_INVALID_ID while no host timer is registered.
    clap_id timerId = CLAP_INVALID_ID;
    // Set only for the duration of guiSetSize.
    bool hostIsResizing = false;

    JUCE_DECLARE_NON_COPYABLE (ClapPlugin)
};

// -- factory and entry ----------------------------------------------------------------------------

uint32_t CLAP_ABI pluginCount (const clap_plugin_factory_t*) { return 1; }

// The index is not checked; with a count of 1 only index 0 is meant.
const clap_plugin_descriptor_t* CLAP_ABI pluginDescriptorAt (const clap_plugin_factory_t*, uint32_t)
{
    return &pluginDescriptor;
}

// An unknown id is logged and refused, as is a missing host or one reporting a CLAP major version
// below 1. A created wrapper belongs to the host until it calls destroy.
const clap_plugin_t* CLAP_ABI createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* id)
{
    if (id == nullptr || std::strcmp (id, pluginId) != 0)
    {
        std::cout << "Warning: CLAP asked for plugin_id '" << (id != nullptr ? id : "") << "' and JuceCLAPWrapper ID is '"
                  << pluginId << "'" << std::endl;
        return nullptr;
    }

    if (host == nullptr || host->clap_version.major < 1)
        return nullptr;

    auto* wrapper = new ClapPlugin (host);
    return wrapper->getClapPlugin();
}

// Function order: count, descriptor, create.
const clap_plugin_factory_t pluginFactory { pluginCount, pluginDescriptorAt, createPlugin };

// Nothing is set up or torn down per library load; all state lives in instances.
bool CLAP_ABI entryInit (const char*) { return true; }
void CLAP_ABI entryDeinit() {}

// Only the plug-in factory is offered; any other id, or null, answers nullptr.
const void* CLAP_ABI entryFactory (const char* id)
{
    return id != nullptr && std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &pluginFactory : nullptr;
}
} // namespace

// The symbol a CLAP host looks up in the library; its version comes from the CLAP headers in use.
extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    { CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION },
    entryInit,
    entryDeinit,
    entryFactory
};
