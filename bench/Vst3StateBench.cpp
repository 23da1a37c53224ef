// One IComponent::setState on the built Grainfold.vst3, loaded from its file as a host loads it: our
// own component state, and a 1 MiB .vstpreset image whose chunk list names that state in every
// entry, as a hostile file may. The list costs one load plus a check per entry.
#if defined (__linux__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#pragma GCC diagnostic pop

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace Steinberg;

namespace
{
// A host's stream over bytes in memory: reads from them, or writes into them.
class MemoryStream final : public IBStream
{
public:
    // The stream starts at position 0 over the given bytes; an empty one collects getState output.
    explicit MemoryStream (std::string b = {}) : bytes (std::move (b)) {}

    // No other interface is offered, and addRef/release count nothing. Each stream lives on the
    // stack and outlives the call that uses it.
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
    uint32 PLUGIN_API addRef() override  { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Reads stop at the end: with 10 bytes left, a request for 64 copies 10 and reports 10,
        // and a negative request copies nothing. position never passes size, because seek refuses
        // any target beyond it.
        const auto n = std::min<size_t> ((size_t) std::max (numBytes, 0), bytes.size() - position);
        std::memcpy (buffer, bytes.data() + position, n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = (int32) n;
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        // Writes append at the end whatever the position is, which is all getState needs here.
        bytes.append (static_cast<const char*> (buffer), (size_t) std::max (numBytes, 0));
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // The base is the start, the current position, or the end for any other mode. A target
        // outside 0..size is refused and leaves the position unchanged.
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position : (int64) bytes.size();
        if (base + pos < 0 || base + pos > (int64) bytes.size())
            return kResultFalse;
        position = (size_t) (base + pos);
        if (result != nullptr)
            *result = (int64) position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = (int64) position;
        return kResultOk;
    }

    std::string bytes;

private:
    size_t position = 0;
};

// The module and one component, kept for the whole run.
struct Component
{
    Component()
    {
        // RTLD_NOW resolves every symbol at load time, so an unresolved symbol fails here rather
        // than during a benchmark.
        module = dlopen (GRAINFOLD_VST3_SO, RTLD_NOW | RTLD_LOCAL);
        auto entry = module != nullptr ? reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry")) : nullptr;
        auto getFactory = module != nullptr ? reinterpret_cast<IPluginFactory* (PLUGIN_API*)()> (dlsym (module, "GetPluginFactory")) : nullptr;
        // If any step fails, component stays null, and setStateOnce then skips with an error.
        if (entry == nullptr || getFactory == nullptr || ! entry (module))
            return;

        auto* factory = getFactory();
        PClassInfo info {};
        void* obj = nullptr;
        // Class index 0 of the factory is taken as the component, and it is initialised with no
        // host context.
        if (factory != nullptr && factory->getClassInfo (0, &info) == kResultOk
            && factory->createInstance (info.cid, Vst::IComponent_iid, &obj) == kResultOk && obj != nullptr)
        {
            component = static_cast<Vst::IComponent*> (obj);
            if (component->initialize (nullptr) != kResultOk)
                component = nullptr;
        }
        // The factory reference is released, while the component is kept.
        if (factory != nullptr)
            factory->release();
    }

    std::string state() const
    {
        MemoryStream out;
        // getState appends the plug-in's state to the empty stream's bytes.
        component->getState (&out);
        return out.bytes;
    }

    void* module = nullptr;
    Vst::IComponent* component = nullptr;
};

Component& component()
{
    // The component is built on first use and shared, so both benchmarks load the module once.
    static Component c;
    return c;
}

// Writes the low bytes of v, least significant first; for example, (48, 8) gives 0x30 and then
// seven zero bytes.
std::string littleEndian (juce::uint64 v, size_t bytes)
{
    std::string s;
    for (size_t i = 0; i < bytes; ++i)
        s += (char) ((v >> (8 * i)) & 0xff);
    return s;
}

// A .vstpreset image of about 1 MiB whose chunk list names the one state in every entry.
std::string hostileList (const std::string& state)
{
    // The header (48 bytes) plus "List" and a 4-byte count make 56 bytes. Each entry is a 4-byte
    // id and two 8-byte fields, 20 bytes in all. For a 1000-byte state, (1048576 - 56 - 1000) / 20
    // gives 52376 entries.
    const size_t entries = ((1u << 20) - 56 - state.size()) / 20;
    // The state sits right after the list: 56 + 20 × 52376 = 1047576, so the whole image is
    // 1048576 bytes.
    const auto dataStart = 56 + 20 * (juce::uint64) entries;
    // The 48 written after the 32-byte field is the offset of the "List" tag, which follows
    // immediately.
    auto file = "VST3" + littleEndian (1, 4) + std::string (32, '0') + littleEndian (48, 8)
              + "List" + littleEndian (entries, 4);
    for (size_t i = 0; i < entries; ++i)
        file += "Comp" + littleEndian (dataStart, 8) + littleEndian (state.size(), 8);
    return file + state;
}

void setStateOnce (benchmark::State& run, bool hostile)
{
    auto& c = component();
    if (c.component == nullptr)
    {
        run.SkipWithError ("the built Grainfold.vst3 makes no component");
        return;
    }

    const auto state = c.state();
    const auto bytes = hostile ? hostileList (state) : state;
    for (auto _ : run)
    {
        // A new stream each iteration starts reading at 0, and the copy of bytes is timed along
        // with setState.
        MemoryStream in (bytes);
        benchmark::DoNotOptimize (c.component->setState (&in));
    }
    // Throughput counts the whole image, list included.
    run.SetBytesProcessed ((int64_t) run.iterations() * (int64_t) bytes.size());
}

void BM_Vst3SetStateOwnState (benchmark::State& run)   { setStateOnce (run, false); }
void BM_Vst3SetStateHostileList (benchmark::State& run) { setStateOnce (run, true); }
} // namespace

BENCHMARK (BM_Vst3SetStateOwnState)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Vst3SetStateHostileList)->Unit (benchmark::kMillisecond);
#endif
