// VST3 component state: the bytes a host hands to IComponent::setState, through the built
// Grainfold.vst3 module loaded as a host loads it. An input stops the run when one setState reads
// more than one XML document (the module's own count says), or when a state it refuses has
// changed what the component saves.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#pragma GCC diagnostic pop

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Steinberg;

namespace
{
// A host's read-only stream over the input: reads stop at its end, seeks outside it fail.
class InputStream final : public IBStream
{
public:
    // The stream points into the caller's bytes without owning them; they must outlive it.
    InputStream (const uint8_t* d, size_t n) : data (d), size (n) {}

    // The stream lives on the stack, so reference counts stay at 1 and it offers no other
    // interfaces.
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
    uint32 PLUGIN_API addRef() override  { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // A negative request reads nothing, and position never passes size, because seek keeps it
        // in range. Example: size 10, position 8 and a request for 5 copies 2 bytes.
        const auto n = std::min<size_t> ((size_t) std::max (numBytes, 0), size - position);
        if (n > 0)
            std::memcpy (buffer, data + position, n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = (int32) n;
        // A short read still returns kResultOk; the caller sees the end from numBytesRead.
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        // A stream built over input has no written string, so every write is refused and reports
        // zero bytes.
        if (written == nullptr || numBytes < 0)
        {
            if (numBytesWritten != nullptr)
                *numBytesWritten = 0;
            return kResultFalse;
        }
        written->append (static_cast<const char*> (buffer), (size_t) numBytes);
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // Any mode other than set or current counts from the end. Example: size 10 and seek(-3)
        // from the end gives position 7.
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position : (int64) size;
        // Positions below 0 or beyond size are refused and leave the position unchanged.
        if (base + pos < 0 || base + pos > (int64) size)
            return kResultFalse;
        position = (size_t) (base + pos);
        if (result != nullptr)
            *result = (int64) position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = (int64) position;
        return kResultOk;
    }

    /** Where the component's getState writes; a stream to read from has none. */
    std::string* written = nullptr;

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

// Shared by the initialiser, every input and the exit handler: the module is loaded once and one
// component serves the whole run.
void* module = nullptr;
Vst::IComponent* component = nullptr;
// A counter exported by the module, read before and after each setState.
uint64_t (*documentsChecked)() = nullptr;
std::filesystem::path settingsRoot;

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "%s\n", what);
    std::abort();
}

std::string savedState()
{
    std::string bytes;
    // A writing stream with no data to read: getState appends everything it writes to bytes.
    InputStream out (nullptr, 0);
    out.written = &bytes;
    // If the component will not save its state, the run stops, because every comparison depends on
    // the saved state.
    if (component->getState (&out) != kResultOk)
        fail ("the component does not save its state");
    return bytes;
}

void unload()
{
    if (component != nullptr)
    {
        component->terminate();
        component->release();
        component = nullptr;
    }

    // ModuleExit runs only after the component has been terminated and released.
    if (auto exit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit")))
        exit();

    std::error_code ignored;
    // Errors are ignored, since this runs at exit with nothing left to report to.
    std::filesystem::remove_all (settingsRoot, ignored);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The component builds a processor: it gets a private settings root with notifications off.
    char pattern[] = "/tmp/grainfold-fuzz-vst3-XXXXXX";
    if (mkdtemp (pattern) == nullptr)
        fail ("cannot create a temporary settings root");
    settingsRoot = pattern;
    std::filesystem::create_directories (settingsRoot / "Morrowtone" / "Settings");
    // The settings folder and file exist before the variable is set and before the module is
    // opened, so the processor the component builds finds them when it starts.
    std::ofstream (settingsRoot / "Morrowtone" / "Settings" / "Morrowtone.mws", std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MORROWTONE_GLOBAL_SETTINGS MW-pn1=\"0\"/>\r\n";
    setenv ("MORROWTONE_DOCUMENTS", pattern, 1);

    // RTLD_NOW makes unresolved symbols fail here, before any entry point is called.
    module = dlopen (GRAINFOLD_VST3_SO, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        fail (dlerror());

    auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
    auto getFactory = reinterpret_cast<IPluginFactory* (PLUGIN_API*)()> (dlsym (module, "GetPluginFactory"));
    documentsChecked = reinterpret_cast<uint64_t (*)()> (dlsym (module, "grainfoldDocumentsChecked"));
    // ModuleEntry is called only after all three symbols are found, and it is given the module's
    // handle.
    if (entry == nullptr || getFactory == nullptr || documentsChecked == nullptr || ! entry (module))
        fail ("the module has no usable entry points");

    auto* factory = getFactory();
    PClassInfo info {};
    void* obj = nullptr;
    // The first class the factory lists is taken to be the component, and is created through its
    // IComponent interface.
    if (factory == nullptr || factory->getClassInfo (0, &info) != kResultOk
        || factory->createInstance (info.cid, Vst::IComponent_iid, &obj) != kResultOk || obj == nullptr)
        fail ("the module makes no component");

    component = static_cast<Vst::IComponent*> (obj);
    // Initialised with no host context.
    if (component->initialize (nullptr) != kResultOk)
        fail ("the component does not initialise");

    // The component holds its own reference, so the factory can be released here.
    factory->release();
    std::atexit (unload);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The state is saved before each input, so a refused input is compared with what the component
    // held just before it.
    const auto before = savedState();
    const auto checkedBefore = documentsChecked();

    InputStream stream (data, size);
    const auto result = component->setState (&stream);

    // The counter's increase over this one call is the number of documents the call read.
    if (documentsChecked() - checkedBefore > 1)
        fail ("one setState read more than one document");
    // Any result other than kResultTrue counts as refused, and the state saved again must match
    // the one saved before the call.
    if (result != kResultTrue && savedState() != before)
        fail ("a refused state changed the component");
    return 0;
}
