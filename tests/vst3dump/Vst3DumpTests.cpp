// Reads the built Grainfold.vst3 module's factory as a VST3 host does (dlopen, ModuleEntry,
// GetPluginFactory, the class queries), prints what it finds and checks every field.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Steinberg;

// The compatibility interface of VST 3.7.5. Declared outside an anonymous namespace: the
// implementation lives in the module, so the compiler must not assume it knows every subclass.
namespace vst3dump
{
// DECLARE_CLASS_IID defines IPluginCompatibility_iid from these four 32-bit words. The
// compatibility test passes that id to createInstance, so the module's object must answer exactly
// this id.
DECLARE_CLASS_IID (IPluginCompatibility, 0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6)

class IPluginCompatibility : public FUnknown
{
public:
    // Writes the compatibility JSON into the given stream. The test expects the complete written
    // output to be the two bytes "[]".
    virtual tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) = 0;
};
} // namespace vst3dump

namespace
{
using vst3dump::IPluginCompatibility;
using vst3dump::IPluginCompatibility_iid;

// Expected vendor string, compared with PFactoryInfo::vendor in FactoryInformation.
const std::string vendor = "Morrowtone";
const std::string categories = "Fx|Distortion|Dynamics|EQ|Filter|Mastering|Reverb";

// One row per factory class index. cid is written the way hex() renders a TUID (32 upper-case
// digits), so ids are compared as strings.
struct ExpectedClass
{
    const char* cid;
    const char* category;
    // Empty for the compatibility class, which carries no sub-categories.
    const char* subCategories;
};

// "VST"/"VSE", the plug-in code 'Grfd' and the lower-cased name "grainfold"; then JUCE's fixed
// compatibility class id ending with 'Mwtn' 'Grfd'.
const ExpectedClass expectedClasses[] {
    { "56535447726664677261696E666F6C64", "Audio Module Class", "Fx|Distortion|Dynamics|EQ|Filter|Mastering|Reverb" },
    { "56534547726664677261696E666F6C64", "Component Controller Class", "Fx|Distortion|Dynamics|EQ|Filter|Mastering|Reverb" },
    { "ABCDEF01C0DEF00D4D77746E47726664", "Plugin Compatibility Class", "" },
};

// Renders the 16 bytes of a TUID in memory order as upper-case hex. Each byte goes through
// unsigned char first, so a byte such as 0xAB prints "AB" and not a sign-extended "FFFFFFAB". The
// three-char buffer holds two digits plus the terminator.
std::string hex (const TUID id)
{
    std::string s;
    char byte[3];
    for (int i = 0; i < 16; ++i)
    {
        std::snprintf (byte, sizeof (byte), "%02X", (unsigned) (unsigned char) id[i]);
        s += byte;
    }
    return s;
}

// Narrows a null-terminated UTF-16 string to ASCII. Any unit of 128 or above becomes '?', so
// "Café" yields "Caf?" and fails an equality check.
std::string ascii (const char16* text)
{
    std::string s;
    for (; *text != 0; ++text)
        s += *text < 128 ? (char) *text : '?';
    return s;
}

// In-memory IBStream made of a byte string and a cursor. Reference counting is a no-op that always
// returns 1, because instances live on the test's stack and must never be freed through release.
// queryInterface refuses every id.
class MemoryStream final : public IBStream
{
public:
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Clamps the request to the bytes left after the cursor, and a negative count reads
        // nothing. With 10 bytes, position 8 and a request of 5, only 2 bytes are copied. Reading
        // at the end still returns kResultOk, with a count of 0.
        const auto n = std::min<size_t> ((size_t) std::max (numBytes, 0), bytes.size() - position);
        std::memcpy (buffer, bytes.data() + position, n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = (int32) n;
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        // Overwrites from the cursor and grows the string when needed. With bytes "abcdef",
        // position 4 and a 3-byte write "XYZ", the last two chars are replaced and the result is
        // "abcdXYZ" with position 7.
        bytes.replace (position, std::min (bytes.size() - position, (size_t) numBytes),
                       static_cast<const char*> (buffer), (size_t) numBytes);
        position += (size_t) numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // Picks the base by mode: kIBSeekSet uses 0, kIBSeekCur uses the cursor, and any other
        // mode counts from the end. A target outside [0, size] is refused and leaves the cursor
        // unchanged. For example, size 10, end mode and pos -4 give position 6.
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position : (int64) bytes.size();
        if (base + pos < 0 || base + pos > (int64) bytes.size())
            return kResultFalse;
        position = (size_t) (base + pos);
        if (result != nullptr)
            *result = (int64) position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override { *pos = (int64) position; return kResultOk; }

    // Public so tests can read what a component wrote and rewind position to replay it.
    std::string bytes;
    size_t position = 0;
};

// Loads the module once per suite, while each test takes fresh factory references and must give
// them all back by TearDown.
class Vst3Module : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Creating the component builds a processor: give it a private settings root whose
        // maker-wide file switches the notification fetch off.
        char pattern[] = "/tmp/grainfold-vst3dump-XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, so pattern then holds the created directory's real
        // path.
        ASSERT_NE (mkdtemp (pattern), nullptr);
        settingsRoot = pattern;
        std::filesystem::create_directories (settingsRoot / "Morrowtone" / "Settings");
        std::ofstream (settingsRoot / "Morrowtone" / "Settings" / "Morrowtone.mws", std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MORROWTONE_GLOBAL_SETTINGS MW-pn1=\"0\"/>\r\n";
        // The final 1 overwrites any value inherited from the caller's environment. This runs
        // before any test creates a component.
        setenv ("MORROWTONE_DOCUMENTS", settingsRoot.c_str(), 1);

        // RTLD_NOW resolves every symbol at load, so an unresolved reference fails here and not in
        // a later call. RTLD_LOCAL keeps the module's symbols out of the global namespace.
        handle = dlopen (GRAINFOLD_VST3_SO, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();
        auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
        ASSERT_NE (entry, nullptr);
        // ModuleEntry receives the library handle and must succeed before GetPluginFactory is
        // used.
        ASSERT_TRUE (entry (handle));
        getFactory = reinterpret_cast<IPluginFactory* (PLUGIN_API*) ()> (dlsym (handle, "GetPluginFactory"));
        ASSERT_NE (getFactory, nullptr);
    }

    static void TearDownTestSuite()
    {
        // ModuleExit is called only if the module exports it; whether it is exported is checked in
        // ExportsTheLinuxEntryPoints.
        if (auto exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
            EXPECT_TRUE (exit());
        EXPECT_EQ (dlclose (handle), 0);
        // The error_code overload of remove_all reports failure without throwing, so teardown
        // finishes either way.
        std::error_code ignored;
        std::filesystem::remove_all (settingsRoot, ignored);
    }

    void SetUp() override
    {
        // Each GetPluginFactory call hands this test one reference, and queryInterface below adds
        // a second one for factory3.
        factory = getFactory();
        ASSERT_NE (factory, nullptr);
        void* obj = nullptr;
        ASSERT_EQ (factory->queryInterface (IPluginFactory3_iid, &obj), kResultOk);
        factory3 = static_cast<IPluginFactory3*> (obj);
    }

    void TearDown() override
    {
        // factory3 is released first, so the final release of factory must bring the count to 0,
        // proving the module keeps no reference of its own.
        if (factory3 != nullptr)
            factory3->release();
        if (factory != nullptr)
            EXPECT_EQ (factory->release(), 0u) << "the module holds no reference of its own";
    }

    static inline std::filesystem::path settingsRoot;
    static inline void* handle = nullptr;
    // Matches the exported GetPluginFactory signature, including the PLUGIN_API calling
    // convention.
    static inline IPluginFactory* (PLUGIN_API* getFactory)() = nullptr;
    IPluginFactory* factory = nullptr;
    IPluginFactory3* factory3 = nullptr;
};

TEST_F (Vst3Module, ExportsTheLinuxEntryPoints)
{
    // The three symbols a Linux host looks up by name in the loaded module.
    for (const char* name : { "GetPluginFactory", "ModuleEntry", "ModuleExit" })
        EXPECT_NE (dlsym (handle, name), nullptr) << name;
}

TEST_F (Vst3Module, FactoryInformation)
{
    PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    std::printf ("factory: vendor '%s' url '%s' email '%s' flags %d\n", info.vendor, info.url, info.email,
                 (int) info.flags);
    EXPECT_EQ (std::string (info.vendor), vendor);
    EXPECT_EQ (std::string (info.url), GRAINFOLD_COMPANY_WEBSITE);
    EXPECT_EQ (std::string (info.email), GRAINFOLD_COMPANY_EMAIL);
    // The flags must be exactly kUnicode, with no other bit set.
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);

    void* obj = nullptr;
    // obj is reused for each query. Every successful query adds a reference that is released at
    // once, or TearDown's expected count of 0 would fail.
    ASSERT_EQ (factory->queryInterface (IPluginFactory2_iid, &obj), kResultOk);
    static_cast<IPluginFactory2*> (obj)->release();
    ASSERT_EQ (factory->queryInterface (FUnknown_iid, &obj), kResultOk);
    static_cast<FUnknown*> (obj)->release();
}

TEST_F (Vst3Module, EveryClassWithItsIdCategoryAndTexts)
{
    // Three classes, matching the rows of expectedClasses that the loop indexes by i.
    ASSERT_EQ (factory->countClasses(), 3);

    for (int32 i = 0; i < 3; ++i)
    {
        const auto& expected = expectedClasses[i];

        // Zero-initialised, so any field the factory leaves unfilled compares as an empty string.
        PClassInfo2 info {};
        ASSERT_EQ (factory3->getClassInfo2 (i, &info), kResultOk);
        std::printf ("class %d: cid %s category '%s' name '%s' flags %u sub-categories '%s' vendor '%s' "
                     "version '%s' sdk '%s' cardinality %d\n",
                     (int) i, hex (info.cid).c_str(), info.category, info.name, (unsigned) info.classFlags,
                     info.subCategories, info.vendor, info.version, info.sdkVersion, (int) info.cardinality);

        EXPECT_EQ (hex (info.cid), expected.cid);
        EXPECT_STREQ (info.category, expected.category);
        EXPECT_STREQ (info.subCategories, expected.subCategories);
        EXPECT_STREQ (info.name, "Grainfold");
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_STREQ (info.vendor, "Morrowtone");
        EXPECT_STREQ (info.version, "1.6.2");
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.8");
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);

        PClassInfo plain {};
        // The same class queried through the original IPluginFactory call must report the same id,
        // category and name.
        ASSERT_EQ (factory->getClassInfo (i, &plain), kResultOk);
        EXPECT_EQ (hex (plain.cid), expected.cid);
        EXPECT_STREQ (plain.category, expected.category);
        EXPECT_STREQ (plain.name, "Grainfold");

        PClassInfoW wide {};
        // In the Unicode variant, name, vendor, version and sdkVersion are char16 and go through
        // ascii(), while category and subCategories stay 8-bit.
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &wide), kResultOk);
        EXPECT_EQ (hex (wide.cid), expected.cid);
        EXPECT_STREQ (wide.category, expected.category);
        EXPECT_EQ (ascii (wide.name), "Grainfold");
        EXPECT_EQ (ascii (wide.vendor), "Morrowtone");
        EXPECT_EQ (ascii (wide.version), "1.6.2");
        EXPECT_EQ (ascii (wide.sdkVersion), "VST 3.7.8");
        EXPECT_STREQ (wide.subCategories, expected.subCategories);
    }

    PClassInfo2 info {};
    // Index 3 is one past the last class and -1 is negative; both must be rejected with
    // kInvalidArgument.
    EXPECT_EQ (factory3->getClassInfo2 (3, &info), kInvalidArgument);
    EXPECT_EQ (factory3->getClassInfo2 (-1, &info), kInvalidArgument);
    PClassInfoW wide {};
    EXPECT_EQ (factory3->getClassInfoUnicode (3, &wide), kInvalidArgument);
}

TEST_F (Vst3Module, CompatibilityClassReplacesNothing)
{
    PClassInfo2 info {};
    // Index 2 is the compatibility class in expectedClasses.
    ASSERT_EQ (factory3->getClassInfo2 (2, &info), kResultOk);

    void* obj = nullptr;
    ASSERT_EQ (factory->createInstance (info.cid, IPluginCompatibility_iid, &obj), kResultOk);
    auto* compatibility = static_cast<IPluginCompatibility*> (obj);
    MemoryStream stream;
    // The stream starts empty at position 0, so bytes ends up holding exactly what was written.
    EXPECT_EQ (compatibility->getCompatibilityJSON (&stream), kResultOk);
    EXPECT_EQ (stream.bytes, "[]");
    // A result of 0 shows that the test held the only reference.
    EXPECT_EQ (compatibility->release(), 0u);

    // The class answers only its own interface.
    EXPECT_EQ (factory->createInstance (info.cid, IPluginFactory_iid, &obj), kNoInterface);
    // A refused createInstance must also clear the out pointer.
    EXPECT_EQ (obj, nullptr);
}

TEST_F (Vst3Module, JucesClassesAreCreatedThroughOurFactory)
{
    // Indices 0 and 1 are the audio module and controller classes, each created through the base
    // FUnknown id.
    for (int32 i = 0; i < 2; ++i)
    {
        PClassInfo2 info {};
        ASSERT_EQ (factory3->getClassInfo2 (i, &info), kResultOk);
        void* obj = nullptr;
        ASSERT_EQ (factory->createInstance (info.cid, FUnknown_iid, &obj), kResultOk) << info.category;
        ASSERT_NE (obj, nullptr);
        static_cast<FUnknown*> (obj)->release();
    }

    const TUID unknownClass = INLINE_UID (1, 2, 3, 4);
    // Preset to a non-null value, so the check below proves a failed createInstance nulls it.
    void* obj = reinterpret_cast<void*> (1);
    EXPECT_NE (factory->createInstance (unknownClass, FUnknown_iid, &obj), kResultOk);
    EXPECT_EQ (obj, nullptr);
}

uint32_t bigEndianAt (const std::string& b, size_t at)
{
    // Reads four bytes at at as a big-endian unsigned value, so bytes 00 00 00 08 give 8. The
    // caller must make sure at + 3 is inside b.
    return (uint32_t) (unsigned char) b[at] << 24 | (uint32_t) (unsigned char) b[at + 1] << 16
           | (uint32_t) (unsigned char) b[at + 2] << 8 | (uint32_t) (unsigned char) b[at + 3];
}

TEST_F (Vst3Module, ComponentStateIsFramedAsTheEarlierPluginsBank)
{
    // Uses EXPECT, not ASSERT, because gtest's ASSERT needs a void-returning function and this
    // lambda returns the component. initialize gets no host context.
    auto makeComponent = [this]
    {
        PClassInfo2 info {};
        EXPECT_EQ (factory3->getClassInfo2 (0, &info), kResultOk);
        void* obj = nullptr;
        EXPECT_EQ (factory->createInstance (info.cid, Vst::IComponent_iid, &obj), kResultOk);
        auto* component = static_cast<Vst::IComponent*> (obj);
        if (component != nullptr)
            EXPECT_EQ (component->initialize (nullptr), kResultOk);
        return component;
    };

    auto* first = makeComponent();
    ASSERT_NE (first, nullptr);
    MemoryStream saved;
    ASSERT_EQ (first->getState (&saved), kResultOk);
    const auto& b = saved.bytes;
    // The fixed header takes the first 176 bytes; at least one chunk byte must follow it.
    ASSERT_GT (b.size(), 176u);

    // Everything from byte 176 on is the chunk. A 1000-byte state gives chunkSize 824, and the
    // length field at offset 20 must then read 976 (chunk plus 152).
    const auto chunkSize = (uint32_t) (b.size() - 176);
    std::printf ("state: %zu bytes, '%.4s' %u %u %u | '%.4s' %u '%.4s' %u %08X %08X | chunk %u bytes '%.4s'\n",
                 b.size(), b.data(), bigEndianAt (b, 4), bigEndianAt (b, 8), bigEndianAt (b, 12), b.data() + 16,
                 bigEndianAt (b, 20), b.data() + 24, bigEndianAt (b, 28), bigEndianAt (b, 32), bigEndianAt (b, 36),
                 bigEndianAt (b, 172), b.data() + 176);

    EXPECT_EQ (b.substr (0, 4), "VstW");
    EXPECT_EQ (bigEndianAt (b, 4), 8u);
    EXPECT_EQ (bigEndianAt (b, 8), 1u);
    EXPECT_EQ (bigEndianAt (b, 12), 0u) << "the wrapper's bypass is off";
    EXPECT_EQ (b.substr (16, 4), "CcnK");
    EXPECT_EQ (bigEndianAt (b, 20), chunkSize + 152);
    EXPECT_EQ (b.substr (24, 4), "FBCh");
    EXPECT_EQ (bigEndianAt (b, 28), 2u);
    EXPECT_EQ (b.substr (32, 4), "Grfd");
    EXPECT_EQ (bigEndianAt (b, 36), 0x10602u);
    // Bytes 40 to 171 are zero padding, so ASSERT stops at the first bad byte.
    for (size_t i = 40; i < 172; ++i)
        ASSERT_EQ (b[i], 0) << "byte " << i;
    // The chunk's own length is stored just before the chunk itself.
    EXPECT_EQ (bigEndianAt (b, 172), chunkSize);
    EXPECT_EQ (b.substr (176, 4), "VC2!") << "the processor's own state follows unchanged";
    EXPECT_NE (b.find ("Grainfold_SETTINGS", 176), std::string::npos);

    // Round trip into a fresh component.
    auto* second = makeComponent();
    ASSERT_NE (second, nullptr);
    // Rewinds the stream, so setState reads the saved state from its first byte.
    saved.position = 0;
    ASSERT_EQ (second->setState (&saved), kResultOk);
    MemoryStream again;
    ASSERT_EQ (second->getState (&again), kResultOk);
    // Saving again from the restored component must reproduce the first state byte for byte.
    EXPECT_EQ (again.bytes, b);

    for (auto* c : { first, second })
    {
        // terminate pairs with initialize in makeComponent and comes before the final release.
        c->terminate();
        c->release();
    }
}

TEST_F (Vst3Module, TheSameFactoryWhileReferenced)
{
    // GetPluginFactory returns the same object each time, with one more reference for this call.
    auto* again = getFactory();
    EXPECT_EQ (again, factory);
    EXPECT_EQ (again->release(), 2u); // ours and the one from queryInterface remain
}
} // namespace
