// Hostile documents through every route that reads XML from outside: preset, clipboard, host
// state and both settings files. Run on a 1 MB stack, where unguarded recursive parsing of a few
// thousand nested elements already overflows.
#include "SettingsTestSupport.h"

#include "processor/ProductIdentity.h"
#include "processor/SafeXml.h"

using namespace settingstest;

namespace
{
// One hostile document: its name, how to build it from valid settings text, and, for documents
// that may be taken, the only change allowed.
struct Hostile
{
    const char* name;
    // Receives the valid document of the route being tested, so the hostile parts sit inside
    // otherwise sound settings.
    std::function<juce::String (const juce::String& validSettings)> make;
    // When set, the document is applied and only the named parameter may change, to this value.
    int parameter = -1;
    float expected = 0.0f;
};

// SetUp writes 0.9 into this file, so a document that pulled it in would put 0.9 where no change
// is allowed.
juce::File secretFile()
{
    return testenv::documentsRoot().getChildFile ("secret.txt");
}

juce::String nested (int depth)
{
    juce::String s;
    // Each level adds "<a>" and "</a>", 3 + 4 = 7 bytes.
    s.preallocateBytes ((size_t) depth * 7);
    for (int i = 0; i < depth; ++i) s << "<a>";
    for (int i = 0; i < depth; ++i) s << "</a>";
    return s;
}

juce::String withAttribute (const juce::String& text, const char* name, const char* value)
{
    // The input here is always the valid settings text, which the ordinary parser reads before one
    // attribute is set.
    auto xml = juce::parseXML (text);
    xml->setAttribute (name, value);
    return xml->toString();
}

// The first byte of a three-byte sequence, kept raw in the String as a file or host would give it.
juce::String cutShortSequence()
{
    return juce::String (juce::CharPointer_UTF8 ("\xe2"));
}

std::vector<Hostile> hostileDocuments()
{
    // Entries without a parameter must be refused whole. The last four are taken and clamped: NaN
    // and inf in MasterGain are expected to land on 0.5, 1e30 on 1, and -1 in CompressorAmount on
    // 0.
    return {
        { "100000-deep nesting", [] (auto&) { return nested (100000); } },
        { "deep nesting inside the root", [] (auto& v) {
              // The nesting goes inside the root element, replacing its self-closing end with an
              // explicit closing tag.
              return v.replace ("/>", ">" + nested (20000) + "</Grainfold_SETTINGS>"); } },
        { "unclosed deep nesting", [] (auto&) { return juce::String::repeatedString ("<Grainfold_SETTINGS>", 20000); } },
        { "DOCTYPE SYSTEM local file", [] (auto& v) {
              // The DOCTYPE points at the local secret file, and MasterGain refers to an entity
              // instead of a number.
              return "<?xml version=\"1.0\"?><!DOCTYPE x SYSTEM \"" + secretFile().getFullPathName() + "\">"
                     + v.fromFirstOccurrenceOf ("?>", false, false).replace ("MasterGain=\"0.5\"", "MasterGain=\"&secret;\""); } },
        { "internal ENTITY", [] (auto& v) {
              // The declared entity is never used, yet its declaration alone must get the document
              // refused.
              return "<!DOCTYPE x [<!ENTITY big \"0.9\">]>" + v.fromFirstOccurrenceOf ("?>", false, false); } },
        { "10 MB", [] (auto& v) { return v + juce::String::repeatedString (" ", 10 * 1024 * 1024); } },
        { "processing instruction inside the root", [] (auto& v) {
              return v.replace ("/>", "><?p?>y</Grainfold_SETTINGS>"); } },
        { "CDATA inside the root", [] (auto& v) {
              return v.replace ("/>", "><![CDATA[y]]></Grainfold_SETTINGS>"); } },
        { "UTF-8 sequence cut short at the end", [] (auto& v) {   // inside the first attribute value
              // Keeps the text up to and including the opening quote of the first attribute, then
              // ends on the lone lead byte.
              return v.upToFirstOccurrenceOf ("=\"", true, false) + cutShortSequence(); } },
        { "module id 99999999999", [] (auto& v) { return withAttribute (v, "Module0", "99999999999"); } },
        { "duplicate module ids", [] (auto& v) { return withAttribute (withAttribute (v, "Module0", "3"), "Module1", "3"); } },
        { "truncated mid-value", [] (auto& v) { return v.substring (0, v.indexOf ("ReverbSize") + 14); } },
        { "empty", [] (auto&) { return juce::String(); } },
        { "wrong root tag", [] (auto& v) { return v.replace ("Grainfold_SETTINGS", "Other_SETTINGS"); } },
        { "NaN", [] (auto& v) { return withAttribute (v, "MasterGain", "nan"); }, FloatParameter::masterGain, 0.5f },
        { "inf", [] (auto& v) { return withAttribute (v, "MasterGain", "inf"); }, FloatParameter::masterGain, 0.5f },
        { "-1", [] (auto& v) { return withAttribute (v, "CompressorAmount", "-1"); }, FloatParameter::compressorAmount, 0.0f },
        { "1e30", [] (auto& v) { return withAttribute (v, "MasterGain", "1e30"); }, FloatParameter::masterGain, 1.0f },
    };
}

struct Snapshot
{
    // Records every parameter value and the module order before a route runs.
    explicit Snapshot (const GrainfoldProcessor& p) : values (valuesOf (p)), order (p.getModuleOrder()) {}
    std::vector<float> values;
    GrainfoldProcessor::ModuleOrder order;
};

void expectOnlyAllowedChange (const GrainfoldProcessor& p, const Snapshot& before, const Hostile& h, const char* route)
{
    // The expected values equal the snapshot except the one parameter the document is allowed to
    // change.
    auto expected = before.values;
    if (h.parameter >= 0)
        expected[(size_t) h.parameter] = h.expected;

    EXPECT_EQ (valuesOf (p), expected) << route << ": " << h.name;
    // No hostile document may change the order, including the one with duplicate ids.
    EXPECT_EQ (p.getModuleOrder(), before.order) << route << ": " << h.name;
}

struct HostileInput : SettingsRootTest
{
    void SetUp() override
    {
        SettingsRootTest::SetUp();
        // Recreated for every test, so the DOCTYPE case always has a file with a readable number
        // to find.
        secretFile().replaceWithText ("0.9");
    }
};
} // namespace

TEST_F (HostileInput, PresetClipboardAndHostStateRefuseOrClamp)
{
    GrainfoldProcessor p;
    RecordingClipboard clipboard;
    setAll (p, 0.4f);
    // The valid document thus carries 0.4 everywhere, 0.3 in MasterGain and a non-default order,
    // matching the state restored before each route, so applying its sound parts changes nothing.
    p.getParameterAt (FloatParameter::masterGain)->setValue (0.3f);
    p.setModuleOrder ({ 1, 0, 2, 3, 4, 5 });
    const auto valid = p.createSettingsXml().toString();

    for (const auto& h : hostileDocuments())
    {
        const auto text = h.make (valid);
        const auto file = presetsFolder().getChildFile ("hostile.mwp");
        presetsFolder().createDirectory();
        file.replaceWithText (text);
        // Wraps the same text the way host state is stored, for the host-state route.
        const auto state = frameState (text);

        using Route = std::pair<const char*, std::function<void()>>;
        const Route routes[] = {
            { "preset", [&] { p.loadPresetFile (file.getFullPathName()); } },
            { "clipboard", [&] { clipboard.text = text; p.pasteSettingsFromClipboard(); } },
            { "host state", [&] { p.setStateInformation (state.getData(), (int) state.getSize()); } },
        };

        for (const auto& [route, apply] : routes)
        {
            // Each route starts from the values the document was built from, so one route's
            // clamped change cannot carry into the next.
            setAll (p, 0.4f);
            p.getParameterAt (FloatParameter::masterGain)->setValue (0.3f);
            const Snapshot before (p);
            // Parsing runs on the reduced stack, where recursing through thousands of nested
            // elements would overflow.
            runOnSmallStack (apply);
            expectOnlyAllowedChange (p, before, h, route);
        }
    }
}

TEST_F (HostileInput, InitPresetIsReadAtConstructionAndRefusedOrClamped)
{
    // Built from the built-in defaults, so a document that is taken changes only the named parameter.
    const auto valid = GrainfoldProcessor().createSettingsXml().toString();

    for (const auto& h : hostileDocuments())
    {
        presetsFolder().createDirectory();
        // Init.mwp is read by the constructor, so each hostile version is written before a
        // processor is built.
        presetsFolder().getChildFile ("Init.mwp").replaceWithText (h.make (valid));

        runOnSmallStack ([&]
        {
            GrainfoldProcessor p;
            for (int i = 0; i < FloatParameter::numParameters; ++i)
            {
                // Refused documents leave every built-in default in place. Taken ones differ only
                // in the named parameter.
                const auto expected = i == h.parameter ? h.expected : FloatParameter::builtInDefaultOf (i);
                EXPECT_EQ (p.getParameterAt (i)->getValue(), expected) << h.name << ", " << FloatParameter::nameOf (i);
            }
        });
    }
}

TEST_F (HostileInput, SettingsFilesFallBackToDefaults)
{
    // These only add an attribute to the product settings, which stay a sound document whose
    // window size still counts; every other document is refused and the default size holds.
    const juce::StringArray stillSound { "module id 99999999999", "duplicate module ids", "wrong root tag",
                                         "NaN", "inf", "-1", "1e30" };

    for (const auto& h : hostileDocuments())
    {
        juce::XmlElement product ("Grainfold_GLOBAL_SETTINGS");
        product.setAttribute ("WindowSize", 1.5);
        const auto productText = h.make (product.toString());
        const double expectedScale = stillSound.contains (h.name) ? 1.5 : 1.0;

        // Each document starts from fresh settings files, so one document's leftovers cannot
        // decide the next.
        testenv::resetSettingsRoot();
        productSettingsFile().replaceWithText (productText);
        const auto makerText = testenv::makerSettingsFile().loadFileAsString();
        // The maker settings file is made hostile from its own current text, alongside the product
        // file.
        testenv::makerSettingsFile().replaceWithText (h.make (makerText));

        runOnSmallStack ([&]
        {
            GrainfoldProcessor p;
            EXPECT_EQ (p.windowScale, expectedScale) << h.name;
            // Whatever the files hold, brightness and module order must stay at their defaults.
            EXPECT_EQ (p.brightness, 0.0f) << h.name;
            EXPECT_EQ (p.getModuleOrder(), (GrainfoldProcessor::ModuleOrder { 0, 1, 2, 3, 4, 5 })) << h.name;

            ProductIdentity identity ("Grainfold", "Morrowtone");
            // Reading the product settings directly must agree with the window scale the processor
            // picked up.
            EXPECT_EQ (identity.loadProductSettings()->getDoubleAttribute ("WindowSize", 1.0), expectedScale) << h.name;
        });
    }
}

TEST (SafeXmlGuard, AcceptsOwnFormatsAndMeasuresNesting)
{
    // Default limits admit only a root element without children, as the "<A><B/></A>" case shows.
    const SafeXml::Limits flat {};
    // Reply limits allow three levels of nesting: r, n, t passes, while adding u makes four and is
    // refused.
    const SafeXml::Limits reply { SafeXml::replySizeLimit, 3 };

    // Quotes, comments, character references, an encoding declaration and trailing bytes are
    // accepted. Child elements, malformed attributes, DOCTYPEs, processing instructions, CDATA,
    // undeclared entities, a zero character reference and malformed UTF-8 are refused.
    const std::pair<const char*, bool> flatCases[] = {
        { "<?xml version=\"1.0\"?>\r\n\r\n<A x=\"1\"\r\n   y='a>b/>'/>\r\n", true },
        { "<!-- <a><a> --><A/>", true },
        { "<A>x<!-- c -->y</A>", true },
        { "<A x=\"\xc3\xa9 &#233; &amp;\"/>", true },
        { "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><A x=\"\xc3\xa9\"/>", true },
        { "<A/>\x05\x0fSET", true },   // what follows the document is never read
        { "<A><B/></A>", false },
        { "<A x=\"1\" <B/>", false },
        { "<A x=1/>", false },
        { "</A><A><A/></A>", false },
        { "<!doctype A><A/>", false },
        { "<A", false },
        { "", false },
        { "<A><?p?>y</A>", false },
        { "<?p?><A/>", false },
        { "<A><![CDATA[y]]></A>", false },
        { "<A>&undeclared;</A>", false },
        { "<A x=\"&#0;\"/>", false },
        { "<A x=\"\xc0\xaf\"/>", false },       // overlong encoding
        { "<A x=\"\xed\xa0\x80\"/>", false },  // surrogate
        { "<A x=\"\xe2", false },                // sequence cut short at the end
        { "<A x=\"\xe2\"/>", false },
    };
    for (const auto& [text, accepted] : flatCases)
    {
        const juce::String s (juce::CharPointer_UTF8 { text });
        // This checks that the String handed the raw bytes through unchanged, so any malformed
        // sequence reaches the guard as written.
        EXPECT_EQ (std::strcmp (s.toRawUTF8(), text), 0) << "the String keeps the bytes: " << text;
        EXPECT_EQ (SafeXml::isAcceptable (s, flat), accepted) << text;
        // parse must return a document exactly when isAcceptable says yes.
        EXPECT_EQ (SafeXml::parse (s, flat) != nullptr, accepted) << text;
    }

    EXPECT_TRUE (SafeXml::isAcceptable ("<r><n a=\"1\"><t>x</t></n><n><t/></n></r>", reply));
    EXPECT_FALSE (SafeXml::isAcceptable ("<r><n><t><u/></t></n></r>", reply));
    // A body of 16 KB of text is expected to be refused under the reply limits.
    EXPECT_FALSE (SafeXml::isAcceptable ("<r>" + juce::String::repeatedString ("x", 16 * 1024) + "</r>", reply));
}
