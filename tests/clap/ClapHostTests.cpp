// A small CLAP host: loads the built Grainfold.clap with dlopen (LoadLibrary on Windows), as a host
// does, and drives it through the C ABI only (no JUCE on this side).
#include "ClapAbi.h"

#include "../common/HeapCallCounter.h"
#include "../common/Watchdog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#if defined(_WIN32)
 #include <windows.h>
 #include <shlobj.h>
#else
 #include <arpa/inet.h>
 #include <dlfcn.h>
 #include <netinet/in.h>
 #include <poll.h>
 #include <sys/socket.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
 #include <xmmintrin.h>
#endif

#if GRAINFOLD_CLAP_TEST_X11
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>

 #include "../common/HostDisplay.h"
 #include "../common/UncoveredImage.h"
#endif

namespace fs = std::filesystem;

namespace
{
// The id create_plugin is asked for. The factory matches it exactly, so
// WrongIdYieldsNoPluginAndAWarningLine gets no plugin for a different name, for the same name in
// lower case, or for an empty id.
constexpr const char* ourId = "com.Morrowtone.Grainfold";
// Parameter ids equal their indices, 0 to 25, as ListsTheTwentySixParametersWithTheirTexts checks
// with info.id == i, so an id here also indexes the names table.
constexpr uint32_t numParameters = 26;
// The last two ids are Master Gain and Master Bypass. A fresh instance reports Master Bypass at
// 1.0, and setting it to 0.0 makes normal blocks give their input back unchanged once its fade has
// run.
constexpr uint32_t masterGain = 24;
constexpr uint32_t masterBypass = 25;
// The six "... Bypass" switches of the names table (Compressor, Distortion, Reverb, EQ, Vinyl,
// Sampler). The tests turn a module off with 0.0 and on with 1.0, so a value of 0.5 already reads
// "on".
constexpr std::array<uint32_t, 6> moduleSwitches { 2, 5, 9, 12, 19, 22 };

// -- the module, loaded once for the whole run --------------------------------------------------

struct Module
{
    // The three are filled in order by ModuleEnvironment::SetUp. Each is valid only if the one
    // before it is, and TearDown checks each for null so that a SetUp which failed partway still
    // cleans up.
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
};

// A single module shared by every test. It is loaded before the first test runs and unloaded after
// the last, so instances from different tests share the module's global state.
Module module;
// The folder the plug-in takes its settings, cache and news files from. captureStdout also writes
// its temporary file here.
fs::path settingsRoot;

#if defined(_WIN32)
// Windows has one settings root, the common documents folder (the test run's Wine prefix is a
// private one); the maker's folder below it is removed afterwards.
fs::path makeSettingsRoot()
{
    // SHGetFolderPathW fills this with the common documents folder. An empty result path is what
    // SetUp asserts against.
    wchar_t documents[MAX_PATH] {};
    if (FAILED (SHGetFolderPathW (nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, 0, documents)))
        return {};
    std::error_code ignored;
    // Any maker folder left by an earlier run is removed first, so files from that run cannot
    // change what creation reads now.
    fs::remove_all (fs::path (documents) / "Morrowtone", ignored);
    return documents;
}

// Removes only the maker's folder. The shared documents folder stays, unlike the POSIX version,
// which removes the whole private root it created.
void removeSettingsRoot (std::error_code& ignored) { fs::remove_all (settingsRoot / "Morrowtone", ignored); }

// The thin wrappers give SetUp and TearDown one spelling on both platforms. closeModule turns the
// two success conventions into true: FreeLibrary returns nonzero, and dlclose returns 0.
void* openModule (const char* path)      { return (void*) LoadLibraryA (path); }
void* findSymbol (void* handle, const char* name)
{
    return reinterpret_cast<void*> (GetProcAddress ((HMODULE) handle, name));
}
bool closeModule (void* handle)          { return FreeLibrary ((HMODULE) handle) != 0; }
std::string moduleError()                { return "LoadLibrary error " + std::to_string (GetLastError()); }
#else
// A private settings root named by MORROWTONE_DOCUMENTS.
fs::path makeSettingsRoot()
{
    // mkdtemp replaces the six X's in place, so after the call the array holds the path of the
    // directory it created. That is why pattern, and not the literal, is both exported and
    // returned.
    char pattern[] = "/tmp/grainfold-clap-XXXXXX";
    if (mkdtemp (pattern) == nullptr)
        return {};
    // The third argument 1 overwrites any value inherited from the shell. SetUp calls this before
    // it opens the module, so the plug-in never starts with another root.
    setenv ("MORROWTONE_DOCUMENTS", pattern, 1);
    return pattern;
}

void removeSettingsRoot (std::error_code& ignored) { fs::remove_all (settingsRoot, ignored); }

// RTLD_NOW resolves every symbol at load, so an unresolved symbol fails the ASSERT in SetUp rather
// than a later test. RTLD_LOCAL keeps the module's symbols out of the global namespace, as a host
// does with plug-ins.
void* openModule (const char* path)      { return dlopen (path, RTLD_NOW | RTLD_LOCAL); }
void* findSymbol (void* handle, const char* name) { return dlsym (handle, name); }
bool closeModule (void* handle)          { return dlclose (handle) == 0; }
std::string moduleError()                { return dlerror(); }
#endif

class ModuleEnvironment : public ::testing::Environment
{
public:
    // Runs once before any test. The settings file has to exist before the module is opened and
    // any instance is created, because creation reads it (see
    // RefusedSettingsAndCacheAreLeftOrDeletedAtCreation).
    void SetUp() override
    {
        // A settings root whose maker-wide file switches the notification fetch off.
        settingsRoot = makeSettingsRoot();
        ASSERT_FALSE (settingsRoot.empty());
        // std::ofstream creates no directories, so the Settings folder is made first. Without it
        // the write below fails without an error and the fetch would stay at its default.
        fs::create_directories (settingsRoot / "Morrowtone" / "Settings");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the module is opened. The file is written in binary so the CRLF line ends reach
        // it byte for byte on every platform.
        std::ofstream (settingsRoot / "Morrowtone" / "Settings" / "Morrowtone.mws", std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MORROWTONE_GLOBAL_SETTINGS MW-pn1=\"0\"/>\r\n";

        // GRAINFOLD_CLAP_PATH is defined by the build. On failure, moduleError gives the loader's
        // reason in the assertion message.
        module.handle = openModule (GRAINFOLD_CLAP_PATH);
        ASSERT_NE (module.handle, nullptr) << moduleError();
        module.entry = static_cast<const clap_plugin_entry_t*> (findSymbol (module.handle, "clap_entry"));
        ASSERT_NE (module.entry, nullptr);
        // CLAP requires init on the entry before get_factory, and deinit in TearDown before the
        // module is closed, because the entry's code lives in the module.
        ASSERT_TRUE (module.entry->init (GRAINFOLD_CLAP_PATH));
        module.factory = static_cast<const clap_plugin_factory_t*> (module.entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        ASSERT_NE (module.factory, nullptr);
    }

    // The order mirrors SetUp in reverse: deinit, then close the module, then remove the settings
    // root. The root is removed last because the module could still touch it until it is closed.
    void TearDown() override
    {
        if (module.entry != nullptr)
            module.entry->deinit();
        if (module.handle != nullptr)
            EXPECT_TRUE (closeModule (module.handle));
        std::error_code ignored;
        removeSettingsRoot (ignored);
    }
};

// Registering at static initialisation puts the environment in place before RUN_ALL_TESTS. gtest
// takes ownership of the object, and the variable exists only so that the call runs.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new ModuleEnvironment());

// -- the host side ------------------------------------------------------------------------------

struct TestHost
{
    // Passed to the plug-in by address. host_data points back at this TestHost, so a TestHost must
    // outlive every Instance made with it and must not move while the plug-in holds it.
    clap_host_t host {};
    // When false, get_extension answers null for timer support, which EditorNeedsTheHostsTimers
    // relies on.
    bool offerTimers = true;
    // The ids currently registered by the plug-in. The X11 tests drive the editor with
    // timers.front(), so they need at least one.
    std::vector<clap_id> timers;
    // rescans counts params rescan calls, which a state load must make. flushRequests counts
    // request_flush calls, which AnOutputListWithoutTryPushIsNeverCalled uses to tell that a click
    // reached the plug-in.
    int rescans = 0;
    int flushRequests = 0;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;

    // In clap_host_params_t order: rescan (counted), clear (ignored), request_flush (counted). The
    // lambdas capture nothing, so they convert to the C function pointers, and they reach the
    // TestHost through self().
    clap_host_params_t params {
        [] (const clap_host_t* h, uint32_t) { self (h).rescans++; },
        [] (const clap_host_t*, clap_id, uint32_t) {},
        [] (const clap_host_t* h) { self (h).flushRequests++; }
    };
    // The first registered id is 100, then 101 and so on, taken from the list size at the time.
    // Unregistering removes every copy of the id and always reports success.
    clap_host_timer_support_t timerSupport {
        [] (const clap_host_t* h, uint32_t, clap_id* id)
        {
            auto& me = self (h);
            *id = (clap_id) me.timers.size() + 100;
            me.timers.push_back (*id);
            return true;
        },
        [] (const clap_host_t* h, clap_id id)
        {
            auto& t = self (h).timers;
            t.erase (std::remove (t.begin(), t.end(), id), t.end());
            return true;
        }
    };
    // In clap_host_gui_t order: resize_hints_changed, request_resize (recorded and granted),
    // request_show, request_hide, closed. Every request is accepted.
    clap_host_gui_t gui {
        [] (const clap_host_t*) {},
        [] (const clap_host_t* h, uint32_t w, uint32_t hh) { self (h).resizeRequests.emplace_back (w, hh); return true; },
        [] (const clap_host_t*) { return true; },
        [] (const clap_host_t*) { return true; },
        [] (const clap_host_t*, bool) {}
    };

    TestHost()
    {
        host.clap_version = { 1, 1, 8 };
        // The only link from the C callbacks back to this object; self() casts it back.
        host.host_data = this;
        host.name = "Grainfold test host";
        host.vendor = "Morrowtone";
        host.url = "";
        host.version = "1";
        // Only params, gui and, when offered, timer support are answered. A null answer for any
        // other id tells the plug-in that the host lacks that extension.
        host.get_extension = [] (const clap_host_t* h, const char* id) -> const void*
        {
            auto& me = self (h);
            if (std::strcmp (id, CLAP_EXT_PARAMS) == 0) return &me.params;
            if (std::strcmp (id, CLAP_EXT_GUI) == 0) return &me.gui;
            if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0 && me.offerTimers) return &me.timerSupport;
            return nullptr;
        };
        host.request_restart = [] (const clap_host_t*) {};
        host.request_process = [] (const clap_host_t*) {};
        host.request_callback = [] (const clap_host_t*) {};
    }

    static TestHost& self (const clap_host_t* h) { return *static_cast<TestHost*> (h->host_data); }
};

// An input event list over a vector of parameter-value events. The list's ctx points at this
// object, so it has to stay where it was built while the plug-in reads it.
struct InputEvents
{
    std::vector<clap_event_param_value_t> events;
    clap_input_events_t list { this,
                               [] (const clap_input_events_t* l) { return (uint32_t) self (l).events.size(); },
                               [] (const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t*
                               { return &self (l).events[i].header; } };

    // The plug-in reads the events in the order they were added, so callers add them by rising
    // time. Here every caller uses one time or adds events in order.
    void add (uint32_t time, clap_id id, double value)
    {
        clap_event_param_value_t e {};
        // The header holds the size of the whole event, the sample offset within the block, the
        // core event space, the type and no flags.
        e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        e.param_id = id;
        // -1 in the note, port, channel and key fields is CLAP's wildcard, so the change applies
        // to the parameter as a whole.
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = value;
        events.push_back (e);
    }

    static InputEvents& self (const clap_input_events_t* l) { return *static_cast<InputEvents*> (l->ctx); }
};

// Records the type and parameter id of every event the plug-in pushes, and accepts them all. Tests
// use it to check that host changes are not sent back and that editor changes are.
struct OutputEvents
{
    std::vector<std::pair<uint16_t, clap_id>> received;
    clap_output_events_t list { this, [] (const clap_output_events_t* l, const clap_event_header_t* e)
    {
        // The value and gesture events both place param_id right after the header, so reading it
        // through the gesture layout gives the id for either type.
        static_cast<OutputEvents*> (l->ctx)->received.emplace_back (
            e->type, reinterpret_cast<const clap_event_param_gesture_t*> (e)->param_id);
        return true;
    } };
};

struct Instance
{
    explicit Instance (TestHost& h) : host (h)
    {
        // A null plugin leaves initialised false and every extension pointer null. Tests assert on
        // plugin before they use it.
        plugin = module.factory->create_plugin (module.factory, &host.host, ourId);
        if (plugin == nullptr)
            return;
        initialised = plugin->init (plugin);
        // Extensions are looked up once, after init. A null pointer means the plug-in does not
        // offer that extension.
        params = ext<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        state = ext<clap_plugin_state_t> (CLAP_EXT_STATE);
        ports = ext<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
        configs = ext<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    }

    // Deactivates only what was activated, because CLAP requires a plug-in to be inactive when
    // destroyed. Tests that call activate directly set active themselves to keep this right.
    ~Instance()
    {
        if (plugin == nullptr)
            return;
        if (active)
            plugin->deactivate (plugin);
        plugin->destroy (plugin);
    }

    // Returns null when the plug-in lacks the extension. T has to match the id's struct, since
    // nothing checks it.
    template <typename T>
    const T* ext (const char* id) const { return static_cast<const T*> (plugin->get_extension (plugin, id)); }

    // Always asks for a minimum of 1 frame. active records the result of activate even when
    // start_processing then fails, so the destructor still deactivates.
    bool activate (double rate, uint32_t maxFrames)
    {
        active = plugin->activate (plugin, rate, 1, maxFrames);
        return active && plugin->start_processing (plugin);
    }

    // CLAP's order: stop processing before deactivation.
    void deactivate()
    {
        plugin->stop_processing (plugin);
        plugin->deactivate (plugin);
        active = false;
    }

    // Runs one block; inputs are copied so that the host buffers stay separate from the outputs.
    clap_process_status process (const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out,
                                 InputEvents* events = nullptr, OutputEvents* outEvents = nullptr)
    {
        // The inputs are copied so the plug-in never sees the caller's vectors, and input and
        // output never share memory. The caller can therefore pass one `in` to two instances, as
        // AppliesParameterEventsAtTheirSampleOffsets does.
        std::vector<std::vector<float>> inCopy = in;
        std::vector<float*> inPtrs, outPtrs;
        for (auto& c : inCopy) inPtrs.push_back (c.data());
        for (auto& c : out) outPtrs.push_back (c.data());

        // The fields are: 32-bit channel pointers, no 64-bit ones, the channel count, zero latency
        // and no constant channels.
        clap_audio_buffer_t inBuffer { inPtrs.data(), nullptr, (uint32_t) inPtrs.size(), 0, 0 };
        clap_audio_buffer_t outBuffer { outPtrs.data(), nullptr, (uint32_t) outPtrs.size(), 0, 0 };
        // Empty lists stand in when the caller passes none, because the plug-in is given non-null
        // event lists in every call here.
        InputEvents none;
        OutputEvents ignored;

        clap_process_t p {};
        p.steady_time = steadyTime;
        // The block length is the length of the first output channel, so `out` needs at least one
        // channel. With 256 frames against a maximum of 128, this is how
        // RejectsBlocksItWasNotPreparedFor asks for too long a block.
        p.frames_count = (uint32_t) out.front().size();
        p.audio_inputs = &inBuffer;
        p.audio_outputs = &outBuffer;
        p.audio_inputs_count = 1;
        p.audio_outputs_count = 1;
        p.in_events = events != nullptr ? &events->list : &none.list;
        p.out_events = outEvents != nullptr ? &outEvents->list : &ignored.list;
        // Advances by every block, served or refused, so the next call continues the clock. The
        // sine helpers take it as their start sample to keep the phase continuous.
        steadyTime += p.frames_count;
        return plugin->process (plugin, &p);
    }

    double value (clap_id id) const
    {
        // -1 sits outside every declared range, so a get_value that fails without writing shows up
        // in the comparison as well as in the EXPECT.
        double v = -1.0;
        EXPECT_TRUE (params->get_value (plugin, id, &v));
        return v;
    }

    std::string text (clap_id id, double v) const
    {
        char buffer[256];
        EXPECT_TRUE (params->value_to_text (plugin, id, v, buffer, sizeof (buffer)));
        return buffer;
    }

    // Collects the saved bytes through a writer that takes at most 100 per call. The plug-in has
    // to loop until everything is written, or the state comes back short.
    std::vector<char> save() const
    {
        std::vector<char> bytes;
        clap_ostream_t stream { &bytes, [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
        {
            // Accept at most 100 bytes per call, as some hosts do, to exercise partial writes.
            const auto n = std::min<uint64_t> (size, 100);
            auto* b = static_cast<std::vector<char>*> (s->ctx);
            b->insert (b->end(), static_cast<const char*> (data), static_cast<const char*> (data) + n);
            return (int64_t) n;
        } };
        EXPECT_TRUE (state->save (plugin, &stream));
        return bytes;
    }

    bool load (const std::vector<char>& bytes) const
    {
        // The reader's position advances only by what it handed out, so bytes->size() - at never
        // underflows.
        struct Reader { const std::vector<char>* bytes; size_t at; } reader { &bytes, 0 };
        clap_istream_t stream { &reader, [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
        {
            auto* r = static_cast<Reader*> (s->ctx);
            // At most 77 bytes per call, and 0 at the end. For example, 200 bytes arrive as 77, 77
            // and 46, then 0, which a loader has to read as the end of the stream.
            const auto n = std::min<uint64_t> ({ size, r->bytes->size() - r->at, (uint64_t) 77 });
            if (n > 0) // an empty vector's data() may be null, which memcpy must not get even for 0 bytes
                std::memcpy (buffer, r->bytes->data() + r->at, n);
            r->at += n;
            return (int64_t) n;
        } };
        return state->load (plugin, &stream);
    }

    // A reference, so the TestHost has to outlive this Instance. The plug-in also holds a pointer
    // to the host's clap_host_t.
    TestHost& host;
    const clap_plugin_t* plugin = nullptr;
    bool initialised = false;
    bool active = false;
    // The sample position of the next block. process() and the helpers that build their own calls
    // keep it up to date, and expectServed uses it as the length of audio the instance has played.
    int64_t steadyTime = 0;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_audio_ports_t* ports = nullptr;
    const clap_plugin_audio_ports_config_t* configs = nullptr;
};

// Amplitude 0.5, with channel c shifted by c radians so the channels differ. At 441 Hz and 44100
// Hz a period is exactly 100 samples; a start of 250 begins halfway through a period, plus the
// channel's offset.
std::vector<std::vector<float>> sine (int channels, int frames, double rate, double hz = 441.0, int64_t start = 0)
{
    std::vector<std::vector<float>> b ((size_t) channels, std::vector<float> ((size_t) frames));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b[(size_t) c][(size_t) i] = (float) (0.5 * std::sin (2.0 * M_PI * hz * (double) (start + i) / rate + c));
    return b;
}

std::vector<std::vector<float>> silence (int channels, int frames)
{
    return std::vector<std::vector<float>> ((size_t) channels, std::vector<float> ((size_t) frames, 0.0f));
}

// False as soon as one sample is NaN or infinite, in any channel.
bool allFinite (const std::vector<std::vector<float>>& b)
{
    for (auto& c : b)
        for (float x : c)
            if (! std::isfinite (x))
                return false;
    return true;
}

// Captures what the module writes to standard output while `action` runs.
template <typename Action>
std::string captureStdout (Action&& action)
{
    // Flushing before the redirect keeps text the test process buffered earlier out of the
    // captured file.
    std::fflush (stdout);
   #ifndef O_BINARY
    // POSIX open has no O_BINARY, so it is defined as 0 there and the flags compile on both
    // platforms.
    constexpr int O_BINARY = 0;
   #endif
    const auto path = (settingsRoot / "stdout.txt").string();
    const int file = open (path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_BINARY, 0600);
    // dup keeps the real standard output so that it can be put back; dup2 then points descriptor 1
    // at the file. This works at descriptor level, so output that bypasses this file's stdio
    // buffers is caught as well.
    const int saved = dup (STDOUT_FILENO);
    dup2 (file, STDOUT_FILENO);
    action();
    // A second flush pushes text still buffered in stdio into the file before descriptor 1 is
    // restored; otherwise it would go to the terminal afterwards.
    std::fflush (stdout);
    dup2 (saved, STDOUT_FILENO);
    close (saved);
    close (file);
    std::ifstream in (path, std::ios::binary);
    std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    in.close();
    // Removed after reading so the settings root holds nothing extra for later tests.
    unlink (path.c_str());
    return text;
}

// -- entry, factory and descriptor --------------------------------------------------------------

TEST (ClapModule, EntryAnswersOnlyThePluginFactory)
{
    EXPECT_EQ (module.entry->clap_version.major, 1u);
    EXPECT_EQ (module.entry->clap_version.minor, 1u);
    EXPECT_EQ (module.entry->clap_version.revision, 8u);
    // Only the plugin factory id is answered. A nearby or longer id and the preset discovery
    // factory get null.
    EXPECT_EQ (module.entry->get_factory ("clap.preset-discovery-factory"), nullptr);
    EXPECT_EQ (module.entry->get_factory ("clap.plugin-factory.x"), nullptr);
    // The same pointer SetUp received, so the factory is one object and not a new one per call.
    EXPECT_EQ (module.entry->get_factory (CLAP_PLUGIN_FACTORY_ID), module.factory);
}

#if defined(_WIN32)
TEST (ClapModule, HasNoVersionBlock)
{
    // A size of 0 means the DLL carries no version resource.
    EXPECT_EQ (GetFileVersionInfoSizeA (GRAINFOLD_CLAP_PATH, nullptr), 0u);
}
#endif

TEST (ClapModule, FactoryDescribesOnePluginWhateverIndexIsAsked)
{
    EXPECT_EQ (module.factory->get_plugin_count (module.factory), 1u);

    const auto* d = module.factory->get_plugin_descriptor (module.factory, 0);
    ASSERT_NE (d, nullptr);
    // Index 7 is past the single plugin, yet the same descriptor comes back: the factory ignores
    // the index.
    EXPECT_EQ (module.factory->get_plugin_descriptor (module.factory, 7), d);

    EXPECT_EQ (d->clap_version.major, 1u);
    EXPECT_EQ (d->clap_version.minor, 1u);
    EXPECT_EQ (d->clap_version.revision, 8u);
    EXPECT_STREQ (d->id, "com.Morrowtone.Grainfold");
    EXPECT_STREQ (d->name, "Grainfold");
    EXPECT_STREQ (d->vendor, "Morrowtone");
    EXPECT_STREQ (d->url, "");
    EXPECT_STREQ (d->manual_url, GRAINFOLD_COMPANY_WEBSITE);
    EXPECT_STREQ (d->support_url, GRAINFOLD_COMPANY_WEBSITE);
    EXPECT_STREQ (d->version, "1.6.1");
    EXPECT_STREQ (d->description, "");
    // Features form a null-terminated list; here it holds a single entry.
    ASSERT_NE (d->features, nullptr);
    EXPECT_STREQ (d->features[0], "audio-effect");
    EXPECT_EQ (d->features[1], nullptr);
}

TEST (ClapModule, WrongIdYieldsNoPluginAndAWarningLine)
{
    TestHost host;
    for (const char* id : { "com.Morrowtone.Other", "com.morrowtone.grainfold", "" })
    {
        // Starts as a non-null dummy, so that the check below proves create_plugin itself returned
        // null rather than never assigning.
        const clap_plugin_t* plugin = reinterpret_cast<const clap_plugin_t*> (1);
        const auto printed = captureStdout ([&] { plugin = module.factory->create_plugin (module.factory, &host.host, id); });
        EXPECT_EQ (plugin, nullptr) << id;
        // The warning is compared byte for byte, newline included, so any extra output from the
        // module during creation fails the test as well.
        EXPECT_EQ (printed, std::string ("Warning: CLAP asked for plugin_id '") + id
                                + "' and JuceCLAPWrapper ID is 'com.Morrowtone.Grainfold'\n");
    }
}

// -- a plug-in instance ---------------------------------------------------------------------------

TEST (ClapPlugin, CreatesInitialisesAndReportsZeroLatencyAndTail)
{
    TestHost host;
    Instance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    EXPECT_TRUE (instance.initialised);
    // The instance's descriptor is the factory's own, so the two cannot disagree.
    EXPECT_EQ (instance.plugin->desc, module.factory->get_plugin_descriptor (module.factory, 0));

    const auto* latency = instance.ext<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    const auto* tail = instance.ext<clap_plugin_tail_t> (CLAP_EXT_TAIL);
    ASSERT_NE (latency, nullptr);
    ASSERT_NE (tail, nullptr);
    ASSERT_NE (instance.state, nullptr);
    ASSERT_NE (instance.params, nullptr);
    // An audio effect with no note ports: the extension is not offered at all.
    EXPECT_EQ (instance.ext<void> ("clap.note-ports"), nullptr);

    // Latency and tail are read after activation, where a plug-in has its final values. Both are 0
    // here.
    ASSERT_TRUE (instance.activate (44100.0, 512));
    EXPECT_EQ (latency->get (instance.plugin), 0u);
    EXPECT_EQ (tail->get (instance.plugin), 0u);
}

TEST (ClapPlugin, ListsTheTwentySixParametersWithTheirTexts)
{
    TestHost host;
    Instance instance (host);
    ASSERT_NE (instance.params, nullptr);
    ASSERT_EQ (instance.params->count (instance.plugin), numParameters);

    const std::array<const char*, numParameters> names {
        "Compressor Amount", "Compressor Envelope", "Compressor Bypass", "Distortion Drive", "Distortion Color",
        "Distortion Bypass", "Reverb Amount", "Reverb Size", "Reverb Color", "Reverb Bypass", "EQ Tilt",
        "EQ Cutoff", "EQ Bypass", "Vinyl Dust", "Vinyl Dust Rate", "Vinyl Noise", "Vinyl WOW",
        "Vinyl Record Age", "Vinyl Stereo", "Vinyl Bypass", "Sampler Bits", "Sampler Rate", "Sampler Bypass",
        "Master Mix", "Master Gain", "Master Bypass"
    };

    for (uint32_t i = 0; i < numParameters; ++i)
    {
        clap_param_info_t info {};
        ASSERT_TRUE (instance.params->get_info (instance.plugin, i, &info));
        // Ids equal indices, so the host can address parameter i by id i.
        EXPECT_EQ (info.id, i);
        EXPECT_STREQ (info.name, names[i]);
        EXPECT_STREQ (info.module, "");
        EXPECT_EQ (info.min_value, 0.0);
        EXPECT_EQ (info.max_value, 1.0);
        EXPECT_TRUE (info.flags & CLAP_PARAM_IS_AUTOMATABLE);
        EXPECT_FALSE (info.flags & CLAP_PARAM_IS_BYPASS) << "the wrapper adds no bypass parameter";
        // Right after creation each value is its declared default.
        EXPECT_EQ (instance.value (i), info.default_value) << names[i];
    }

    clap_param_info_t info {};
    // Index 26 and id 26 lie one past the end; info and value are both refused.
    EXPECT_FALSE (instance.params->get_info (instance.plugin, numParameters, &info));
    double v = 0;
    EXPECT_FALSE (instance.params->get_value (instance.plugin, numParameters, &v));

    // Value texts and their parses, one row per kind of text.
    struct Row { clap_id id; double value; const char* text; };
    // Each row is a different kind of text: percent, decibels, hertz, bits, a multiple, the master
    // gain (where 0.5 shows -6.0 dB and 0 shows -inf dB) and a switch, for which 0.5 already reads
    // "on".
    for (const auto& row : { Row { 0, 0.5, "50%" }, Row { 10, 1.0, "12.0dB" }, Row { 11, 0.5, "1000Hz" },
                             Row { 20, 1.0, "24bits" }, Row { 21, 1.0, "1.000x" }, Row { 24, 0.5, "-6.0 dB" },
                             Row { 24, 0.0, "-inf dB" }, Row { 2, 0.5, "on" } })
    {
        EXPECT_EQ (instance.text (row.id, row.value), row.text) << row.id;
    }

    struct Parse { clap_id id; const char* text; double value; };
    // The parse table also covers words and out-of-range numbers: "32bits", above the 24 that 1.0
    // shows, still lands on 1.0, as does "+3 dB" for the master gain, and "OFF" in upper case for
    // Master Bypass reads as 1.0.
    for (const auto& row : { Parse { 0, "50%", 0.5 }, Parse { 11, "1000Hz", 0.5 }, Parse { 20, "32bits", 1.0 },
                             Parse { 24, "+3 dB", 1.0 }, Parse { 25, "OFF", 1.0 } })
    {
        double parsed = -1;
        ASSERT_TRUE (instance.params->text_to_value (instance.plugin, row.id, row.text, &parsed)) << row.text;
        EXPECT_NEAR (parsed, row.value, 1e-6) << row.text;
    }

    // A short buffer gets a truncated, terminated text.
    char tiny[3] = { 'x', 'x', 'x' };
    ASSERT_TRUE (instance.params->value_to_text (instance.plugin, 0, 0.5, tiny, sizeof (tiny)));
    // With room for 3 bytes the last one has to be the terminator, whatever text fits before it.
    EXPECT_EQ (tiny[2], '\0');
    EXPECT_FALSE (instance.params->text_to_value (instance.plugin, numParameters, "1", &v));
}

// What a host's generic parameter field hands over when a user types: every answer lies inside the
// declared range, and a NaN number, which names no value, is refused by all but the on/off switches.
TEST (ClapPlugin, TextToValueAnswersInsideTheDeclaredRangeOrRefusesANaN)
{
    TestHost host;
    Instance instance (host);
    ASSERT_NE (instance.params, nullptr);

    // Texts beyond every parameter's range: infinities, huge numbers, and units a parameter does
    // not use. Each one is accepted and clamped into the parameter's range rather than refused.
    const char* outside[] = { "inf", "-inf", "1e30", "-1e30", "30 dB", "-30 dB", "100", "-100", "1 Hz",
                              "99999 Hz", "-500 %", "500%", "99bits", "-9x" };

    for (uint32_t i = 0; i < numParameters; ++i)
    {
        clap_param_info_t info {};
        ASSERT_TRUE (instance.params->get_info (instance.plugin, i, &info));

        for (const auto* text : outside)
        {
            // -7 lies outside every range, so a call that answered true without writing fails the
            // range check.
            double v = -7.0;
            ASSERT_TRUE (instance.params->text_to_value (instance.plugin, i, text, &v)) << info.name << " \"" << text << "\"";
            EXPECT_TRUE (v >= info.min_value && v <= info.max_value) << info.name << " parses \"" << text << "\" to " << v;
        }

        // A parameter whose text at 0 is "off" is an on/off switch. Switches read a NaN text as a
        // word and answer with a value inside their range; every other parameter refuses it.
        const bool readsWords = instance.text (i, 0.0) == "off";
        for (const auto* text : { "nan", "-NaN", "nan dB" })
        {
            double v = -7.0;
            const bool answered = instance.params->text_to_value (instance.plugin, i, text, &v);
            if (readsWords)
                EXPECT_TRUE (answered && v >= info.min_value && v <= info.max_value) << info.name << " \"" << text << "\"";
            else
                EXPECT_FALSE (answered) << info.name << " parses \"" << text << "\" to " << v;
        }
    }

    // The tilt (10) and the cutoff (11) end at the ends of their ranges.
    struct Parse { clap_id id; const char* text; double value; };
    // Tilt and cutoff clamp to their ends: "1e30" gives 1.0 and "-inf" for the cutoff gives 0.0,
    // not a value outside [0, 1].
    for (const auto& row : { Parse { 10, "30 dB", 1.0 }, Parse { 10, "100", 1.0 }, Parse { 10, "1e30", 1.0 },
                             Parse { 10, "-30 dB", 0.0 }, Parse { 11, "1 Hz", 0.0 }, Parse { 11, "99999 Hz", 1.0 },
                             Parse { 11, "1e30", 1.0 }, Parse { 11, "-inf", 0.0 } })
    {
        double v = -7.0;
        ASSERT_TRUE (instance.params->text_to_value (instance.plugin, row.id, row.text, &v)) << row.text;
        EXPECT_NEAR (v, row.value, 1e-6) << row.id << " \"" << row.text << "\"";
    }
}

TEST (ClapPlugin, AudioPortsFollowTheSelectedLayout)
{
    TestHost host;
    Instance instance (host);
    ASSERT_NE (instance.ports, nullptr);
    ASSERT_NE (instance.configs, nullptr);
    // Three layouts: config 0 is stereo to stereo, 1 mono to stereo, 2 mono to mono. The helpers
    // inputChannels and outputChannels below encode the same mapping.
    ASSERT_EQ (instance.configs->count (instance.plugin), 3u);

    struct Expect { uint32_t in, out; };
    const std::array<Expect, 3> layouts { { { 2, 2 }, { 1, 2 }, { 1, 1 } } };
    for (uint32_t i = 0; i < 3; ++i)
    {
        clap_audio_ports_config_t config {};
        ASSERT_TRUE (instance.configs->get (instance.plugin, i, &config));
        EXPECT_EQ (config.main_input_channel_count, layouts[i].in);
        EXPECT_EQ (config.main_output_channel_count, layouts[i].out);
        // Each config is selected before its ports are read, so the port answers have to follow
        // the selection.
        ASSERT_TRUE (instance.configs->select (instance.plugin, config.id));

        for (bool isInput : { true, false })
        {
            ASSERT_EQ (instance.ports->count (instance.plugin, isInput), 1u);
            clap_audio_port_info_t port {};
            ASSERT_TRUE (instance.ports->get (instance.plugin, 0, isInput, &port));
            const auto channels = isInput ? layouts[i].in : layouts[i].out;
            EXPECT_EQ (port.channel_count, channels);
            EXPECT_STREQ (port.port_type, channels == 1 ? "mono" : "stereo");
            EXPECT_TRUE (port.flags & CLAP_AUDIO_PORT_IS_MAIN);
            // An in-place pair (port 0) is offered only when input and output have equal channel
            // counts; mono to stereo gets CLAP_INVALID_ID.
            EXPECT_EQ (port.in_place_pair, layouts[i].in == layouts[i].out ? 0u : CLAP_INVALID_ID);
        }
    }

    clap_audio_ports_config_t config {};
    // Index 3 lies one past the three configs, and id 9 names none of them.
    EXPECT_FALSE (instance.configs->get (instance.plugin, 3, &config));
    EXPECT_FALSE (instance.configs->select (instance.plugin, 9));

    // No layout change while active.
    ASSERT_TRUE (instance.activate (48000.0, 256));
    // A config can only be selected while inactive, so every test selects before activating.
    EXPECT_FALSE (instance.configs->select (instance.plugin, 0));
}

TEST (ClapPlugin, ProcessesStereoAndMonoAtBothRatesWithFiniteOutput)
{
    TestHost host;
    Instance instance (host);

    struct Case { clap_id config; int in, out; double rate; };
    // Config ids with their channel counts: 0 stereo, 2 mono, and 1 mono to stereo, at both common
    // rates.
    for (const auto& c : { Case { 0, 2, 2, 44100.0 }, Case { 0, 2, 2, 48000.0 }, Case { 2, 1, 1, 44100.0 },
                           Case { 2, 1, 1, 48000.0 }, Case { 1, 1, 2, 48000.0 } })
    {
        // select comes before activate, because it is refused while active. deactivate at the end
        // of each case is what lets the next case select.
        ASSERT_TRUE (instance.configs->select (instance.plugin, c.config));
        ASSERT_TRUE (instance.activate (c.rate, 512));

        double energy = 0.0;
        for (int block = 0; block < 40; ++block)
        {
            // Every third block is 512 frames and the others 97. Over 40 blocks that is 14 × 512 +
            // 26 × 97 = 9690 frames, all within the prepared maximum of 512.
            const int frames = block % 3 == 0 ? 512 : 97; // hosts vary the block length
            // Starting the sine at steadyTime keeps it continuous across blocks of different
            // lengths.
            auto in = sine (c.in, frames, c.rate, 441.0, instance.steadyTime);
            auto out = silence (c.out, frames);
            ASSERT_EQ (instance.process (in, out), CLAP_PROCESS_CONTINUE);
            ASSERT_TRUE (allFinite (out)) << c.rate << " " << c.in << "->" << c.out;
            for (auto& ch : out)
                for (float x : ch)
                    energy += (double) x * x;
        }
        // Over about 9690 frames of a 0.5-amplitude sine, an energy above 1.0 shows that the
        // output is not silent.
        EXPECT_GT (energy, 1.0) << "the effect passes signal";
        instance.deactivate();
    }
}

TEST (ClapPlugin, RejectsBlocksItWasNotPreparedFor)
{
    TestHost host;
    Instance instance (host);
    ASSERT_TRUE (instance.activate (44100.0, 128));

    auto in = sine (2, 256, 44100.0);
    auto out = silence (2, 256);
    // 256 frames against a prepared maximum of 128 are refused.
    EXPECT_EQ (instance.process (in, out), CLAP_PROCESS_ERROR) << "longer than max_frames_count";

    auto monoOut = silence (1, 64);
    auto stereoIn = sine (2, 64, 44100.0);
    // Stereo input with a single output channel, under the stereo layout, is refused.
    EXPECT_EQ (instance.process (stereoIn, monoOut), CLAP_PROCESS_ERROR) << "buffers not matching the layout";
}

// Turns every module off (their ramps settle during the warm-up) so the path is deterministic.
void settleWithModulesOff (Instance& instance)
{
    // The six switch events go only with the first block. The remaining 39 blocks (40 × 512 =
    // 20480 samples, about 0.46 s at 44.1 kHz) let the modules' ramps settle.
    InputEvents events;
    for (auto id : moduleSwitches)
        events.add (0, id, 0.0);

    for (int block = 0; block < 40; ++block)
    {
        auto in = sine (2, 512, 44100.0, 441.0, instance.steadyTime);
        auto out = silence (2, 512);
        ASSERT_EQ (instance.process (in, out, block == 0 ? &events : nullptr), CLAP_PROCESS_CONTINUE);
    }
}

TEST (ClapPlugin, AppliesParameterEventsAtTheirSampleOffsets)
{
    TestHost host;
    // Both instances get the same history and the same input, so their outputs are identical until
    // the event. The first differing sample then marks where the event took effect.
    Instance withEvent (host), without (host);
    ASSERT_TRUE (withEvent.activate (44100.0, 512));
    ASSERT_TRUE (without.activate (44100.0, 512));
    settleWithModulesOff (withEvent);
    settleWithModulesOff (without);

    constexpr uint32_t offset = 300;
    InputEvents events;
    // Master Gain to 0, which reads "-inf dB", starting at sample 300 of the block.
    events.add (offset, masterGain, 0.0);

    auto in = sine (2, 512, 44100.0, 441.0, withEvent.steadyTime);
    auto a = silence (2, 512), b = silence (2, 512);
    ASSERT_EQ (withEvent.process (in, a, &events), CLAP_PROCESS_CONTINUE);
    ASSERT_EQ (without.process (in, b), CLAP_PROCESS_CONTINUE);

    EXPECT_EQ (withEvent.value (masterGain), 0.0);
    for (int c = 0; c < 2; ++c)
    {
        // The channel length means "no difference found"; it is replaced only by the first index
        // at which the outputs differ.
        size_t firstDifference = a[(size_t) c].size();
        double energyA = 0, energyB = 0;
        for (size_t i = 0; i < a[(size_t) c].size(); ++i)
        {
            if (a[(size_t) c][i] != b[(size_t) c][i] && firstDifference == a[(size_t) c].size())
                firstDifference = i;
            if (i >= offset)
            {
                energyA += (double) a[(size_t) c][i] * a[(size_t) c][i];
                energyB += (double) b[(size_t) c][i] * b[(size_t) c][i];
            }
        }
        // The window is [300, 308): the outputs match before the offset, and the change has to
        // show within 8 samples of it.
        EXPECT_GE (firstDifference, offset) << "nothing changes before the event";
        EXPECT_LT (firstDifference, offset + 8) << "the change starts at the event";
        // From the offset on, the lowered gain leaves less energy than the unchanged instance.
        EXPECT_LT (energyA, energyB);
    }
}

TEST (ClapPlugin, FlushAppliesEventsWhileNotProcessing)
{
    TestHost host;
    Instance instance (host);
    InputEvents events;
    events.add (0, masterBypass, 0.0);
    // Flushed on an instance that was never activated. The values apply right away, the unknown id
    // 999 changes nothing, and nothing is echoed back.
    events.add (0, 3, 0.75);
    events.add (0, 999, 0.5); // unknown id: ignored
    OutputEvents out;
    instance.params->flush (instance.plugin, &events.list, &out.list);
    EXPECT_EQ (instance.value (masterBypass), 0.0);
    EXPECT_EQ (instance.value (3), 0.75);
    EXPECT_TRUE (out.received.empty()) << "host changes are not echoed back";
}

// A NaN or an infinity from the host, with every module on: no sample that comes out is
// non-finite, the bad ones included, and the effect sounds as before once the audio is good again.
TEST (ClapPlugin, ABadInputSampleNeverBreaksTheSound)
{
    TestHost host;
    Instance instance (host);
    ASSERT_TRUE (instance.activate (44100.0, 512));
    // Every module switched on at once with the first block, so the bad samples pass through all
    // of them.
    InputEvents allOn;
    for (auto id : moduleSwitches)
        allOn.add (0, id, 1.0);

    // Runs `blocks` blocks of a continuous sine and returns the total output energy. When bad is
    // set, the first block carries a NaN at sample 100 on the left and an infinity at sample 200
    // on the right. Every block, including that one, must be served with finite output.
    const auto energyOfBlocks = [&instance] (int blocks, bool bad)
    {
        double energy = 0.0;
        for (int block = 0; block < blocks; ++block)
        {
            auto in = sine (2, 512, 44100.0, 441.0, instance.steadyTime);
            if (bad && block == 0)
            {
                in[0][100] = std::numeric_limits<float>::quiet_NaN();
                in[1][200] = std::numeric_limits<float>::infinity();
            }
            auto out = silence (2, 512);
            EXPECT_EQ (instance.process (in, out), CLAP_PROCESS_CONTINUE);
            EXPECT_TRUE (allFinite (out)) << "block " << block << (bad ? " from the bad one" : "");
            for (auto& ch : out)
                for (float x : ch)
                    energy += (double) x * x;
        }
        return energy;
    };

    auto in = sine (2, 512, 44100.0);
    auto out = silence (2, 512);
    ASSERT_EQ (instance.process (in, out, &allOn), CLAP_PROCESS_CONTINUE);
    // 300 blocks of 512 are 153600 samples, about 3.5 s at 44.1 kHz, before the reference level is
    // taken.
    energyOfBlocks (300, false); // past the modules' fade-in and the flutter's slow start
    const double before = energyOfBlocks (40, false);
    energyOfBlocks (40, true);
    const double after = energyOfBlocks (40, false);
    // Energy within a factor of 2 either way of the level before, about ±3 dB. A filter left stuck
    // on NaN would fall far outside this, as would one left silent.
    EXPECT_GT (after, 0.5 * before);
    EXPECT_LT (after, 2.0 * before);
}

// Subnormal input with Mix at 0: the output is the dry signal, whose last step adds the input to
// a product of zero. With denormals treated as zero, as every process call must run, that gives
// exactly 0; otherwise the subnormal input itself. The host thread's own flags stay as they were.
TEST (ClapPlugin, ProcessCallsRunWithDenormalsFlushed)
{
   #if defined(__SSE__) || defined(_M_X64)
    // The host thread's control register. Each process call has to hand it back exactly as it
    // found it, as the per-block check below demands.
    const unsigned int hostFlags = _mm_getcsr();
    ASSERT_EQ (hostFlags & 0x8040u, 0u) << "the test needs a host thread that keeps denormals";

    TestHost host;
    Instance instance (host);
    ASSERT_TRUE (instance.activate (44100.0, 512));
    InputEvents dryOnly;
    // Master Mix (id 23) to 0 leaves only the dry path.
    dryOnly.add (0, 23, 0.0); // Mix

    float largest = 0.0f;
    for (int block = 0; block < 20; ++block)
    {
        auto in = silence (2, 512);
        for (auto& ch : in)
            for (size_t i = 0; i < ch.size(); ++i)
                ch[i] = (i % 2 == 0 ? 1.0f : -1.0f) * 1.0e-39f;
        auto out = silence (2, 512);
        ASSERT_EQ (instance.process (in, out, block == 0 ? &dryOnly : nullptr), CLAP_PROCESS_CONTINUE);
        EXPECT_EQ (_mm_getcsr(), hostFlags) << "block " << block;
        // Block 2 starts at sample 1024, well past 10 ms (441 samples) at 44.1 kHz.
        if (block >= 2) // past the 10 ms ramp of the mix
            for (auto& ch : out)
                for (float x : ch)
                    largest = std::max<float> (largest, std::abs (x));
    }
    // Exactly 0 only if every call ran with denormals flushed; the subnormal input passing through
    // would leave a nonzero largest.
    EXPECT_EQ (largest, 0.0f);
   #else
    GTEST_SKIP() << "no SSE control register here";
   #endif
}

// -- calls a misbehaving host makes ---------------------------------------------------------------
//
// One row per call, on a fresh instance: a call against CLAP's rules, or a legal neighbour of one.
// The plug-in either refuses it (activate false, CLAP_PROCESS_ERROR) and writes nothing, or serves it
// with finite output no louder than a fresh instance gives the same audio at 48 kHz in blocks of 512
// (+6 dB). Either way the next well-formed call works.
namespace
{
// Output buffers start at 7.0, a value a served block of this audio would not leave everywhere.
// outputUntouched can therefore prove that a refused call wrote nothing.
constexpr float untouched = 7.0f; // what the host's output buffers hold before a call
constexpr double ordinaryRate = 48000.0;
constexpr uint32_t ordinaryBlock = 512;

// Config 0 has two inputs and the others one; config 2 has one output and the others two. This
// matches the layouts AudioPortsFollowTheSelectedLayout checks.
int inputChannels (clap_id config)  { return config == 0 ? 2 : 1; }
int outputChannels (clap_id config) { return config == 2 ? 1 : 2; }

// A process call whose buffers and pointers a row may spoil; the audio is a sine taken at 48 kHz.
struct Block
{
    // The buffers hold `capacity` samples, at least `frames`, so that a row may announce more.
    Block (clap_id config, uint32_t frames, int64_t start, uint32_t capacity = 0)
        : in (sine (inputChannels (config), (int) std::max (frames, capacity), ordinaryRate, 441.0, start)),
          out ((size_t) outputChannels (config), std::vector<float> (std::max (frames, capacity), untouched))
    {
        // The channel pointers point into the vectors built above, and the call points at inBuffer
        // and outBuffer. A row's spoil can therefore change any one level, pointer, count or
        // channel, independently of the others.
        for (auto& c : in) inPtrs.push_back (c.data());
        for (auto& c : out) outPtrs.push_back (c.data());
        inBuffer = { inPtrs.data(), nullptr, (uint32_t) inPtrs.size(), 0, 0 };
        outBuffer = { outPtrs.data(), nullptr, (uint32_t) outPtrs.size(), 0, 0 };
        // steady_time equals start, and the sine starts at start too, so the audio matches what
        // ordinaryPeak feeds a fresh instance at the same position.
        call.steady_time = start;
        call.frames_count = frames;
        call.audio_inputs = &inBuffer;
        call.audio_outputs = &outBuffer;
        call.audio_inputs_count = 1;
        call.audio_outputs_count = 1;
        call.in_events = &events.list;
        call.out_events = &outEvents.list;
    }

    // Deleting the copy also leaves no implicit move. A Block therefore stays where it was built,
    // which its internal pointers require.
    Block (const Block&) = delete;

    // Checks every sample of every output channel up to capacity, so a refused call that wrote
    // past frames_count is caught as well.
    bool outputUntouched() const
    {
        for (auto& c : out)
            for (float x : c)
                if (x != untouched)
                    return false;
        return true;
    }

    // Only the first frames_count samples count. ZeroFrames gives a peak of 0, and the seventh
    // sample untouched past a shorter block is never read.
    float peak() const
    {
        float largest = 0.0f;
        for (auto& c : out)
            for (size_t i = 0; i < call.frames_count; ++i)
                largest = std::max (largest, std::abs (c[i]));
        return largest;
    }

    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtrs, outPtrs;
    clap_audio_buffer_t inBuffer {}, outBuffer {};
    InputEvents events;
    OutputEvents outEvents;
    clap_process_t call {};
};

// The loudest sample of `total` samples of the sine through a fresh instance at ordinary settings.
float ordinaryPeak (clap_id config, uint32_t total)
{
    // Memoised per config and length, because each reference run creates and activates a fresh
    // instance. A missing key is computed once, and later calls return the stored peak.
    static std::map<std::pair<clap_id, uint32_t>, float> known;
    const auto key = std::make_pair (config, total);
    if (known.count (key) == 0)
    {
        TestHost host;
        Instance reference (host);
        EXPECT_TRUE (reference.configs->select (reference.plugin, config));
        EXPECT_TRUE (reference.activate (ordinaryRate, ordinaryBlock));
        float largest = 0.0f;
        // Blocks of 512, the last one shorter. For example, 2048 samples are four full blocks, and
        // 1000 are 512 followed by 488. Each block's sine starts at `done`, so the audio matches
        // an instance that played the same span.
        for (uint32_t done = 0; done < total; done += ordinaryBlock)
        {
            Block block (config, std::min (ordinaryBlock, total - done), (int64_t) done);
            // EXPECT rather than ASSERT, because gtest's fatal asserts only work in functions
            // returning void, and this one returns the peak.
            EXPECT_EQ (reference.plugin->process (reference.plugin, &block.call), CLAP_PROCESS_CONTINUE);
            largest = std::max (largest, block.peak());
        }
        known[key] = largest;
    }
    return known[key];
}

// Runs `blocks` well-formed blocks of `frames` from where the instance stands; the output must be
// finite and within 6 dB of the ordinary run of the same audio.
void expectServed (Instance& instance, clap_id config, uint32_t frames, uint32_t blocks)
{
    float largest = 0.0f;
    for (uint32_t b = 0; b < blocks; ++b)
    {
        // Each block starts at the instance's clock, and the clock advances before the call, so
        // the next block continues the sine.
        Block block (config, frames, instance.steadyTime);
        instance.steadyTime += frames;
        ASSERT_EQ (instance.plugin->process (instance.plugin, &block.call), CLAP_PROCESS_CONTINUE) << "block " << b;
        ASSERT_TRUE (allFinite (block.out)) << "block " << b;
        largest = std::max (largest, block.peak());
    }
    // The reference covers the same total number of samples from sample 0. That matches only when
    // steadyTime started at 0, which every caller ensures. For MaxFramesOne, 2048 one-frame blocks
    // compare against four reference blocks of 512.
    const float ordinary = ordinaryPeak (config, (uint32_t) instance.steadyTime);
    // A factor of 2 in amplitude is +6 dB. It leaves room for a different block split while
    // catching output that runs away.
    EXPECT_LE (largest, 2.0f * ordinary) << "peak " << largest << " against " << ordinary << " at ordinary settings";
}

void expectNextWellFormedCallWorks (Instance& instance, clap_id config)
{
    // An instance left inactive by a refused activation or a deactivated row is brought up at
    // ordinary settings. steadyTime restarts at 0 so that the sine and the reference line up.
    if (! instance.active)
    {
        ASSERT_TRUE (instance.activate (ordinaryRate, ordinaryBlock));
        instance.steadyTime = 0;
    }
    expectServed (instance, config, ordinaryBlock, 4);
}

struct ActivationCase
{
    const char* name;
    double rate;
    uint32_t minFrames, maxFrames;
    bool accepted;
    // An accepted activation processes 40 blocks of 512 by default. The rows at the limits
    // override this, as 2048 blocks of 1 frame or 1 block of 2^20 frames.
    uint32_t frames = 512, blocks = 40; // what an accepted activation then processes
};

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Each row goes straight to activate, minimum frames included. The accepted rows pin down the
// edges of what is refused: 8000 and 768000 Hz, a maximum of 1 frame and of 2^20, and minimums the
// plug-in ignores.
const ActivationCase activationCases[] = {
    // Rates at which the units are not stable and bounded.
    { "RateHalfHertz", 0.5, 1, 512, false },
    { "RateTiny", 1e-300, 1, 512, false },
    { "RateSubnormal", std::numeric_limits<double>::denorm_min(), 1, 512, false },
    { "RateOneHertz", 1.0, 1, 512, false },
    { "RateTenHertz", 10.0, 1, 512, false },
    { "RateZero", 0.0, 1, 512, false },
    { "RateNegative", -48000.0, 1, 512, false },
    { "RateNaN", nan, 1, 512, false },
    { "RateInfinite", inf, 1, 512, false },
    { "RateMinusInfinite", -inf, 1, 512, false },
    // Above the fastest rate interfaces run, the tilt filter's coefficients lose stability.
    { "RateJustAbove768000", 768001.0, 1, 512, false },
    { "Rate3GHz", 3e9, 1, 512, false },
    // Maximum blocks outside 1..INT32_MAX.
    { "MaxFramesZero", ordinaryRate, 0, 0, false },
    { "MaxFramesPastInt32", ordinaryRate, 1, 0x80000000u, false },
    { "MaxFramesAllOnes", ordinaryRate, 1, 0xFFFFFFFFu, false },
    // Neighbours that are served: the lowest and highest real rates, a one-sample maximum, a huge
    // maximum used in full, and minimums the plug-in has no use for.
    { "Rate8000", 8000.0, 1, 512, true },
    { "Rate768000", 768000.0, 1, 512, true },
    { "MaxFramesOne", ordinaryRate, 1, 1, true, 1, 2048 },
    { "MaxFrames2Pow20", ordinaryRate, 1, 1u << 20, true, 1u << 20, 1 },
    { "MinFramesZero", ordinaryRate, 0, 512, true },
    { "MinFramesAboveMax", ordinaryRate, 1024, 512, true },
};

class ClapActivation : public ::testing::TestWithParam<ActivationCase> {};

TEST_P (ClapActivation, RefusedOrServedThenAWellFormedActivationWorks)
{
    const auto& c = GetParam();
    TestHost host;
    Instance instance (host);
    ASSERT_TRUE (instance.initialised);

    // Called directly so the row's minimum frames reach the plug-in (Instance::activate always
    // passes 1). active records the answer, so deactivate and the destructor match the plug-in's
    // real state.
    instance.active = instance.plugin->activate (instance.plugin, c.rate, c.minFrames, c.maxFrames);
    ASSERT_EQ (instance.active, c.accepted);
    if (c.accepted)
    {
        ASSERT_TRUE (instance.plugin->start_processing (instance.plugin));
        expectServed (instance, 0, c.frames, c.blocks);
        instance.deactivate();
    }
    else
    {
        // After a refused activation the plug-in is inactive. A block at the ordinary maximum must
        // therefore be refused, and the 7.0 in its output left as it was.
        Block block (0, ordinaryBlock, 0);
        EXPECT_EQ (instance.plugin->process (instance.plugin, &block.call), CLAP_PROCESS_ERROR)
            << "a refused activation leaves the plug-in inactive";
        EXPECT_TRUE (block.outputUntouched());
    }
    // Both branches end with a well-formed activation and four blocks, so a refusal or an extreme
    // accepted setting leaves nothing behind that breaks ordinary use.
    expectNextWellFormedCallWorks (instance, 0);
}

// Each row's name becomes its test name, so a failure names the host call that caused it.
INSTANTIATE_TEST_SUITE_P (HostCalls, ClapActivation, ::testing::ValuesIn (activationCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// The states a row's call can meet: never activated, activated and processing, or activated once
// and deactivated again.
enum class Activation { never, active, deactivated };

struct ProcessCase
{
    const char* name;
    // Each spoil changes one thing in a well-formed block, one field or pointer at a time, so that
    // a refusal can be traced to that change.
    void (*spoil) (Block&); // turns a well-formed block at the prepared maximum into the row's call
    bool accepted;
    // Config 0 (stereo) unless a row needs a mono layout, because several rows null a second
    // channel that only stereo has.
    clap_id config = 0;
    Activation activation = Activation::active;
};

// A row's block has room for 513 frames, so FramesAboveMax announces one more frame than was
// prepared without pointing past the buffers. InPlace copies the input into the output buffers and
// points the input channels at them, so both sides share memory.
const ProcessCase processCases[] = {
    { "NotActivated", [] (Block&) {}, false, 0, Activation::never },
    { "AfterDeactivation", [] (Block&) {}, false, 0, Activation::deactivated },
    { "FramesAboveMax", [] (Block& b) { b.call.frames_count = ordinaryBlock + 1; }, false },
    { "InputArrayNull", [] (Block& b) { b.call.audio_inputs = nullptr; }, false },
    { "OutputArrayNull", [] (Block& b) { b.call.audio_outputs = nullptr; }, false },
    { "NoOutputBuffer", [] (Block& b) { b.call.audio_outputs_count = 0; }, false },
    { "InputChannelArrayNull", [] (Block& b) { b.inBuffer.data32 = nullptr; }, false },
    { "OutputChannelArrayNull", [] (Block& b) { b.outBuffer.data32 = nullptr; }, false },
    { "FirstInputChannelNull", [] (Block& b) { b.inPtrs[0] = nullptr; }, false },
    { "SecondInputChannelNull", [] (Block& b) { b.inPtrs[1] = nullptr; }, false },
    { "FirstOutputChannelNull", [] (Block& b) { b.outPtrs[0] = nullptr; }, false },
    { "SecondOutputChannelNull", [] (Block& b) { b.outPtrs[1] = nullptr; }, false },
    { "MonoInputChannelNull", [] (Block& b) { b.inPtrs[0] = nullptr; }, false, 2 },
    { "MonoToStereoSecondOutputNull", [] (Block& b) { b.outPtrs[1] = nullptr; }, false, 1 },
    { "OutputNarrowerThanTheLayout", [] (Block& b) { b.outBuffer.channel_count = 1; }, false },
    // Neighbours that are served.
    { "NoInputBuffer", [] (Block& b) { b.call.audio_inputs_count = 0; b.call.audio_inputs = nullptr; }, true },
    { "InputWithNoChannels", [] (Block& b) { b.inBuffer.channel_count = 0; b.inBuffer.data32 = nullptr; }, true },
    { "ZeroFrames", [] (Block& b) { b.call.frames_count = 0; }, true },
    { "InPlace", [] (Block& b) { for (size_t c = 0; c < 2; ++c) { b.out[c] = b.in[c]; b.inPtrs[c] = b.outPtrs[c]; } },
      true },
};

// Brings a fresh instance to the state in which a row's call finds it.
void enterActivation (Instance& instance, Activation activation)
{
    // never leaves the instance untouched, active activates it, and deactivated activates it and
    // then deactivates it. A failed ASSERT here only leaves this function, so callers check
    // HasFatalFailure.
    if (activation != Activation::never)
    {
        ASSERT_TRUE (instance.activate (ordinaryRate, ordinaryBlock));
    }
    if (activation == Activation::deactivated)
        instance.deactivate();
}

class ClapProcessCall : public ::testing::TestWithParam<ProcessCase> {};

TEST_P (ClapProcessCall, RefusedWithoutTouchingMemoryOrServedThenAWellFormedBlockWorks)
{
    const auto& c = GetParam();
    TestHost host;
    Instance instance (host);
    // The config is selected before enterActivation, because it is refused once the instance is
    // active.
    ASSERT_TRUE (instance.configs->select (instance.plugin, c.config));
    enterActivation (instance, c.activation);
    // Stops the test if enterActivation failed fatally; otherwise the row would run against an
    // instance in the wrong state.
    if (HasFatalFailure())
        return;

    // Capacity 513, one past the prepared maximum, gives the longest row's call real memory behind
    // every announced frame.
    Block block (c.config, ordinaryBlock, 0, ordinaryBlock + 1); // room for the longest row
    c.spoil (block);
    const auto status = instance.plugin->process (instance.plugin, &block.call);
    if (! c.accepted)
    {
        EXPECT_EQ (status, CLAP_PROCESS_ERROR);
        // The 7.0 everywhere, past frames_count included, shows that a refused block wrote nothing
        // at all.
        EXPECT_TRUE (block.outputUntouched()) << "a refused block writes nothing";
    }
    else
    {
        EXPECT_EQ (status, CLAP_PROCESS_CONTINUE);
        EXPECT_TRUE (allFinite (block.out));
        // A served spoiled block may be no louder than twice the peak of a fresh instance's
        // ordinary first block of the same audio.
        EXPECT_LE (block.peak(), 2.0f * ordinaryPeak (c.config, ordinaryBlock));
        // The clock moves to where the served block ended, so the following blocks continue the
        // sine. For a refused block it stays 0, matching an instance that has played nothing.
        instance.steadyTime = block.call.frames_count;
    }
    expectNextWellFormedCallWorks (instance, c.config);
}

INSTANTIATE_TEST_SUITE_P (HostCalls, ClapProcessCall, ::testing::ValuesIn (processCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// -- parameter changes in every call ------------------------------------------------------------
//
// Master Bypass set to off, carried by a flush in each form CLAP allows or by a process call of any
// row above, served or refused: the change applies. Once its 25 ms fade has run, normal blocks give
// their input back unchanged (a dropped change leaves the effect sounding), and the host reads the
// new value back.
struct ChangeCase
{
    std::string name;
    clap_id config;
    // Delivers the event list in its own way and leaves the instance active and processing, ready
    // for the well-formed blocks that follow.
    std::function<void (Instance&, const clap_input_events_t*)> deliver; // leaves the instance processing
};

void processOneBlock (Instance& instance)
{
    // Always config 0. The flush cases that call this all run under config 0.
    Block block (0, ordinaryBlock, instance.steadyTime);
    instance.steadyTime += ordinaryBlock;
    ASSERT_EQ (instance.plugin->process (instance.plugin, &block.call), CLAP_PROCESS_CONTINUE);
}

// Output events are collected and then discarded; these cases check only that the host's change
// applies.
void flush (Instance& instance, const clap_input_events_t* events)
{
    OutputEvents out;
    instance.params->flush (instance.plugin, events, &out.list);
}

std::vector<ChangeCase> changeCases()
{
    std::vector<ChangeCase> cases {
        { "FlushBeforeActivation", 0, [] (Instance& i, const clap_input_events_t* e)
          {
              flush (i, e);
              ASSERT_TRUE (i.activate (ordinaryRate, ordinaryBlock));
          } },
        { "FlushAfterDeactivation", 0, [] (Instance& i, const clap_input_events_t* e)
          {
              ASSERT_TRUE (i.activate (ordinaryRate, ordinaryBlock));
              processOneBlock (i);
              i.deactivate();
              flush (i, e);
              ASSERT_TRUE (i.activate (ordinaryRate, ordinaryBlock));
          } },
        { "FlushActiveBeforeProcessingStarts", 0, [] (Instance& i, const clap_input_events_t* e)
          {
              // Activated without start_processing, so the flush arrives in the gap between
              // activation and processing, which Instance::activate would skip.
              i.active = i.plugin->activate (i.plugin, ordinaryRate, 1, ordinaryBlock);
              ASSERT_TRUE (i.active);
              flush (i, e);
              ASSERT_TRUE (i.plugin->start_processing (i.plugin));
          } },
        { "FlushActiveAfterProcessingStops", 0, [] (Instance& i, const clap_input_events_t* e)
          {
              ASSERT_TRUE (i.activate (ordinaryRate, ordinaryBlock));
              processOneBlock (i);
              // Processing stops without deactivation, so the flush arrives while the plug-in is
              // active but not processing.
              i.plugin->stop_processing (i.plugin);
              flush (i, e);
              ASSERT_TRUE (i.plugin->start_processing (i.plugin));
          } },
        { "FlushBetweenBlocks", 0, [] (Instance& i, const clap_input_events_t* e)
          {
              ASSERT_TRUE (i.activate (ordinaryRate, ordinaryBlock));
              processOneBlock (i);
              flush (i, e);
          } },
    };

    // Every process call of the table above, served or refused, carrying the change.
    for (const auto& c : processCases)
        cases.push_back ({ std::string ("Process") + c.name, c.config, [&c] (Instance& i, const clap_input_events_t* e)
        {
            enterActivation (i, c.activation);
            if (::testing::Test::HasFatalFailure())
                return;

            Block block (c.config, ordinaryBlock, 0, ordinaryBlock + 1);
            c.spoil (block);
            // Only the event list changes. Each row's spoiled buffers and its activation state
            // still decide whether the block is served or refused, and the change has to apply
            // either way.
            block.call.in_events = e;
            EXPECT_EQ (i.plugin->process (i.plugin, &block.call), c.accepted ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_ERROR);
            // The clock goes past the announced frames whether the block was served or refused, so
            // the following blocks start after it.
            i.steadyTime = block.call.frames_count;

            // Rows that leave the instance inactive are activated here, because the test then runs
            // ordinary blocks.
            if (! i.active)
            {
                ASSERT_TRUE (i.activate (ordinaryRate, ordinaryBlock));
            }
        } });
    return cases;
}

class ClapParameterChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P (ClapParameterChange, AppliesWhateverTheCallAndTheNextBlocksSoundWithIt)
{
    const auto& c = GetParam();
    TestHost host;
    Instance instance (host);
    ASSERT_TRUE (instance.configs->select (instance.plugin, c.config));

    InputEvents bypassOff;
    bypassOff.add (0, masterBypass, 0.0);
    // The list carries a single event, Master Bypass to 0.0 at time 0. The row decides how it
    // reaches the plug-in.
    c.deliver (instance, &bypassOff.list);
    if (HasFatalFailure())
        return;

    // The value reads back as 0.0, whether the change came by flush or by a served or refused
    // block.
    EXPECT_EQ (instance.value (masterBypass), 0.0);
    // 25 ms at 48 kHz is 1200 samples; three blocks of 512 (1536 samples) cover it, and the two
    // blocks after them are checked.
    constexpr int fadeBlocks = 3; // 25 ms at 48 kHz
    for (int b = 0; b < fadeBlocks + 2; ++b)
    {
        Block block (c.config, ordinaryBlock, instance.steadyTime);
        instance.steadyTime += ordinaryBlock;
        ASSERT_EQ (instance.plugin->process (instance.plugin, &block.call), CLAP_PROCESS_CONTINUE);
        if (b < fadeBlocks)
            continue;
        // Each output channel must equal its input channel, or the single input for mono to stereo
        // through min(ch, in.size() - 1): under config 1 both outputs are compared with in[0].
        for (size_t ch = 0; ch < block.out.size(); ++ch)
            EXPECT_EQ (block.out[ch], block.in[std::min (ch, block.in.size() - 1)])
                << "block " << b << ", channel " << ch << ": the effect still sounds";
    }
}

// changeCases() runs at registration, before main, and builds one case per flush form plus one per
// process row.
INSTANTIATE_TEST_SUITE_P (HostCalls, ClapParameterChange, ::testing::ValuesIn (changeCases()),
                          [] (const auto& info) { return info.param.name; });

// A host may run each call on any thread of a pool. The first call on a new thread, carrying a
// parameter change, makes no heap call, the C library's own included (counted inside the call
// only): in a block that plays, in one refused, and in a flush. The change applies and is not sent
// back to the host.
TEST (ClapPlugin, FirstCallOnANewThreadMakesNoHeapCall)
{
    enum Call { played, refused, flushed };
    struct Case { const char* name; Call call; double gain; };
    // Each case sets a different gain, so the value read back shows that that case's change
    // applied. The refused case asks for 1024 frames, twice the prepared maximum.
    const Case cases[] = { { "played", played, 0.25 }, { "refused for its length", refused, 0.75 }, { "flush", flushed, 0.5 } };

    TestHost host;
    Instance instance (host);
    ASSERT_TRUE (instance.activate (ordinaryRate, ordinaryBlock));
   #if defined(_WIN32)
    // On Windows the counter is set up for the module's handle before any counted call, and the
    // test stops if that fails.
    ASSERT_TRUE (allocationcounter::countHeapCallsOf ((HMODULE) module.handle));
   #endif

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Block and events are built on this thread, outside the counted scope, so their own
        // allocations are not counted.
        Block block (0, c.call == refused ? 2 * ordinaryBlock : ordinaryBlock, instance.steadyTime);
        block.events.add (0, masterGain, c.gain);
        int sentBack = 0; // counted without allocating, unlike OutputEvents
        const clap_output_events_t countSentBack { &sentBack, [] (const clap_output_events_t* l, const clap_event_header_t*)
        {
            ++*static_cast<int*> (l->ctx);
            return true;
        } };
        block.call.out_events = &countSentBack;

        clap_process_status status = CLAP_PROCESS_ERROR;
        int heapCalls = -1;
        // A new thread per case, so each call is the first one the plug-in sees on its thread.
        // join() comes before status and heapCalls are read.
        std::thread ([&]
        {
            // The scope spans only the plug-in call, and the count is read before the scope ends,
            // so thread start-up and teardown are not counted.
            allocationcounter::CountedHeapScope counted;
            if (c.call == flushed)
                instance.params->flush (instance.plugin, &block.events.list, &countSentBack);
            else
                status = instance.plugin->process (instance.plugin, &block.call);
            heapCalls = counted.count();
        }).join();

        EXPECT_EQ (heapCalls, 0);
        if (c.call != flushed)
        {
            EXPECT_EQ (status, c.call == played ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_ERROR);
        }
        // The exact gain reads back in all three cases, the refused block included.
        EXPECT_EQ (instance.value (masterGain), c.gain) << "the change applies";
        EXPECT_EQ (sentBack, 0) << "the host's change is not sent back";
    }
}

// -- event lists a host left incomplete -----------------------------------------------------------
//
// An input list without its get function (its size says there are events) or without its size is
// read as empty, wherever the plug-in reads one: a served block, a refused block, a flush while
// inactive and while active. Nothing changes, nothing crashes, and a served block is still served.
const clap_event_header_t* bypassOffEvent (const clap_input_events_t*, uint32_t)
{
    // Master Bypass to 0.0 at time 0, with a null cookie and wildcard note, port, channel and key.
    // If the plug-in ever called this get, bypass would leave 1.0 and the check at the end of
    // IsReadAsEmpty would fail.
    static const clap_event_param_value_t event { { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 },
                                                  masterBypass, nullptr, -1, -1, -1, -1, 0.0 };
    return &event.header;
}

// Claims three events but has no get, so reading it as it stands would call a null function.
const clap_input_events_t listWithoutGet { nullptr, [] (const clap_input_events_t*) { return 3u; }, nullptr };
// Has a get but no size; the get would turn bypass off if it were called.
const clap_input_events_t listWithoutSize { nullptr, nullptr, bypassOffEvent };

enum class ListRead { servedBlock, refusedBlock, flushInactive, flushActive };

struct IncompleteListCase
{
    const char* name;
    const clap_input_events_t* list;
    ListRead where;
};

const IncompleteListCase incompleteListCases[] = {
    { "NoGetInServedBlock", &listWithoutGet, ListRead::servedBlock },
    { "NoGetInRefusedBlock", &listWithoutGet, ListRead::refusedBlock },
    { "NoGetInFlushWhileInactive", &listWithoutGet, ListRead::flushInactive },
    { "NoGetInFlushWhileActive", &listWithoutGet, ListRead::flushActive },
    { "NoSizeInServedBlock", &listWithoutSize, ListRead::servedBlock },
    { "NoSizeInRefusedBlock", &listWithoutSize, ListRead::refusedBlock },
    { "NoSizeInFlushWhileInactive", &listWithoutSize, ListRead::flushInactive },
    { "NoSizeInFlushWhileActive", &listWithoutSize, ListRead::flushActive },
};

class ClapIncompleteEventList : public ::testing::TestWithParam<IncompleteListCase> {};

TEST_P (ClapIncompleteEventList, IsReadAsEmpty)
{
    const auto& c = GetParam();
    TestHost host;
    Instance instance (host);
    // Every read except a flush while inactive happens on an activated instance.
    if (c.where != ListRead::flushInactive)
    {
        ASSERT_TRUE (instance.activate (ordinaryRate, ordinaryBlock));
    }

    if (c.where == ListRead::flushInactive || c.where == ListRead::flushActive)
    {
        flush (instance, c.list);
    }
    else
    {
        Block block (0, ordinaryBlock, 0);
        block.call.in_events = c.list;
        if (c.where == ListRead::refusedBlock)
            block.call.audio_outputs = nullptr;
        EXPECT_EQ (instance.plugin->process (instance.plugin, &block.call),
                   c.where == ListRead::servedBlock ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_ERROR);
        // The block's 512 frames are counted, so the following ordinary blocks continue the sine.
        instance.steadyTime = ordinaryBlock;
    }

    // Still 1.0, where a fresh instance has it: neither list was read as holding an event.
    EXPECT_EQ (instance.value (masterBypass), 1.0);
    expectNextWellFormedCallWorks (instance, 0);
}

INSTANTIATE_TEST_SUITE_P (HostCalls, ClapIncompleteEventList, ::testing::ValuesIn (incompleteListCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// -- rates ------------------------------------------------------------------------------------------
//
// At its defaults the plug-in sounds at every rate it takes as at 48 kHz: the level of the last of
// three seconds of a 0.25 sine within 1 dB (the vinyl flutter fades in over about the first second).
double levelAtDefaults (double rate)
{
    // With a maximum of 8192, three seconds at 44.1 kHz are 16 full blocks (131072 samples) and a
    // last one of 1228, for 132300 in total.
    constexpr uint32_t blockSize = 8192;
    constexpr double seconds = 3.0, amplitude = 0.25, hz = 441.0;
    TestHost host;
    Instance instance (host);
    // EXPECT rather than ASSERT, because this function returns the level.
    EXPECT_TRUE (instance.activate (rate, blockSize));

    // Rounded to whole samples. At 44100 Hz the last second runs from sample 88200 to 132299.
    const auto total = (int64_t) std::llround (seconds * rate);
    const auto lastSecond = total - (int64_t) std::llround (rate);
    // The buffers are filled in place, one block at a time, and reused, so the pointers in the
    // process call stay valid for the whole run.
    std::vector<std::vector<float>> in (2, std::vector<float> (blockSize)), out = in;
    std::vector<float*> inPtrs { in[0].data(), in[1].data() }, outPtrs { out[0].data(), out[1].data() };
    clap_audio_buffer_t inBuffer { inPtrs.data(), nullptr, 2, 0, 0 }, outBuffer { outPtrs.data(), nullptr, 2, 0, 0 };
    InputEvents none;
    OutputEvents ignored;
    clap_process_t call {};
    call.audio_inputs = &inBuffer;
    call.audio_outputs = &outBuffer;
    call.audio_inputs_count = call.audio_outputs_count = 1;
    call.in_events = &none.list;
    call.out_events = &ignored.list;

    double energy = 0.0;
    for (int64_t done = 0; done < total; done += blockSize)
    {
        const auto frames = (uint32_t) std::min<int64_t> (blockSize, total - done);
        for (uint32_t i = 0; i < frames; ++i)
            in[0][i] = in[1][i] = (float) (amplitude * std::sin (2.0 * M_PI * hz * (double) (done + i) / rate));
        call.steady_time = done;
        call.frames_count = frames;
        EXPECT_EQ (instance.plugin->process (instance.plugin, &call), CLAP_PROCESS_CONTINUE);
        for (uint32_t i = 0; i < frames; ++i)
            if (done + i >= lastSecond)
                energy += (double) out[0][i] * out[0][i] + (double) out[1][i] * out[1][i];
    }
    // The RMS over both channels of the last second: the root of the energy over 2 × the number of
    // samples.
    return std::sqrt (energy / (2.0 * (double) (total - lastSecond)));
}

class ClapRate : public ::testing::TestWithParam<double> {};

TEST_P (ClapRate, DefaultsSoundAsAt48k)
{
    // Computed once for the whole run; the 48 kHz row reuses it rather than running the same three
    // seconds again.
    static const double reference = levelAtDefaults (48000.0);
    const double rate = GetParam();
    const double level = rate == 48000.0 ? reference : levelAtDefaults (rate);
    ASSERT_GT (reference, 0.0);
    // Within ±1 dB: a level 1.12 times the reference is about +1 dB and only just passes.
    EXPECT_NEAR (20.0 * std::log10 (level / reference), 0.0, 1.0)
        << "RMS " << level << " at " << rate << " Hz against " << reference << " at 48 kHz";
}

INSTANTIATE_TEST_SUITE_P (HostCalls, ClapRate,
                          ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 576000.0, 672000.0,
                                             705600.0, 768000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param); });
} // namespace

TEST (ClapPlugin, StateRoundTripsIntoAFreshInstance)
{
    TestHost host;
    std::vector<char> saved;
    {
        // Saved in its own scope, so the first instance is destroyed before the second one loads.
        Instance first (host);
        InputEvents events;
        events.add (0, 0, 0.25);
        events.add (0, 11, 0.8);
        events.add (0, masterGain, 0.125);
        // The changes go in by flush on an inactive instance, so the save below reflects them
        // without any block being processed.
        first.params->flush (first.plugin, &events.list, nullptr);
        saved = first.save();
    }

    // JUCE's binary XML chunk, passed through unchanged.
    ASSERT_GT (saved.size(), 8u);
    EXPECT_EQ (std::memcmp (saved.data(), "VC2!", 4), 0);
    EXPECT_NE (std::string (saved.begin(), saved.end()).find ("Grainfold_SETTINGS"), std::string::npos);

    Instance second (host);
    const int rescansBefore = host.rescans;
    ASSERT_TRUE (second.load (saved));
    // A load has to make the plug-in call rescan, so the host reads the new values.
    EXPECT_GT (host.rescans, rescansBefore) << "the host is told to re-read the values";
    EXPECT_EQ (second.value (0), 0.25);
    // The cutoff comes back within 1e-7 of 0.8, where 0.25 and 0.125 come back exactly.
    EXPECT_NEAR (second.value (11), 0.8, 1e-7);
    EXPECT_EQ (second.value (masterGain), 0.125);
    // A second save gives exactly the bytes that were loaded.
    EXPECT_EQ (second.save(), saved);

    // A load while active, between blocks, is taken as well.
    ASSERT_TRUE (second.activate (44100.0, 256));
    auto in = sine (2, 256, 44100.0);
    auto out = silence (2, 256);
    ASSERT_EQ (second.process (in, out), CLAP_PROCESS_CONTINUE);
    ASSERT_TRUE (second.load (saved));
    ASSERT_EQ (second.process (in, out), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (allFinite (out));
}

namespace
{
std::vector<char> bytesOf (const std::string& s) { return { s.begin(), s.end() }; }

/** The processor's chunk framing around a text: magic, length of the text, text, NUL. */
std::vector<char> stateChunk (const std::string& text)
{
    // The length is written low byte first. A 300-byte text, 0x12C, gives the bytes 0x2C, 0x01,
    // 0x00, 0x00 after the magic.
    const auto length = (uint32_t) text.size();
    std::string chunk = "VC2!";
    for (int i = 0; i < 4; ++i)
        chunk += (char) ((length >> (8 * i)) & 0xff);
    return bytesOf (chunk + text + std::string (1, '\0'));
}

// Undoes stateChunk: it drops the 8 header bytes and the closing NUL.
std::string textOf (const std::vector<char>& state) { return std::string (state.begin() + 8, state.end() - 1); }

std::string replaced (std::string s, const std::string& what, const std::string& with)
{
    // Only the first occurrence is replaced; when `what` is absent the string comes back
    // unchanged.
    const auto at = s.find (what);
    return at == std::string::npos ? s : s.replace (at, what.size(), with);
}
} // namespace

TEST (ClapPlugin, StateLoadRefusesAnythingButACompleteStateOfOurs)
{
    TestHost host;
    std::vector<char> ours;
    {
        Instance source (host);
        InputEvents events;
        events.add (0, masterGain, 0.125);
        source.params->flush (source.plugin, &events.list, nullptr);
        ours = source.save();
    }
    const auto text = textOf (ours);

    std::vector<char> noise (1000);
    // A fixed-seed linear congruential sequence, keeping the top 8 bits of each step, so the noise
    // is the same on every run.
    uint32_t seed = 12345;
    for (auto& b : noise)
        b = (char) ((seed = seed * 1664525u + 1013904223u) >> 24);

    auto lengthPastTheEnd = ours;
    // Byte 5 is the second-lowest byte of the length, so setting it to 0x10 makes the declared
    // length at least 4096.
    lengthPastTheEnd[5] = 0x10;

    // Each row goes wrong in one way: the stream is short, a header or length does not match, the
    // root element names another product, or the text breaks off or holds forms the guard refuses
    // (a processing instruction inside the root, a cut-off UTF-8 sequence, a DOCTYPE). Every one
    // has to be refused.
    const std::pair<const char*, std::vector<char>> refused[] = {
        { "empty stream", {} },
        { "random bytes", noise },
        { "magic only", bytesOf ("VC2!") },
        { "cut inside the header", { ours.begin(), ours.begin() + 6 } },
        { "cut inside the text", { ours.begin(), ours.begin() + (long) ours.size() / 2 } },
        { "cut before the text's last byte", { ours.begin(), ours.end() - 2 } },
        { "length past the end", lengthPastTheEnd },
        { "another product's element", stateChunk (replaced (replaced (text, "Grainfold_SETTINGS", "Otherfold_SETTINGS"), "Init", "Warm")) },
        { "processing instruction inside the root", stateChunk (replaced (text, "/>", "><?p?>y</Grainfold_SETTINGS>")) },
        { "UTF-8 sequence cut short at the end", stateChunk (text.substr (0, text.find ("MasterGain=\"") + 12) + "\xe2") },
        { "DOCTYPE", stateChunk ("<!DOCTYPE x [<!ENTITY e \"0.9\">]>" + text.substr (text.find ("?>") + 2)) },
    };

    Instance target (host);
    // The saved bytes and the rescan count taken now are what every refused load must leave as
    // they are.
    const auto before = target.save();
    const auto rescansBefore = host.rescans;
    for (const auto& [name, bytes] : refused)
    {
        {
            // The watchdog is held only while the load runs and is labelled with the row's name.
            const Watchdog watchdog (std::string ("state load: ") + name);
            EXPECT_FALSE (target.load (bytes)) << name;
        }
        // Comparing whole saves catches any value or attribute a refused load changed partway.
        EXPECT_EQ (target.save(), before) << name;
    }
    EXPECT_EQ (host.rescans, rescansBefore) << "nothing changed, so nothing to re-read";

    // The tag is compared ignoring case, as for every settings element.
    ASSERT_TRUE (target.load (stateChunk (replaced (text, "Grainfold_SETTINGS", "grainfold_settings"))));
    EXPECT_EQ (target.value (masterGain), 0.125);
}

namespace
{
/** Our state's text with its "Preset" and "ParameterLock" attributes written as given, quotes and all. */
std::string withPresetAndLocks (const std::string& text, const std::string& attributes)
{
    // Cuts from " Preset=" to the last "/>", which assumes Preset comes before ParameterLock and
    // the root closes itself. Given `<X a="1" Preset="p" ParameterLock="l"/>` and `Preset='q'`, it
    // returns `<X a="1" Preset='q'/>`.
    const auto from = text.find (" Preset=");
    const auto to = text.rfind ("/>");
    return text.substr (0, from) + " " + attributes + text.substr (to);
}
} // namespace

TEST (ClapPlugin, EveryStateItTakesItSavesAsOneItTakesAgain)
{
    // A save writes some characters as references, longer than they stand: an e-acute as "&#233;",
    // '>' as "&gt;", a tab as "&#9;", and a '"' (which a single-quoted attribute holds as it is)
    // as "&quot;". A state that loads must save as one that loads again; one whose save could not
    // is refused and changes nothing.
    TestHost host;
    std::string text;
    {
        Instance source (host);
        InputEvents events;
        events.add (0, masterGain, 0.125);
        source.params->flush (source.plugin, &events.list, nullptr);
        text = textOf (source.save());
    }

    auto repeated = [] (const std::string& unit, size_t times)
    {
        std::string r;
        for (size_t i = 0; i < times; ++i)
            r += unit;
        return r;
    };
    const std::string unit = "\xc3\xa9>\t";
    // 3000 and 2800 copies of the unit. Each copy grows several times over when saved, as the
    // comment above describes, yet the result still has to load again.
    const auto lettersAsReferences = withPresetAndLocks (text, "Preset=\"" + repeated (unit, 3000)
                                                         + "\" ParameterLock=\"Reverb Size|" + repeated (unit, 2800) + "\"");
    const auto quotesOnly = [&] (size_t n) { return withPresetAndLocks (text, "Preset='" + std::string (n, '"') + "' ParameterLock=''"); };
    // quotesOnly(0) is the text with empty attributes. Adding 65536 minus its length in quotes
    // makes the whole text exactly 65536 characters.
    const auto quotesAtTheDocumentLimit = quotesOnly (65536 - quotesOnly (0).size());

    const struct { const char* name; std::string text; bool loads; } cases[] = {
        { "25 kB of letters, '>' and tabs", lettersAsReferences, true },
        { "64 KiB of quotes", quotesAtTheDocumentLimit, true },
        { "70,000 quotes, more than a save may write", quotesOnly (70000), false },
    };

    for (const auto& c : cases)
    {
        Instance first (host);
        const auto before = first.save();
        // Whether the text loads has to match the row. For 70,000 quotes the save would exceed
        // what a save may write, so the load is refused.
        EXPECT_EQ (first.load (stateChunk (c.text)), c.loads) << c.name;
        if (! c.loads)
        {
            // A refused load leaves the instance exactly as it was before.
            EXPECT_TRUE (first.save() == before) << c.name << ": the state changed";
            continue;
        }

        const auto saved = first.save();
        EXPECT_EQ (first.value (masterGain), 0.125) << c.name;
        Instance second (host);
        // What the first instance saved has to load into a fresh one, and save again to the same
        // bytes.
        EXPECT_TRUE (second.load (saved)) << c.name << ": " << saved.size() << " bytes saved";
        EXPECT_TRUE (second.save() == saved) << c.name << ": the second instance saves " << second.save().size()
                                             << " bytes, not the " << saved.size() << " it took";
    }
}

namespace
{
// A missing file reads as an empty string; the cache check relies on that once the file is
// deleted.
std::string readBytes (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// Parent folders are created first, and any earlier content is replaced.
void writeBytes (const fs::path& path, const std::string& bytes)
{
    fs::create_directories (path.parent_path());
    std::ofstream (path, std::ios::binary | std::ios::trunc) << bytes;
}
} // namespace

// The files read while the host creates the plug-in, holding what the XML guard refuses: creating
// and destroying returns, refused settings files stay as they were, a refused cache is deleted.
TEST (ClapPlugin, RefusedSettingsAndCacheAreLeftOrDeletedAtCreation)
{
    // The three files creation reads: the maker-wide settings, the product settings and the cached
    // news.
    const auto maker = settingsRoot / "Morrowtone" / "Settings" / "Morrowtone.mws";
    const auto product = settingsRoot / "Morrowtone" / "Settings" / "Grainfold.mws";
    const auto cache = settingsRoot / "Morrowtone" / "Temp" / "News" / "Grainfold.mwn";
    // Kept so that the setup's file, with notifications off, can be put back for the tests that
    // follow.
    const auto makerAsSetUp = readBytes (maker);

    const std::pair<const char*, std::string> refused[] = {
        { "processing instruction inside the root", "<?p?>y" },
        { "UTF-8 sequence cut short at the end", "<a b=\"\xe2" },
        { "nested deeper than any of the formats", "<a><a><a><a><a><a><a><a><a/></a></a></a></a></a></a></a></a>" },
    };

    for (const auto& [name, inside] : refused)
    {
        // Wraps the row's text in a root with three attributes. For the cut UTF-8 row no closing
        // tag follows, so the document ends right after the cut byte.
        const auto document = [&, in = inside] (const std::string& tag)
        {
            const auto open = "<" + tag + " Other_Key=\"kept\" version=\"9.9\" cls=\"notify\">" + in;
            return in.back() == '\xe2' ? open : open + "</" + tag + ">";
        };
        writeBytes (maker, document ("MORROWTONE_GLOBAL_SETTINGS"));
        writeBytes (product, document ("Grainfold_GLOBAL_SETTINGS"));
        writeBytes (cache, document ("MORROWTONE_NOTICES"));

        {
            // Creation and destruction both run under the watchdog; the instance is destroyed at
            // the end of this block.
            const Watchdog watchdog (std::string ("creating and destroying the plug-in: ") + name);
            TestHost host;
            Instance instance (host);
            ASSERT_NE (instance.plugin, nullptr) << name;
            EXPECT_TRUE (instance.initialised) << name;
        }

        EXPECT_EQ (readBytes (maker), document ("MORROWTONE_GLOBAL_SETTINGS")) << name;
        EXPECT_EQ (readBytes (product), document ("Grainfold_GLOBAL_SETTINGS")) << name;
        // The cache differs afterwards; once it is deleted, readBytes returns an empty string.
        EXPECT_NE (readBytes (cache), document ("MORROWTONE_NOTICES")) << name << ": the refused cache is gone";
    }

    // Puts the maker file back and removes the other two, so later tests start from the setup's
    // state.
    writeBytes (maker, makerAsSetUp);
    fs::remove (product);
    fs::remove (cache);
}

TEST (ClapPlugin, ManyInstancesCreateAndDestroyCleanly)
{
    TestHost host;
    for (int round = 0; round < 3; ++round)
    {
        // Two instances live at once, but only `a` is activated and processes; `b` is created and
        // destroyed without activation in each of the three rounds.
        Instance a (host), b (host);
        ASSERT_NE (a.plugin, nullptr);
        ASSERT_NE (b.plugin, nullptr);
        ASSERT_TRUE (a.activate (48000.0, 64));
        auto in = sine (2, 64, 48000.0);
        auto out = silence (2, 64);
        EXPECT_EQ (a.process (in, out), CLAP_PROCESS_CONTINUE);
    }
}

#if ! defined(_WIN32)
namespace
{
// A listener on a loopback address that answers every request with one fixed reply and counts the
// connections it accepts, on its own thread until destroyed.
struct LoopbackServer
{
    LoopbackServer (const char* address, uint16_t wantedPort, std::string replyText) : reply (std::move (replyText))
    {
        fd = socket (AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        // SO_REUSEADDR lets the fixed port be bound again soon after an earlier run closed it.
        setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof (one));

        sockaddr_in a {};
        a.sin_family = AF_INET;
        // A wanted port of 0 lets the system choose one; getsockname then reads back the port that
        // was bound.
        a.sin_port = htons (wantedPort);
        socklen_t length = sizeof (a);

        // Any failing step leaves fd at -1 and starts no worker; tests check fd before relying on
        // the server.
        if (inet_pton (AF_INET, address, &a.sin_addr) != 1 || bind (fd, (sockaddr*) &a, length) != 0
            || listen (fd, 8) != 0 || getsockname (fd, (sockaddr*) &a, &length) != 0)
        {
            close (fd);
            fd = -1;
            return;
        }

        port = ntohs (a.sin_port);
        worker = std::thread ([this] { serve(); });
    }

    // Setting stop is enough, because serve polls with a 50 ms timeout, so the worker sees the
    // flag within about 50 ms and join returns.
    ~LoopbackServer()
    {
        stop = true;
        if (worker.joinable())
            worker.join();
        if (fd >= 0)
            close (fd);
    }

    // Serves one connection at a time until stopped: it accepts, counts, reads the request's
    // headers and sends the fixed reply.
    void serve()
    {
        while (! stop)
        {
            pollfd listener { fd, POLLIN, 0 };
            if (poll (&listener, 1, 50) != 1)
                continue;

            const int connection = accept (fd, nullptr, nullptr);
            if (connection < 0)
                continue;

            // Counted at accept, before any reading, so a connection that sends nothing still
            // counts.
            ++connections;

            // The request's headers (an empty POST has nothing after them), then the reply.
            std::string request;
            char buffer[1024];
            // Reads until the blank line that ends the headers, the peer closes, or 40 polls of 50
            // ms (about 2 s) pass. The reply goes out in every case.
            for (int i = 0; i < 40 && request.find ("\r\n\r\n") == std::string::npos; ++i)
            {
                pollfd in { connection, POLLIN, 0 };
                if (poll (&in, 1, 50) != 1)
                    continue;
                const auto got = recv (connection, buffer, sizeof (buffer), 0);
                if (got <= 0)
                    break;
                request.append (buffer, (size_t) got);
            }

            // MSG_NOSIGNAL makes a peer that has already closed give an error here rather than a
            // SIGPIPE that would end the test process.
            send (connection, reply.data(), reply.size(), MSG_NOSIGNAL);
            close (connection);
        }
    }

    const std::string reply;
    int fd = -1;
    uint16_t port = 0;
    // stop and connections are atomic because the test thread and the worker both use them.
    std::atomic<bool> stop { false };
    std::atomic<int> connections { 0 };
    std::thread worker;
};

template <typename Condition>
bool waitUntil (Condition&& condition, std::chrono::milliseconds limit)
{
    // The condition is checked before the deadline, so one that is already true returns at once.
    // Otherwise it is polled every 10 ms until it holds or the limit passes.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return true;
}
} // namespace

// The plug-in's feed asks the test server this build names (127.0.0.1:38110). Its redirect to
// another loopback address is not followed: nothing reaches that address and the cache keeps what
// it held.
TEST (ClapPlugin, FeedFollowsNoRedirectAwayFromTheTestServer)
{
    const std::string notice = "<MORROWTONE_NOTICES version=\"1.9\" cls=\"notify elsewhere\"/>";
    // A second loopback listener on a port the system picks, answering with a notice of its own. A
    // connection to it would mean the redirect was followed.
    LoopbackServer elsewhere ("127.0.0.2", 0, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string (notice.size())
                                                  + "\r\nConnection: close\r\n\r\n" + notice);
    ASSERT_GE (elsewhere.fd, 0) << "no listener on 127.0.0.2";

    // The feed server answers every request with a redirect to the second listener.
    LoopbackServer feedServer ("127.0.0.1", 38110, "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.2:"
                                                       + std::to_string (elsewhere.port)
                                                       + "/x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    // Skipped rather than failed when the fixed port is in use, since the plug-in asks for that
    // port and no other.
    if (feedServer.fd < 0)
        GTEST_SKIP() << "port 38110 is taken";

    // Notifications on for this test only, and a cache the fetch would replace.
    const auto maker = settingsRoot / "Morrowtone" / "Settings" / "Morrowtone.mws";
    const auto cache = settingsRoot / "Morrowtone" / "Temp" / "News" / "Grainfold.mwn";
    // Writes the maker file back when the test leaves, even after a failed ASSERT, so later tests
    // keep notifications off.
    struct Restore
    {
        fs::path path;
        std::string bytes;
        ~Restore() { writeBytes (path, bytes); }
    } restoreMaker { maker, readBytes (maker) };

    // The same file as in SetUp, except that its one attribute now turns notifications on.
    writeBytes (maker, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MORROWTONE_GLOBAL_SETTINGS MW-pn1=\"1\"/>\r\n");
    const std::string cached = "<MORROWTONE_NOTICES version=\"1.6.5\" cls=\"notify\"/>\r\n";
    // A cache the fetch would replace if it followed the redirect; it has to read the same
    // afterwards.
    writeBytes (cache, cached);

    {
        const Watchdog watchdog ("the plug-in's fetch and destruction");
        TestHost host;
        Instance instance (host);
        ASSERT_NE (instance.plugin, nullptr);

        // Up to 5 s for the plug-in's fetch to reach the feed server, then a further second for
        // any redirect to arrive.
        EXPECT_TRUE (waitUntil ([&] { return feedServer.connections > 0; }, std::chrono::seconds (5)));
        waitUntil ([&] { return elsewhere.connections > 0; }, std::chrono::seconds (1));
    }

    // Exactly one request reaches the feed server, none reaches the second listener, and the cache
    // keeps its bytes.
    EXPECT_EQ (feedServer.connections, 1);
    EXPECT_EQ (elsewhere.connections, 0);
    EXPECT_EQ (readBytes (cache), cached);
    fs::remove (cache);
}
#endif

// -- editor ---------------------------------------------------------------------------------------

// The editor embeds into the platform's own windows, never floating.
#if defined(_WIN32)
constexpr const char* nativeApi = CLAP_WINDOW_API_WIN32;
// The other platform's window api, which the editor has to refuse.
constexpr const char* foreignApi = CLAP_WINDOW_API_X11;
#else
constexpr const char* nativeApi = CLAP_WINDOW_API_X11;
constexpr const char* foreignApi = CLAP_WINDOW_API_WIN32;
#endif

TEST (ClapGui, OffersEmbeddedNativeWindowsOnly)
{
    TestHost host;
    Instance instance (host);
    const auto* gui = instance.ext<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);

    // Only the platform's own api, and only embedded: floating, the other platform's api and
    // Wayland are all refused.
    EXPECT_TRUE (gui->is_api_supported (instance.plugin, nativeApi, false));
    EXPECT_FALSE (gui->is_api_supported (instance.plugin, nativeApi, true));
    EXPECT_FALSE (gui->is_api_supported (instance.plugin, foreignApi, false));
    EXPECT_FALSE (gui->is_api_supported (instance.plugin, CLAP_WINDOW_API_WAYLAND, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (instance.plugin, &api, &floating));
    EXPECT_STREQ (api, nativeApi);
    EXPECT_FALSE (floating);
    // create follows is_api_supported and fails for floating or the other api.
    EXPECT_FALSE (gui->create (instance.plugin, nativeApi, true));
    EXPECT_FALSE (gui->create (instance.plugin, foreignApi, false));
}

#if ! defined(_WIN32)
TEST (ClapGui, EditorNeedsTheHostsTimers)
{
    TestHost host;
    host.offerTimers = false;
    Instance instance (host);
    const auto* gui = instance.ext<clap_plugin_gui_t> (CLAP_EXT_GUI);
    if (gui == nullptr)
        GTEST_SKIP() << "the processor has no editor";
    // Without the host's timers the editor cannot be created on X11.
    EXPECT_FALSE (gui->create (instance.plugin, CLAP_WINDOW_API_X11, false));
}
#endif

#if defined(_WIN32)
TEST (ClapGui, EmbedsTheEditorInAHostWindow)
{
    TestHost host;
    host.offerTimers = false; // Windows needs none: the host's message loop serves the editor.
    Instance instance (host);
    const auto* gui = instance.ext<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);

    HWND parent = CreateWindowExW (0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 600,
                                   nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
    ASSERT_NE (parent, nullptr);

    ASSERT_TRUE (gui->create (instance.plugin, CLAP_WINDOW_API_WIN32, false));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE (gui->get_size (instance.plugin, &w, &h));
    EXPECT_GT (w, 0u);
    EXPECT_GT (h, 0u);

    clap_window_t window {};
    window.api = CLAP_WINDOW_API_WIN32;
    window.win32 = parent;
    ASSERT_TRUE (gui->set_parent (instance.plugin, &window));
    ASSERT_TRUE (gui->show (instance.plugin));

    // About 100 ms of messages, 20 passes of 5 ms, lets the editor window settle inside its
    // parent.
    for (int i = 0; i < 20; ++i)
    {
        MSG message;
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
        Sleep (5);
    }

    // The editor window is now a child of the host's window, and leaves with the editor.
    HWND child = GetWindow (parent, GW_CHILD);
    ASSERT_NE (child, nullptr);
    RECT area {};
    GetClientRect (child, &area);
    // The child's client area matches get_size exactly.
    EXPECT_EQ ((uint32_t) (area.right - area.left), w);
    EXPECT_EQ ((uint32_t) (area.bottom - area.top), h);

    ASSERT_TRUE (gui->hide (instance.plugin));
    gui->destroy (instance.plugin);
    // Destroying the editor removes its window from the host's window.
    EXPECT_EQ (GetWindow (parent, GW_CHILD), nullptr);
    DestroyWindow (parent);
}
#endif

#if GRAINFOLD_CLAP_TEST_X11
using hostdisplay::ignoreXError;
using hostdisplay::openDisplay;

TEST (ClapGui, EmbedsTheEditorInAHostWindow)
{
    // XInitThreads has to be the first Xlib call for Xlib to be used from several threads; the
    // error handler keeps X errors from ending the process.
    XInitThreads();
    XSetErrorHandler (ignoreXError);
    Display* display = openDisplay();
    if (display == nullptr)
        GTEST_SKIP() << "no X display";

    TestHost host;
    {
        Instance instance (host);
        const auto* gui = instance.ext<clap_plugin_gui_t> (CLAP_EXT_GUI);
        if (gui == nullptr)
        {
            XCloseDisplay (display);
            GTEST_SKIP() << "the processor has no editor";
        }

        const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 600, 0, 0, 0);
        XMapWindow (display, parent);
        XSync (display, False);

        ASSERT_TRUE (gui->create (instance.plugin, CLAP_WINDOW_API_X11, false));
        // Creating the editor registers exactly one timer with the host; the loop below drives it.
        ASSERT_EQ (host.timers.size(), 1u);
        uint32_t w = 0, h = 0;
        ASSERT_TRUE (gui->get_size (instance.plugin, &w, &h));
        EXPECT_GT (w, 0u);
        EXPECT_GT (h, 0u);

        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent;
        ASSERT_TRUE (gui->set_parent (instance.plugin, &window));
        ASSERT_TRUE (gui->show (instance.plugin));

        const auto* timer = instance.ext<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
        ASSERT_NE (timer, nullptr);
        for (int i = 0; i < 20; ++i)
        {
            // Calls on_timer with the registered id, 20 times 5 ms apart, as a host's loop would.
            timer->on_timer (instance.plugin, host.timers.front());
            usleep (5000);
        }

        // The editor window is now a child of the host's window.
        Window root = 0, parentOfChild = 0, *children = nullptr;
        unsigned int count = 0;
        XSync (display, False);
        ASSERT_NE (XQueryTree (display, parent, &root, &parentOfChild, &children, &count), 0);
        // The host window holds exactly one child, the editor.
        EXPECT_EQ (count, 1u);
        if (children != nullptr)
            XFree (children);

        ASSERT_TRUE (gui->hide (instance.plugin));
        gui->destroy (instance.plugin);
        // Destroying the editor unregisters its timer.
        EXPECT_TRUE (host.timers.empty());
        XDestroyWindow (display, parent);
    }
    XCloseDisplay (display);
}
#endif

#if GRAINFOLD_CLAP_TEST_X11
// -- editor calls a host may get wrong ----------------------------------------------------------

// The editor's limits (a fixed aspect ratio between them).
constexpr uint32_t minWidth = 450, minHeight = 222, maxWidth = 1800, maxHeight = 890;

// Inclusive limits: 450 × 222 and 1800 × 890 both pass.
bool withinEditorLimits (uint32_t w, uint32_t h)
{
    return w >= minWidth && w <= maxWidth && h >= minHeight && h <= maxHeight;
}

// Our editor made by a host that owns the X error handling and drives the editor with its timer.
struct HostedEditor
{
    HostedEditor()
    {
        XInitThreads();
        XSetErrorHandler (ignoreXError);
        display = openDisplay();
        if (display == nullptr)
            return;
        instance = std::make_unique<Instance> (host);
        plugin = instance->plugin;
        gui = instance->ext<clap_plugin_gui_t> (CLAP_EXT_GUI);
        timer = instance->ext<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
        // created is true only with both extensions present and a successful create, so the
        // destructor destroys only an editor that was made.
        created = gui != nullptr && timer != nullptr && gui->create (plugin, CLAP_WINDOW_API_X11, false);
    }

    // The editor is destroyed first, then the instance, then the host windows and last the
    // display, so each window the plug-in placed in a host window is gone before that window is.
    ~HostedEditor()
    {
        if (created)
            gui->destroy (plugin);
        instance.reset();
        if (display == nullptr)
            return;
        for (auto w : windows)
            XDestroyWindow (display, w);
        XCloseDisplay (display);
    }

    Window newWindow()
    {
        // 1900 × 1000 is larger than the editor's maximum, so any size it accepts fits inside.
        const Window w = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1900, 1000, 0, 0, 0);
        XMapWindow (display, w);
        XSync (display, False);
        windows.push_back (w);
        return w;
    }

    bool setParent (Window w) const
    {
        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = w;
        return gui->set_parent (plugin, &window);
    }

    std::pair<uint32_t, uint32_t> size() const
    {
        uint32_t w = 0, h = 0;
        EXPECT_TRUE (gui->get_size (plugin, &w, &h));
        return { w, h };
    }

    // Uses timers.front(), so at least one timer has to be registered, which a created editor
    // ensures.
    void pump (int ticks) const
    {
        for (int i = 0; i < ticks; ++i)
        {
            timer->on_timer (plugin, host.timers.front());
            usleep (5000);
        }
    }

    // The editor's window inside `parent`, or 0 when it holds none.
    Window editorWindow (Window parent) const
    {
        Window root = 0, parentOfChild = 0, *children = nullptr;
        unsigned int count = 0;
        XSync (display, False);
        // Returns the child only when the parent holds exactly one, and 0 otherwise.
        if (XQueryTree (display, parent, &root, &parentOfChild, &children, &count) == 0)
            return 0;
        const Window child = count == 1 ? children[0] : 0;
        if (children != nullptr)
            XFree (children);
        return child;
    }

    // Whether the editor shows in `parent` at w x h with what it painted: a blank window has one colour.
    ::testing::AssertionResult draws (Window parent, uint32_t w, uint32_t h) const
    {
        std::string last = "no editor window in the host's window";
        // Retries for up to 5 s, pumping the editor's timer on each pass, until the child has
        // exactly w × h and shows at least 16 colours. last keeps the reason the most recent pass
        // fell short, for the failure message.
        for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
             std::chrono::steady_clock::now() < deadline;)
        {
            XRaiseWindow (display, parent);
            pump (4);
            const Window child = editorWindow (parent);
            XWindowAttributes a {};
            if (child == 0 || XGetWindowAttributes (display, child, &a) == 0)
                continue;
            if ((uint32_t) a.width != w || (uint32_t) a.height != h)
            {
                last = "editor window is " + std::to_string (a.width) + " x " + std::to_string (a.height);
                continue;
            }
            XImage* image = testdisplay::uncoveredImage (testdisplay::LinkedXlib {}, display, parent, child, w, h);
            if (image == nullptr)
            {
                last = "host's window covered or unreadable";
                continue;
            }
            std::vector<unsigned long> colours;
            // Samples every third pixel in both directions and stops at 16 distinct colours; a
            // blank or unpainted window gives far fewer.
            for (uint32_t y = 0; y < h && colours.size() < 16; y += 3)
                for (uint32_t x = 0; x < w && colours.size() < 16; x += 3)
                {
                    const auto c = XGetPixel (image, (int) x, (int) y);
                    if (std::find (colours.begin(), colours.end(), c) == colours.end())
                        colours.push_back (c);
                }
            XDestroyImage (image);
            if (colours.size() >= 16)
                return ::testing::AssertionSuccess();
            last = "editor window shows " + std::to_string (colours.size()) + " colours";
        }
        return ::testing::AssertionFailure() << last;
    }

    TestHost host;
    Display* display = nullptr;
    std::unique_ptr<Instance> instance;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
    const clap_plugin_timer_support_t* timer = nullptr;
    bool created = false;
    std::vector<Window> windows;
};

TEST (ClapGui, RefusesSizesOutsideItsLimitsAndStillDraws)
{
    HostedEditor editor;
    if (editor.display == nullptr)
        GTEST_SKIP() << "no X display";
    ASSERT_TRUE (editor.created);
    const auto* gui = editor.gui;
    const Window parent = editor.newWindow();
    ASSERT_TRUE (editor.setParent (parent));
    ASSERT_TRUE (gui->show (editor.plugin));
    // 900 × 445 is the size each refused row must leave in place.
    ASSERT_TRUE (gui->set_size (editor.plugin, 900, 445));
    ASSERT_TRUE (editor.draws (parent, 900, 445));

    // Each refused size leaves the editor as it was; adjust_size turns it into one set_size takes.
    constexpr uint32_t most = std::numeric_limits<uint32_t>::max();
    // Rows just outside each limit, one pixel over or under, plus sizes near the 32- and 31-bit
    // limits and very long or very thin shapes.
    const struct { uint32_t w, h; } refused[] = {
        { 0, 0 }, { 1, 1 }, { 449, 222 }, { 450, 221 }, { 1801, 890 }, { 1800, 891 },
        { most, most }, { 2147483648u, 2147483648u }, { 32768, 32768 }, { 1000000000, 1000000000 },
        { 100000, 1 }, { 300, 1000000 }, { 1000000, 300 }, { most, 445 }, { 900, most },
    };
    for (const auto& row : refused)
    {
        SCOPED_TRACE (::testing::Message() << row.w << " x " << row.h);
        EXPECT_FALSE (gui->set_size (editor.plugin, row.w, row.h));
        EXPECT_EQ (editor.size(), std::make_pair (900u, 445u));

        uint32_t w = row.w, h = row.h;
        // adjust_size turns every refused size into one within the limits that set_size then
        // takes; both sides too large give exactly 1800 × 890.
        ASSERT_TRUE (gui->adjust_size (editor.plugin, &w, &h));
        EXPECT_TRUE (withinEditorLimits (w, h)) << w << " x " << h;
        if (row.w > maxWidth && row.h > maxHeight)
            EXPECT_EQ (std::make_pair (w, h), std::make_pair (maxWidth, maxHeight));
        EXPECT_TRUE (gui->set_size (editor.plugin, w, h));
        EXPECT_EQ (editor.size(), std::make_pair (w, h));

        // Back to 900 × 445 before the next row, and it has to draw there.
        ASSERT_TRUE (gui->set_size (editor.plugin, 900, 445));
        EXPECT_TRUE (editor.draws (parent, 900, 445));
    }

    // Sizes inside the limits are taken as given, the aspect ratio unforced (the width sets the scale).
    const struct { uint32_t w, h; } taken[] = { { 450, 222 }, { 1800, 890 }, { 1800, 222 }, { 450, 890 } };
    for (const auto& row : taken)
    {
        SCOPED_TRACE (::testing::Message() << row.w << " x " << row.h);
        EXPECT_TRUE (gui->set_size (editor.plugin, row.w, row.h));
        EXPECT_TRUE (editor.draws (parent, row.w, row.h));
    }

    // A host's scale is ignored, whatever it is: the editor's scale follows its size.
    ASSERT_TRUE (gui->set_size (editor.plugin, 900, 445));
    // set_scale is refused for every value, 1.0 and 2.0 included, and the size does not change.
    for (double scale : { std::nan (""), HUGE_VAL, -HUGE_VAL, 0.0, -1.0, 1e-300, 1e9, 1.0, 2.0 })
    {
        SCOPED_TRACE (scale);
        EXPECT_FALSE (gui->set_scale (editor.plugin, scale));
        EXPECT_EQ (editor.size(), std::make_pair (900u, 445u));
    }
    EXPECT_TRUE (editor.draws (parent, 900, 445));
}

TEST (ClapGui, SetParentRefusesAnIdThatIsNoWindow)
{
    HostedEditor editor;
    if (editor.display == nullptr)
        GTEST_SKIP() << "no X display";
    ASSERT_TRUE (editor.created);
    const auto* gui = editor.gui;
    const auto [w, h] = editor.size();

    // An id that just stopped naming a window: created, destroyed and synced.
    const Window gone = XCreateSimpleWindow (editor.display, DefaultRootWindow (editor.display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow (editor.display, gone);
    XSync (editor.display, False);
    // Under the host's error handler, and under Xlib's default one, which ends the process on an error.
    for (const bool defaultHandler : { false, true })
        for (const Window id : { gone, (Window) 0x1fffffff, (Window) 0xffffffff })
        {
            SCOPED_TRACE (::testing::Message() << std::hex << id << (defaultHandler ? ", Xlib's handler" : ""));
            // Setting the handler twice makes the second call return the handler now in place, so
            // hostHandler holds what set_parent has to find and leave behind.
            XSetErrorHandler (defaultHandler ? nullptr : ignoreXError);
            const auto hostHandler = XSetErrorHandler (defaultHandler ? nullptr : ignoreXError);
            EXPECT_FALSE (editor.setParent (id));
            // Reading the handler back also puts ignoreXError in place for the next row.
            EXPECT_EQ (XSetErrorHandler (ignoreXError), hostHandler) << "the host's error handler was not put back";
        }

    const Window first = editor.newWindow();
    ASSERT_TRUE (editor.setParent (first));
    ASSERT_TRUE (gui->show (editor.plugin));
    EXPECT_TRUE (editor.draws (first, w, h));

    // A bad id later leaves the editor where it is; another host window then takes it.
    EXPECT_FALSE (editor.setParent (gone));
    EXPECT_NE (editor.editorWindow (first), 0u);
    const Window second = editor.newWindow();
    ASSERT_TRUE (editor.setParent (second));
    // A good second window takes the editor out of the first.
    EXPECT_EQ (editor.editorWindow (first), 0u);
    EXPECT_TRUE (editor.draws (second, w, h));
}

// A change made in the editor reaches the host as output events; an output list without try_push
// is never called: the call goes through, and later changes still reach the host.
TEST (ClapGui, AnOutputListWithoutTryPushIsNeverCalled)
{
    HostedEditor editor;
    if (editor.display == nullptr)
        GTEST_SKIP() << "no X display";
    ASSERT_TRUE (editor.created);
    // Activated so that a process call can carry the editor's change out.
    ASSERT_TRUE (editor.instance->activate (ordinaryRate, ordinaryBlock));
    const Window parent = editor.newWindow();
    ASSERT_TRUE (editor.setParent (parent));
    ASSERT_TRUE (editor.gui->show (editor.plugin));
    ASSERT_TRUE (editor.gui->set_size (editor.plugin, 900, 445)); // the scale a previous editor saved may differ
    ASSERT_TRUE (editor.draws (parent, 900, 445));

    // A click on the top bar's bypass button, sent to the editor's window whatever covers it; the
    // editor takes clicks once its skin has loaded.
    const auto clickBypass = [&editor, parent]
    {
        const Window child = editor.editorWindow (parent);
        const int before = editor.host.flushRequests;
        for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
             editor.host.flushRequests == before && std::chrono::steady_clock::now() < deadline;)
        {
            for (const int type : { ButtonPress, ButtonRelease })
            {
                XEvent event {};
                event.xbutton.type = type;
                event.xbutton.display = editor.display;
                event.xbutton.window = child;
                event.xbutton.root = DefaultRootWindow (editor.display);
                event.xbutton.x = event.xbutton.x_root = 844;
                event.xbutton.y = event.xbutton.y_root = 22;
                event.xbutton.button = Button1;
                event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
                event.xbutton.same_screen = True;
                // Propagation is on, and the event masks match the two event types, so the
                // editor's window receives both even when something covers it.
                XSendEvent (editor.display, child, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
                            &event);
            }
            XSync (editor.display, False);
            editor.pump (10);
        }
        return editor.host.flushRequests > before;
    };

    // No context and no try_push; the plug-in has to skip pushing rather than call it.
    const clap_output_events_t noPush { nullptr, nullptr };
    ASSERT_TRUE (clickBypass()) << "the click made no change for the host";
    Block block (0, ordinaryBlock, 0);
    block.call.out_events = &noPush;
    // The block carrying the change is still served.
    EXPECT_EQ (editor.plugin->process (editor.plugin, &block.call), CLAP_PROCESS_CONTINUE);

    ASSERT_TRUE (clickBypass()) << "the click made no change for the host";
    // A flush with no input list and the same push-less output list.
    editor.instance->params->flush (editor.plugin, nullptr, &noPush);

    ASSERT_TRUE (clickBypass()) << "the click made no change for the host";
    OutputEvents received;
    editor.instance->params->flush (editor.plugin, nullptr, &received.list);
    // A third change, flushed into a recording list, shows up as a value event for Master Bypass,
    // so changes still reach the host after the two lists without try_push.
    EXPECT_NE (std::find (received.received.begin(), received.received.end(),
                          std::make_pair ((uint16_t) CLAP_EVENT_PARAM_VALUE, masterBypass)),
               received.received.end());
}
#endif

#if defined(_WIN32)
TEST (ClapGui, RefusesSizesOutsideItsLimitsAndHandlesThatAreNoWindow)
{
    TestHost host;
    host.offerTimers = false;
    Instance instance (host);
    const auto* gui = instance.ext<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    ASSERT_TRUE (gui->create (instance.plugin, CLAP_WINDOW_API_WIN32, false));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE (gui->get_size (instance.plugin, &w, &h));

    constexpr uint32_t most = std::numeric_limits<uint32_t>::max();
    const struct { uint32_t w, h; } refused[] = {
        { 0, 0 }, { 449, 222 }, { 1800, 891 }, { most, most }, { 32768, 32768 }, { 100000, 1 }, { 300, 1000000 },
    };
    for (const auto& row : refused)
    {
        SCOPED_TRACE (::testing::Message() << row.w << " x " << row.h);
        EXPECT_FALSE (gui->set_size (instance.plugin, row.w, row.h));
        uint32_t nowW = 0, nowH = 0;
        EXPECT_TRUE (gui->get_size (instance.plugin, &nowW, &nowH));
        EXPECT_EQ (std::make_pair (nowW, nowH), std::make_pair (w, h));
    }

    // A handle that no longer names a window: created and then destroyed at once.
    HWND gone = CreateWindowExW (0, L"STATIC", L"gone", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                 nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
    ASSERT_NE (gone, nullptr);
    DestroyWindow (gone);
    clap_window_t window {};
    window.api = CLAP_WINDOW_API_WIN32;
    window.win32 = gone;
    EXPECT_FALSE (gui->set_parent (instance.plugin, &window));

    HWND parent = CreateWindowExW (0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 600,
                                   nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
    ASSERT_NE (parent, nullptr);
    window.win32 = parent;
    // A live host window is accepted and then holds the editor's window as a child.
    EXPECT_TRUE (gui->set_parent (instance.plugin, &window));
    EXPECT_NE (GetWindow (parent, GW_CHILD), nullptr);
    gui->destroy (instance.plugin);
    DestroyWindow (parent);
}
#endif

} // namespace
