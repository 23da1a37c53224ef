// A small LV2 host over lilv: loads the built Grainfold.lv2 from its Turtle files, as a host does,
// and drives an instance through the C interfaces only (ports, run, state). The bundle is found
// by its folder's file URI, never through LV2_PATH, so no other installed plug-in is seen.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace grainfold::lv2test
{
constexpr const char* bundlePath = GRAINFOLD_LV2_BUNDLE "/";
constexpr const char* stereoUri = "https://www.morrowtone.com/plugins/grainfold";
constexpr const char* monoToStereoUri = "https://www.morrowtone.com/plugins/grainfold#mono-to-stereo";
constexpr const char* monoUri = "https://www.morrowtone.com/plugins/grainfold#mono";
constexpr const char* uiUri = "https://www.morrowtone.com/plugins/grainfold#ui";
constexpr const char* stateKeyUri = "https://www.morrowtone.com/plugins/grainfold#state";

constexpr uint32_t numParameters = 26;
constexpr uint32_t latencyPort = 26;
constexpr uint32_t firstAudioPort = 27;
constexpr uint32_t maxFrames = 20000;

// Port indices of the rows the tests move.
enum Port : uint32_t
{
    compressorAmount = 0, compressorEnvelope, compressorBypass, distortionDrive, distortionColor,
    distortionBypass, reverbAmount, reverbSize, reverbColor, reverbBypass, eqTilt, eqCutoff, eqBypass,
    vinylDust, vinylDustRate, vinylNoise, vinylWow, vinylRecordAge, vinylStereo, vinylBypass,
    samplerBits, samplerRate, samplerBypass, masterMix, masterGain, masterBypass
};

/** One of the bundle's three plug-ins: its URI and its audio channels. */
struct Layout
{
    const char* uri;
    uint32_t in, out;
    const char* name;
};

constexpr std::array<Layout, 3> layouts { Layout { stereoUri, 2, 2, "stereo" },
                                          Layout { monoToStereoUri, 1, 2, "mono-to-stereo" },
                                          Layout { monoUri, 1, 1, "mono" } };

/** Our port rows as the Turtle must give them: symbol, range and default in the port's own unit,
    and that unit ("pc", "db", "hz", "coef" from the LV2 units vocabulary; none for the rest). */
struct PortRow
{
    const char* symbol;
    float min, max, def;
    const char* unit;
};

// clang-format off
constexpr std::array<PortRow, numParameters> portRows { {
    { "compressor_amount", 0, 100, 50, "pc" },   { "compressor_envelope", 0, 100, 50, "pc" },
    { "compressor_bypass", 0, 1, 1, "" },        { "distortion_drive", 0, 100, 5, "pc" },
    { "distortion_color", 0, 100, 0, "pc" },     { "distortion_bypass", 0, 1, 1, "" },
    { "reverb_amount", 0, 100, 5, "pc" },        { "reverb_size", 0, 100, 50, "pc" },
    { "reverb_color", 0, 100, 50, "pc" },        { "reverb_bypass", 0, 1, 1, "" },
    { "eq_tilt", -12, 12, 0, "db" },             { "eq_cutoff", 100, 10000, 1000, "hz" },
    { "eq_bypass", 0, 1, 1, "" },                { "vinyl_dust", 0, 100, 25, "pc" },
    { "vinyl_dust_rate", 0, 100, 25, "pc" },     { "vinyl_noise", 0, 100, 25, "pc" },
    { "vinyl_wow", 0, 100, 0, "pc" },            { "vinyl_record_age", 0, 100, 0, "pc" },
    { "vinyl_stereo", 0, 100, 100, "pc" },       { "vinyl_bypass", 0, 1, 1, "" },
    { "sampler_bits", 4, 24, 24, "" },           { "sampler_rate", 0.1f, 1, 1, "" },
    { "sampler_bypass", 0, 1, 1, "" },           { "master_mix", 0, 100, 100, "pc" },
    { "master_gain", 0, 1, 0.5f, "coef" },       { "master_bypass", 0, 1, 1, "" },
} };
// clang-format on

// -- the host's URID map ---------------------------------------------------------------------------

class UridMap
{
public:
    LV2_URID idOf (const char* uri)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) i + 1;
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    const char* uriOf (LV2_URID id)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    LV2_URID_Map map { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->idOf (uri); } };
    LV2_URID_Unmap unmap { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->uriOf (id); } };
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmap };

private:
    std::mutex mutex;
    std::vector<std::string> uris;
};

inline UridMap& urids()
{
    static UridMap m;
    return m;
}

// -- the world, loaded once ------------------------------------------------------------------------

struct World
{
    World()
    {
        world = lilv_world_new();
        LilvNode* bundle = lilv_new_file_uri (world, nullptr, bundlePath);
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        // The module stays loaded for the whole run: lilv opens and closes it with each instance,
        // and the plug-in's static state is not the subject of these tests.
        module = dlopen (GRAINFOLD_LV2_BUNDLE "/Grainfold.so", RTLD_NOW | RTLD_LOCAL);
    }

    const LilvPlugin* plugin (const char* uri) const
    {
        LilvNode* node = lilv_new_uri (world, uri);
        const LilvPlugin* p = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
        lilv_node_free (node);
        return p;
    }

    /** The module's own descriptor for a URI, to call instantiate with what lilv would not pass. */
    const LV2_Descriptor* descriptor (const char* uri) const
    {
        auto entry = module != nullptr ? reinterpret_cast<LV2_Descriptor_Function> (dlsym (module, "lv2_descriptor")) : nullptr;
        for (uint32_t i = 0; entry != nullptr; ++i)
        {
            const LV2_Descriptor* d = entry (i);
            if (d == nullptr)
                break;
            if (std::strcmp (d->URI, uri) == 0)
                return d;
        }
        return nullptr;
    }

    LilvWorld* world = nullptr;
    void* module = nullptr;
};

inline World& world()
{
    static World w;
    return w;
}

// -- state as the host keeps it --------------------------------------------------------------------

struct StoredProperty
{
    std::string value;
    LV2_URID type = 0;
    uint32_t flags = 0;
};

/** A host's state record: what save stored under each key, handed back on restore. */
struct StateRecord
{
    std::map<LV2_URID, StoredProperty> properties;

    static LV2_State_Status store (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t flags)
    {
        static_cast<StateRecord*> (h)->properties[key] = { std::string (static_cast<const char*> (value), size), type, flags };
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& properties = static_cast<StateRecord*> (h)->properties;
        const auto found = properties.find (key);
        if (found == properties.end())
            return nullptr;
        *size = found->second.value.size();
        *type = found->second.type;
        *flags = found->second.flags;
        return found->second.value.data();
    }

    /** The chunk under our key, or nothing. */
    std::string chunk() const
    {
        const auto found = properties.find (urids().idOf (stateKeyUri));
        return found == properties.end() ? std::string() : found->second.value;
    }

    static StateRecord withChunk (const std::string& bytes, const char* type = LV2_ATOM__Chunk)
    {
        StateRecord r;
        r.properties[urids().idOf (stateKeyUri)] = { bytes, urids().idOf (type), LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE };
        return r;
    }
};

// -- one instance ----------------------------------------------------------------------------------

/** The host's features: urid:map, or a chosen list. */
struct Features
{
    Features() : list { &urids().mapFeature, &urids().unmapFeature, nullptr } {}
    std::vector<const LV2_Feature*> list;
};

/** A test input: a sine per channel, the same for every host (offset = samples already sent). */
inline float signalAt (uint32_t channel, uint64_t sample)
{
    return 0.5f * std::sin (0.05f * (float) sample + (float) channel);
}

/** An instance of one layout with every port connected to host buffers of maxFrames samples. */
struct Instance
{
    /** leftOut names a port that is never connected. */
    explicit Instance (const Layout& l, double rate = 48000.0, const Features& features = {},
                       uint32_t leftOut = UINT32_MAX)
        : layout (l), neverConnected (leftOut)
    {
        const LilvPlugin* plugin = world().plugin (l.uri);
        if (plugin == nullptr)
        {
            ADD_FAILURE() << "no plug-in " << l.uri << " in " << bundlePath;
            return;
        }
        instance = lilv_plugin_instantiate (plugin, rate, features.list.data());
        if (instance == nullptr)
            return;

        for (uint32_t i = 0; i < numParameters; ++i)
            controls[i] = portRows[i].def;
        inputs.assign (l.in, std::vector<float> (maxFrames));
        outputs.assign (l.out, std::vector<float> (maxFrames));
        connectAll();
        state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    }

    ~Instance()
    {
        if (instance == nullptr)
            return;
        if (active)
            lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    Instance (const Instance&) = delete;

    bool ok() const { return instance != nullptr; }

    uint32_t inPort (uint32_t c) const  { return firstAudioPort + c; }
    uint32_t outPort (uint32_t c) const { return firstAudioPort + layout.in + c; }
    uint32_t numPorts() const          { return firstAudioPort + layout.in + layout.out; }

    void connectAll()
    {
        auto connect = [this] (uint32_t port, void* data)
        {
            if (port != neverConnected)
                lilv_instance_connect_port (instance, port, data);
        };
        for (uint32_t i = 0; i <= latencyPort; ++i)
            connect (i, &controls[i]);
        for (uint32_t c = 0; c < layout.in; ++c)
            connect (inPort (c), inputs[c].data());
        for (uint32_t c = 0; c < layout.out; ++c)
            connect (outPort (c), outputs[c].data());
    }

    void activate()   { lilv_instance_activate (instance); active = true; }
    void deactivate() { lilv_instance_deactivate (instance); active = false; }

    /** Fills the inputs with the test signal from the given sample on, then runs n samples. */
    void runSignal (uint32_t n, uint64_t offset)
    {
        for (uint32_t c = 0; c < layout.in; ++c)
            for (uint32_t i = 0; i < n; ++i)
                inputs[c][i] = signalAt (c, offset + i);
        lilv_instance_run (instance, n);
    }

    void fillOutputs (float v)
    {
        for (auto& o : outputs)
            std::fill (o.begin(), o.end(), v);
    }

    StateRecord save (uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE) const
    {
        StateRecord r;
        if (state == nullptr)
            ADD_FAILURE() << "no state interface";
        else
            EXPECT_EQ (state->save (lilv_instance_get_handle (instance), &StateRecord::store, &r, flags, nullptr),
                       LV2_STATE_SUCCESS);
        return r;
    }

    /** The processor's bytes as the state holds them. */
    std::string chunk() const { return save().chunk(); }

    LV2_State_Status restore (const StateRecord& r) const
    {
        auto copy = r;
        return state->restore (lilv_instance_get_handle (instance), &StateRecord::retrieve, &copy,
                               LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    }

    const Layout layout;
    const uint32_t neverConnected;
    LilvInstance* instance = nullptr;
    const LV2_State_Interface* state = nullptr;
    std::array<float, numParameters + 1> controls {};
    std::vector<std::vector<float>> inputs, outputs;
    bool active = false;
};
} // namespace grainfold::lv2test
