// The module's VST3 entry point. JUCE's factory (its GetPluginFactory is compiled under the name
// JuceInnerGetPluginFactory) registers the audio processor component and the edit controller; this
// factory forwards to it and adds the third class, the plug-in compatibility class, which tells a
// host which earlier plug-ins this one replaces: none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#pragma GCC diagnostic pop

#include <algorithm>
#include <atomic>
#include <cstring>

using namespace Steinberg;

// Factory treats the pointer returned here as a reference it owns, and releases it in its
// destructor.
extern "C" IPluginFactory* PLUGIN_API JuceInnerGetPluginFactory();

namespace
{
// The compatibility interface of VST 3.7.5 (the SDK here predates it).
DECLARE_CLASS_IID (IPluginCompatibility, 0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6)

class IPluginCompatibility : public FUnknown
{
public:
    // Writes into the host's stream the JSON text that lists the earlier plug-ins this one
    // replaces.
    virtual tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) = 0;
};

// JUCE's fixed identifier of the compatibility class, ending with the manufacturer and plug-in codes.
DECLARE_CLASS_IID (GrainfoldCompatibilityClass, 0xABCDEF01, 0xC0DEF00D, JucePlugin_ManufacturerCode,
                   JucePlugin_PluginCode)

constexpr const char* compatibilityCategory = "Plugin Compatibility Class";

// Compares the 16 bytes of a TUID. A null on either side counts as no match, so nothing is read
// through it.
bool sameId (const void* a, const void* b) noexcept
{
    return a != nullptr && b != nullptr && std::memcmp (a, b, sizeof (TUID)) == 0;
}

// Made only by Factory::createInstance. The count starts at 1 for the creator, and release deletes
// the object when the count reaches 0.
class Compatibility final : public IPluginCompatibility
{
public:
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;

        if (sameId (queried, IPluginCompatibility_iid) || sameId (queried, FUnknown_iid))
        {
            addRef();
            *obj = static_cast<IPluginCompatibility*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return (uint32) ++refCount; }

    uint32 PLUGIN_API release() override
    {
        const auto left = --refCount;
        if (left == 0)
            delete this;
        return (uint32) left;
    }

    // No earlier plug-in is replaced: an empty JSON array.
    tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) override
    {
        if (stream == nullptr)
            return kInvalidArgument;

        static const char json[] = "[]";
        int32 written = 0;
        // Writes the two characters without a terminating zero. A failed write, or one that stores
        // fewer than 2 bytes, becomes kResultFalse.
        const auto result = stream->write (const_cast<char*> (json), (int32) std::strlen (json), &written);
        return result == kResultOk && written == (int32) std::strlen (json) ? kResultOk : kResultFalse;
    }

private:
    std::atomic<int> refCount { 1 };
};

class Factory final : public IPluginFactory3
{
public:
    // A successful query gives inner3 a reference of its own, so the destructor releases both
    // pointers. Without inner3, getFactoryInfo, setHostContext and the forwarded class queries
    // have nothing to call.
    explicit Factory (IPluginFactory* innerFactory) : inner (innerFactory)
    {
        if (inner != nullptr)
        {
            void* obj = nullptr;
            if (inner->queryInterface (IPluginFactory3_iid, &obj) == kResultOk)
                inner3 = static_cast<IPluginFactory3*> (obj);
        }

        // With no inner IPluginFactory3 the count is 0, so the compatibility class is the only
        // class listed.
        innerCount = inner3 != nullptr ? inner3->countClasses() : 0;

        // Filled once. copy writes the fixed char arrays, so an over-long name is cut and still
        // ends in a zero.
        std::memcpy (compatibility.cid, GrainfoldCompatibilityClass_iid, sizeof (TUID));
        compatibility.cardinality = PClassInfo::kManyInstances;
        copy (compatibility.category, compatibilityCategory);
        copy (compatibility.name, JucePlugin_Name);
        compatibility.classFlags = 0;
        copy (compatibility.subCategories, "");
        copy (compatibility.vendor, JucePlugin_Manufacturer);
        copy (compatibility.version, JucePlugin_VersionString);
        copy (compatibility.sdkVersion, kVstVersionString);
        // getClassInfoUnicode hands out this wide copy, converted from the ASCII fields above.
        compatibilityW.fromAscii (compatibility);
    }

    ~Factory()
    {
        if (inner3 != nullptr)
            inner3->release();
        if (inner != nullptr)
            inner->release();
    }

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;

        // IPluginFactory3 extends IPluginFactory2, which extends IPluginFactory and FUnknown, so
        // one pointer serves all four identifiers.
        if (sameId (queried, IPluginFactory3_iid) || sameId (queried, IPluginFactory2_iid)
            || sameId (queried, IPluginFactory_iid) || sameId (queried, FUnknown_iid))
        {
            addRef();
            *obj = static_cast<IPluginFactory3*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return (uint32) ++refCount; }
    uint32 PLUGIN_API release() override;

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override
    {
        return inner3 != nullptr ? inner3->getFactoryInfo (info) : kInternalError;
    }

    // One class is added after the inner ones: with 2 inner classes the host sees 3.
    int32 PLUGIN_API countClasses() override { return innerCount + 1; }

    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
    {
        // Indices run from 0 to innerCount inclusive. With innerCount 2, indices 0 and 1 go to the
        // inner factory, 2 is the compatibility class and 3 is rejected.
        if (info == nullptr || index < 0 || index > innerCount)
            return kInvalidArgument;
        if (index < innerCount)
            return inner3->getClassInfo (index, info);

        // The plain PClassInfo takes only these four fields of the stored PClassInfo2.
        std::memcpy (info->cid, compatibility.cid, sizeof (TUID));
        info->cardinality = compatibility.cardinality;
        copy (info->category, compatibility.category);
        copy (info->name, compatibility.name);
        return kResultOk;
    }

    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        if (info == nullptr || index < 0 || index > innerCount)
            return kInvalidArgument;
        if (index < innerCount)
            return inner3->getClassInfo2 (index, info);

        *info = compatibility;
        return kResultOk;
    }

    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        if (info == nullptr || index < 0 || index > innerCount)
            return kInvalidArgument;
        if (index < innerCount)
            return inner3->getClassInfoUnicode (index, info);

        *info = compatibilityW;
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString interfaceId, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        if (cid == nullptr || interfaceId == nullptr)
            return kInvalidArgument;

        // The new object starts with 1 reference. A successful queryInterface raises it to 2, and
        // release drops it back to 1, owned by the caller. For an unknown interface, release takes
        // it to 0 and deletes it, leaving obj null.
        if (sameId (cid, GrainfoldCompatibilityClass_iid))
        {
            auto* instance = new Compatibility();
            const auto result = instance->queryInterface (interfaceId, obj);
            instance->release();
            return result == kResultOk ? kResultOk : kNoInterface;
        }

        return inner3 != nullptr ? inner3->createInstance (cid, interfaceId, obj) : kNoInterface;
    }

    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        return inner3 != nullptr ? inner3->setHostContext (context) : kNotImplemented;
    }

private:
    // Zeroes the whole array, then copies at most N - 1 bytes. With N = 4 and text "abcdef", dest
    // gets "abc" followed by a zero.
    template <size_t N>
    static void copy (char8 (&dest)[N], const char* text)
    {
        std::memset (dest, 0, N);
        std::memcpy (dest, text, std::min (std::strlen (text), N - 1));
    }

    std::atomic<int> refCount { 1 };
    IPluginFactory* inner = nullptr;
    IPluginFactory3* inner3 = nullptr;
    int32 innerCount = 0;
    PClassInfo2 compatibility {};
    PClassInfoW compatibilityW {};
};

// Hosts call GetPluginFactory from their main thread; as with JUCE's factory, the same object is
// handed out (with one more reference) until the last reference is released.
std::atomic<Factory*> current { nullptr };

// compare_exchange_strong clears current only if it still points at this object. The next
// GetPluginFactory then builds a new factory instead of returning a deleted one.
uint32 PLUGIN_API Factory::release()
{
    const auto left = --refCount;
    if (left == 0)
    {
        Factory* self = this;
        current.compare_exchange_strong (self, nullptr);
        delete this;
    }
    return (uint32) left;
}
} // namespace

// Returns the live factory with one more reference, or builds a new one whose first reference goes
// to the caller.
extern "C" __attribute__ ((visibility ("default"))) IPluginFactory* PLUGIN_API GetPluginFactory()
{
    if (auto* existing = current.load())
    {
        existing->addRef();
        return existing;
    }

    auto* created = new Factory (JuceInnerGetPluginFactory());
    current.store (created);
    return created;
}
