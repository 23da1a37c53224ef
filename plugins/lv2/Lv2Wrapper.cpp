// Grainfold's LV2 module: serves the processor to LV2 hosts, in three layouts (Lv2Ports.h), with an
// X11 editor in the same binary.
//
// Threads, as LV2 defines them:
// - instantiation class (instantiate, activate, deactivate, cleanup, state save): never while run
//   runs. State restore may also run beside run (the bundle offers state:threadSafeRestore): the
//   processor takes state through atomics and its callback lock, which run only ever tries.
// - audio class: connect_port and run. run reads the control ports, applies what the host changed
//   and processes; it never allocates, locks or waits.
// - UI thread: the editor. While it is open the host's idle calls drive JUCE's message loop on that
//   thread; changes made in the editor (or by a state restore) go to the host through its
//   write_function, since the host owns the input control ports and would otherwise put its old
//   values back.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include <lv2/core/lv2.h>
#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "Lv2Ports.h"
#include "common/NativeWindow.h"
#include "processor/GrainfoldProcessor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <set>

namespace
{
using namespace grainfold::lv2;

// Blocks longer than this run in slices of it; the processor is prepared for exactly this length.
constexpr int sliceLength = GrainfoldProcessor::largestEngineBlock;
constexpr juce::uint32 allParameters = (1u << numParameterPorts) - 1u;

const void* featureData (const LV2_Feature* const* features, const char* uri)
{
    if (features == nullptr)
        return nullptr;
    for (auto* const* f = features; *f != nullptr; ++f)
        if ((*f)->URI != nullptr && std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

bool sameBits (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

class Lv2Plugin;

// The instances alive in this module: an editor opens only on one of them, whatever handle a host
// passes as instance access.
std::mutex liveInstancesLock;
std::set<const Lv2Plugin*> liveInstances;

bool isLiveInstance (const void* handle)
{
    const std::lock_guard<std::mutex> lock (liveInstancesLock);
    return liveInstances.count (static_cast<const Lv2Plugin*> (handle)) != 0;
}

class Lv2Plugin final : private juce::AudioProcessorListener
{
public:
    Lv2Plugin (const Layout& layoutIn, double rate, const LV2_URID_Map& map)
        : layout (layoutIn),
          sampleRate (rate),
          stateKey (map.map (map.handle, stateKeyUri)),
          chunkType (map.map (map.handle, LV2_ATOM__Chunk))
    {
        processor.reset (dynamic_cast<GrainfoldProcessor*> (createPluginFilter()));
        jassert (processor != nullptr);

        auto buses = processor->getBusesLayout();
        buses.inputBuses.getReference (0) = channelSet (layout.inputs);
        buses.outputBuses.getReference (0) = channelSet (layout.outputs);
        processor->setBusesLayout (buses);
        processor->enableAllBuses();
        processor->setRateAndBufferSizeDetails (sampleRate, sliceLength);

        // Until the host writes a port, it holds the default the Turtle file gives it.
        for (int i = 0; i < (int) numParameterPorts; ++i)
        {
            lowest[(size_t) i] = portMinimum (i);
            highest[(size_t) i] = portMaximum (i);
            lastSeen[(size_t) i] = portDefault (i);
        }

        processor->addListener (this);

        const std::lock_guard<std::mutex> lock (liveInstancesLock);
        liveInstances.insert (this);
    }

    ~Lv2Plugin() override
    {
        {
            const std::lock_guard<std::mutex> lock (liveInstancesLock);
            liveInstances.erase (this);
        }
        processor->removeListener (this);
        if (active)
            processor->releaseResources();
        processor.reset();
    }

    GrainfoldProcessor& getProcessor() noexcept { return *processor; }

    // -- instantiation class ------------------------------------------------------------------------

    void activate()
    {
        if (active)
            return;
        scratch.setSize (2, sliceLength, false, true, false);
        processor->setRateAndBufferSizeDetails (sampleRate, sliceLength);
        processor->prepareToPlay (sampleRate, sliceLength);
        active = true;
    }

    void deactivate()
    {
        if (! active)
            return;
        processor->releaseResources();
        active = false;
    }

    // -- audio class --------------------------------------------------------------------------------

    void connectPort (uint32_t port, void* data) noexcept
    {
        auto* samples = static_cast<float*> (data);
        if (port < numParameterPorts)
            controls[port] = samples;
        else if (port == latencyPort)
            latency = samples;
        else if (port < firstAudioPort + (uint32_t) layout.inputs)
            inputs[port - firstAudioPort] = samples;
        else if (port < numPorts (layout))
            outputs[port - firstAudioPort - (uint32_t) layout.inputs] = samples;
    }

    // The host's control values apply whatever else the call holds: a block refused for its audio
    // ports must not leave the plug-in playing values the host shows as changed.
    void run (uint32_t frames) noexcept
    {
        applyControlPorts();

        if (latency != nullptr)
            *latency = (float) processor->getLatencySamples();

        const bool outputsConnected = std::all_of (outputs.begin(), outputs.begin() + layout.outputs,
                                                   [] (const float* o) { return o != nullptr; });
        if (! active || ! outputsConnected)
        {
            for (int c = 0; c < layout.outputs; ++c)
                if (outputs[(size_t) c] != nullptr)
                    std::memset (outputs[(size_t) c], 0, sizeof (float) * frames);
            return;
        }

        // Each slice goes through buffers of our own, so a host may hand any input and output the
        // same memory. An input port left unconnected plays silence.
        for (uint32_t start = 0; start < frames; start += (uint32_t) sliceLength)
        {
            const int length = (int) std::min<uint32_t> ((uint32_t) sliceLength, frames - start);

            for (int c = 0; c < layout.outputs; ++c)
            {
                auto* slice = scratch.getWritePointer (c);
                const float* in = c < layout.inputs ? inputs[(size_t) c] : nullptr;
                if (in != nullptr)
                    std::memcpy (slice, in + start, sizeof (float) * (size_t) length);
                else
                    std::memset (slice, 0, sizeof (float) * (size_t) length);
            }

            juce::AudioBuffer<float> buffer (scratch.getArrayOfWritePointers(), layout.outputs, length);
            processSlice (buffer);

            for (int c = 0; c < layout.outputs; ++c)
                std::memcpy (outputs[(size_t) c] + start, scratch.getReadPointer (c), sizeof (float) * (size_t) length);
        }
    }

    // -- state --------------------------------------------------------------------------------------

    // The processor's own chunk, the same bytes the other formats' states hold.
    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle)
    {
        if (store == nullptr)
            return LV2_STATE_ERR_UNKNOWN;

        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
        return store (handle, stateKey, chunk.getData(), chunk.getSize(), chunkType,
                      LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }

    // Anything but a complete state of ours (missing, of another type, cut short, foreign, refused
    // by the XML guard) answers an error and leaves the plug-in as it was.
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
    {
        if (retrieve == nullptr)
            return LV2_STATE_ERR_UNKNOWN;

        size_t size = 0;
        uint32_t type = 0;
        uint32_t flags = 0;
        const void* data = retrieve (handle, stateKey, &size, &type, &flags);
        if (data == nullptr)
            return LV2_STATE_ERR_NO_PROPERTY;
        if (type != chunkType)
            return LV2_STATE_ERR_BAD_TYPE;
        if (size > (size_t) std::numeric_limits<int>::max()
            || ! processor->loadOwnState (data, (int) size))
            return LV2_STATE_ERR_UNKNOWN;
        return LV2_STATE_SUCCESS;
    }

    // -- changes made inside the plug-in, on their way to the host ------------------------------------

    /** The parameters changed inside the plug-in since the last call. */
    juce::uint32 takeChangesForHost() noexcept { return changedInside.exchange (0); }
    void markAllChangedForHost() noexcept      { changedInside.fetch_or (allParameters); }

    float portValueOf (int index) const
    {
        return toPort (parameterPorts[(size_t) index].kind, processor->getParameterAt (index)->getValue());
    }

    /** One editor at a time: the processor keeps a single active editor. */
    bool claimEditor() noexcept   { return ! editorClaimed.exchange (true); }
    void releaseEditor() noexcept { editorClaimed.store (false); }

private:
    static juce::AudioChannelSet channelSet (int channels)
    {
        return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    }

    // A port the host changed since the last block is taken, clamped to its range; NaN changes
    // nothing. A port that did not change never overrides a value changed inside the plug-in, and a
    // port that only repeats the current value does not touch the parameter.
    void applyControlPorts() noexcept
    {
        for (size_t i = 0; i < numParameterPorts; ++i)
        {
            const float* port = controls[i];
            if (port == nullptr)
                continue;

            const float value = *port;
            if (sameBits (value, lastSeen[i]))
                continue;
            lastSeen[i] = value;
            if (std::isnan (value))
                continue;

            const auto kind = parameterPorts[i].kind;
            const float clamped = juce::jlimit (lowest[i], highest[i], value);
            auto* parameter = processor->getParameterAt ((int) i);
            if (toPort (kind, parameter->getValue()) != clamped)
                parameter->setValue (fromPort (kind, clamped));
        }
    }

    // A state restore holds the callback lock for a moment; a block that meets it plays silence
    // rather than wait.
    void processSlice (juce::AudioBuffer<float>& buffer) noexcept
    {
        const juce::ScopedTryLock lock (processor->getCallbackLock());
        if (! lock.isLocked() || processor->isSuspended())
            buffer.clear();
        else
            processor->processBlock (buffer, midi);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (index >= 0 && index < (int) numParameterPorts)
            changedInside.fetch_or (1u << (juce::uint32) index);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    const Layout& layout;
    const double sampleRate;
    const LV2_URID stateKey;
    const LV2_URID chunkType;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::SharedResourcePointer<juce::MessageThread> messageThread;
    std::unique_ptr<GrainfoldProcessor> processor;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> scratch;
    bool active = false;

    std::array<float*, numParameterPorts> controls {};
    std::array<float, numParameterPorts> lastSeen {};
    std::array<float, numParameterPorts> lowest {};
    std::array<float, numParameterPorts> highest {};
    float* latency = nullptr;
    std::array<float*, 2> inputs {};
    std::array<float*, 2> outputs {};

    std::atomic<juce::uint32> changedInside { 0 };
    std::atomic<bool> editorClaimed { false };

    JUCE_DECLARE_NON_COPYABLE (Lv2Plugin)
};

Lv2Plugin& self (LV2_Handle handle) { return *static_cast<Lv2Plugin*> (handle); }

// -- plug-in descriptors ------------------------------------------------------------------------------

LV2_Handle instantiate (const LV2_Descriptor* descriptor, double rate, const char*, const LV2_Feature* const* features);

const LV2_State_Interface stateInterface {
    [] (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*)
    { return self (h).save (store, handle); },
    [] (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*)
    { return self (h).restore (retrieve, handle); }
};

const void* pluginExtensionData (const char* uri)
{
    return uri != nullptr && std::strcmp (uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr;
}

LV2_Descriptor descriptorFor (const Layout& layout)
{
    return { layout.uri,
             instantiate,
             [] (LV2_Handle h, uint32_t port, void* data) { self (h).connectPort (port, data); },
             [] (LV2_Handle h) { self (h).activate(); },
             [] (LV2_Handle h, uint32_t frames) { self (h).run (frames); },
             [] (LV2_Handle h) { self (h).deactivate(); },
             [] (LV2_Handle h) { delete &self (h); },
             pluginExtensionData };
}

const std::array<LV2_Descriptor, layouts.size()> descriptors { descriptorFor (layouts[0]), descriptorFor (layouts[1]),
                                                               descriptorFor (layouts[2]) };

LV2_Handle instantiate (const LV2_Descriptor* descriptor, double rate, const char*, const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*> (featureData (features, LV2_URID__map));
    if (map == nullptr || map->map == nullptr || ! GrainfoldProcessor::isUsableSampleRate (rate))
        return nullptr;

    for (size_t i = 0; i < descriptors.size(); ++i)
        if (descriptor == &descriptors[i]
            || (descriptor != nullptr && descriptor->URI != nullptr && std::strcmp (descriptor->URI, layouts[i].uri) == 0))
            return new Lv2Plugin (layouts[i], rate, *map);
    return nullptr;
}

// -- the editor -----------------------------------------------------------------------------------------

class Lv2Ui final : private juce::ComponentListener
{
public:
    Lv2Ui (Lv2Plugin& pluginIn, LV2UI_Write_Function writeIn, LV2UI_Controller controllerIn,
           const LV2UI_Resize* hostResizeIn)
        : plugin (pluginIn), write (writeIn), controller (controllerIn), hostResize (hostResizeIn)
    {
    }

    ~Lv2Ui() override
    {
        if (editor != nullptr)
        {
            editor->removeComponentListener (this);
            plugin.getProcessor().editorBeingDeleted (editor.get());
            editor.reset();
        }
        plugin.releaseEditor();
    }

    /** Opens the editor in the host's window; false when it cannot be made. */
    bool open (void* parent)
    {
        editor.reset (plugin.getProcessor().createEditorIfNeeded());
        if (editor == nullptr)
            return false;

        editor->setOpaque (true);
        editor->addToDesktop (0, parent);
        editor->setVisible (true);
        editor->addComponentListener (this);
        tellHostTheSize();

        // The host's ports may hold other values than the plug-in (a fresh instance with a user's
        // Init preset, a state the host restored without port values): the first idle writes all.
        plugin.markAllChangedForHost();
        return true;
    }

    LV2UI_Widget widget() const { return (LV2UI_Widget) editor->getWindowHandle(); }

    int idle()
    {
        (*eventLoop)->processPendingEvents();

        const auto changed = plugin.takeChangesForHost();
        for (int i = 0; i < (int) numParameterPorts; ++i)
            if ((changed & (1u << (juce::uint32) i)) != 0)
            {
                const float value = plugin.portValueOf (i);
                write (controller, (uint32_t) i, sizeof (float), 0, &value);
            }
        return 0;
    }

    // The host's window has a new size: the editor takes the nearest size it allows.
    int resize (int width, int height)
    {
        if (width <= 0 || height <= 0)
            return 1;

        auto bounds = juce::Rectangle<int> (width, height);
        if (auto* constrainer = editor->getConstrainer(); constrainer != nullptr && editor->isResizable())
            constrainer->checkBounds (bounds, editor->getBounds(), {}, false, false, true, true);
        else
            bounds = editor->getLocalBounds();

        {
            const juce::ScopedValueSetter<bool> fromHost (hostIsResizing, true);
            editor->setSize (bounds.getWidth(), bounds.getHeight());
        }

        // A size the editor could not take leaves the host's window around another size: the host
        // hears the one taken.
        if (editor->getWidth() != width || editor->getHeight() != height)
            tellHostTheSize();
        return 0;
    }

private:
    void tellHostTheSize()
    {
        if (hostResize != nullptr && hostResize->ui_resize != nullptr)
            hostResize->ui_resize (hostResize->handle, editor->getWidth(), editor->getHeight());
    }

    void componentMovedOrResized (juce::Component& component, bool, bool wasResized) override
    {
        if (wasResized && ! hostIsResizing && &component == editor.get())
            tellHostTheSize();
    }

    // Made first: it stops JUCE's own message thread and makes this (the host's UI) thread the
    // message thread until the editor is gone.
    std::unique_ptr<juce::SharedResourcePointer<juce::HostDrivenEventLoop>> eventLoop
        = std::make_unique<juce::SharedResourcePointer<juce::HostDrivenEventLoop>>();

    Lv2Plugin& plugin;
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const LV2UI_Resize* const hostResize;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool hostIsResizing = false;

    JUCE_DECLARE_NON_COPYABLE (Lv2Ui)
};

Lv2Ui& ui (LV2UI_Handle handle) { return *static_cast<Lv2Ui*> (handle); }

// A host that gives no instance access, no parent window or no way to write ports gets no editor,
// and the plug-in goes on working.
LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                            LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    auto* instance = const_cast<void*> (featureData (features, LV2_INSTANCE_ACCESS_URI));
    void* parent = const_cast<void*> (featureData (features, LV2_UI__parent));
    const auto* hostResize = static_cast<const LV2UI_Resize*> (featureData (features, LV2_UI__resize));
    if (instance == nullptr || parent == nullptr || write == nullptr || widget == nullptr || ! isLiveInstance (instance))
        return nullptr;

    auto& plugin = self (instance);
    if (! plugin.getProcessor().hasEditor() || ! plugin.claimEditor())
        return nullptr;

    auto editorUi = std::make_unique<Lv2Ui> (plugin, write, controller, hostResize);
    if (! grainfold::plugin::isNativeWindow (parent) || ! editorUi->open (parent))
        return nullptr;

    *widget = editorUi->widget();
    return editorUi.release();
}

const LV2UI_Idle_Interface idleInterface { [] (LV2UI_Handle h) { return ui (h).idle(); } };
const LV2UI_Resize resizeInterface { nullptr, [] (LV2UI_Feature_Handle h, int width, int height) { return ui (h).resize (width, height); } };

const void* uiExtensionData (const char* uri)
{
    if (uri == nullptr)
        return nullptr;
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resizeInterface;
    return nullptr;
}

// The editor follows the processor itself, so port notifications need no answer.
const LV2UI_Descriptor uiDescriptor {
    uiUri,
    instantiateUi,
    [] (LV2UI_Handle h) { delete &ui (h); },
    [] (LV2UI_Handle, uint32_t, uint32_t, uint32_t, const void*) {},
    uiExtensionData
};
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index < descriptors.size() ? &descriptors[index] : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &uiDescriptor : nullptr;
}
