// The settings store and the options read at start-up and saved by the editor.
#include "SettingsTestSupport.h"

#include "common/FileSizeLimit.h"

#include "processor/ProductIdentity.h"
#include "processor/SafeXml.h"

using namespace settingstest;

namespace
{
struct SettingsStore : SettingsRootTest {};

void writeProductSettings (const juce::String& attributes)
{
    productSettingsFile().getParentDirectory().createDirectory();
    productSettingsFile().replaceWithText ("<Grainfold_GLOBAL_SETTINGS " + attributes + "/>");
}
} // namespace

TEST_F (SettingsStore, FolderLayoutLiesBelowTheSettingsRoot)
{
    ProductIdentity identity ("Grainfold", "Morrowtone");
    const auto root = testenv::documentsRoot().getChildFile ("Morrowtone");

    EXPECT_EQ (identity.getSettingsRoot(), root);
    EXPECT_EQ (identity.getSettingsFolder(), root.getChildFile ("Settings"));
    EXPECT_EQ (identity.getNewsFolder(), root.getChildFile ("Temp/News"));
    EXPECT_EQ (identity.getPresetsFolder(), root.getChildFile ("Presets/Grainfold"));
    EXPECT_EQ (identity.getProductSettingsFile(), root.getChildFile ("Settings/Grainfold.mws").getFullPathName());
    EXPECT_EQ (identity.getNotificationCacheFile(), root.getChildFile ("Temp/News/Grainfold.mwn").getFullPathName());

    for (const auto& folder : { "Settings", "Temp/News", "Presets/Grainfold" })
        EXPECT_TRUE (root.getChildFile (folder).isDirectory()) << folder;
}

TEST_F (SettingsStore, LinkedRootIsFollowedToItsTarget)
{
    const auto target = testenv::documentsRoot().getChildFile ("elsewhere");
    target.createDirectory();
    testenv::documentsRoot().getChildFile ("Morrowtone").deleteRecursively();
    ASSERT_TRUE (makeFolderLink (testenv::documentsRoot().getChildFile ("Morrowtone"), target));

    ProductIdentity identity ("Grainfold", "Morrowtone");
    identity.loadProductSettings();
    identity.setProductInt ("VinylEnvelope", 1);
    identity.saveProductSettings();

    EXPECT_TRUE (target.getChildFile ("Settings/Grainfold.mws").existsAsFile());
    // The link goes first: once its target is gone, Windows no longer sees it to remove it.
    removeFolderLink (testenv::documentsRoot().getChildFile ("Morrowtone"));
    target.deleteRecursively();
}

TEST_F (SettingsStore, LoadSortsAttributesKeepsForeignTagAndKeysDropsChildren)
{
    writeProductSettings ("");
    productSettingsFile().replaceWithText ("<Other WindowSize=\"1.5\" Zeta=\"x\" Brightness=\"0.25\" alpha=\"y\"><child/>text</Other>");

    ProductIdentity identity ("Grainfold", "Morrowtone");
    identity.loadProductSettings();
    EXPECT_DOUBLE_EQ (identity.getProductDouble ("WindowSize", 1.0), 1.5);
    identity.saveProductSettings();

    EXPECT_EQ (productSettingsFile().loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
               "<Other Brightness=\"0.25\" WindowSize=\"1.5\" Zeta=\"x\" alpha=\"y\"/>\r\n");
}

TEST_F (SettingsStore, EmptyOrDeclarationOnlyFileLoadsAsEmptyElement)
{
    for (const auto* content : { "", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "not xml" })
    {
        writeProductSettings ("");
        productSettingsFile().replaceWithText (content);

        ProductIdentity identity ("Grainfold", "Morrowtone");
        auto* element = identity.loadProductSettings();
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (element->getTagName(), "Grainfold_GLOBAL_SETTINGS") << content;
        EXPECT_EQ (element->getNumAttributes(), 0) << content;
    }
}

TEST_F (SettingsStore, BoolReadsFirstNonBlankCharacter)
{
    const std::pair<const char*, bool> cases[] = {
        { "1", true }, { "t", true }, { "yes", true }, { "T", true }, { "Y", true }, { " 1", true },
        { "0", false }, { "", false }, { "on", false }, { "false", false },
    };

    for (const auto& [text, expected] : cases)
    {
        writeProductSettings (juce::String ("Flag=\"") + text + "\"");
        ProductIdentity identity ("Grainfold", "Morrowtone");
        identity.loadProductSettings();
        EXPECT_EQ (identity.getProductBool ("Flag", ! expected), expected) << "\"" << text << "\"";
    }

    ProductIdentity identity ("Grainfold", "Morrowtone");
    EXPECT_TRUE (identity.getProductBool ("Missing", true));
    EXPECT_FALSE (identity.getProductBool ("Missing", false));
}

TEST_F (SettingsStore, UnsavedKeyIsVisibleToItsOwnInstanceOnly)
{
    ProductIdentity writer ("Grainfold", "Morrowtone"), reader ("Grainfold", "Morrowtone");
    writer.setProductDouble ("WindowSize", 1.5);

    EXPECT_DOUBLE_EQ (writer.getProductDouble ("WindowSize", 1.0), 1.5);
    reader.loadProductSettings();
    EXPECT_DOUBLE_EQ (reader.getProductDouble ("WindowSize", 1.0), 1.0);

    writer.saveProductSettings();
    reader.loadProductSettings();
    EXPECT_DOUBLE_EQ (reader.getProductDouble ("WindowSize", 1.0), 1.5);
}

// -- options -------------------------------------------------------------------------------------

struct Options : SettingsRootTest {};

TEST_F (Options, NoSettingsFilesGiveEveryDefault)
{
    testenv::documentsRoot().getChildFile ("Morrowtone").deleteRecursively();
    GrainfoldProcessor p;

    EXPECT_EQ (p.windowScale, 1.0);
    EXPECT_EQ (p.brightness, 0.0f);
    EXPECT_EQ (p.contrast, 0.0f);
    EXPECT_FALSE (p.getVinylEnvelope());
    EXPECT_TRUE (p.allowModulesToMove);
    EXPECT_FALSE (p.leftHandedMouse);
    EXPECT_FALSE (p.accelerateGui);
}

TEST_F (Options, StoredValuesAreClampedAndNonNumbersTakeTheirDefault)
{
    struct Case { const char* stored; double windowScale; float brightness; };
    const Case cases[] = {
        { "WindowSize=\"3\" Brightness=\"0.9\"",     2.0, 0.5f },
        { "WindowSize=\"0.1\" Brightness=\"-7\"",    0.5, -0.5f },
        { "WindowSize=\"abc\" Brightness=\"abc\"",   0.5, 0.0f },
        { "",                                        1.0, 0.0f },
        { "WindowSize=\"nan\" Brightness=\"nan\"",   1.0, 0.0f },
        { "WindowSize=\"inf\" Brightness=\"-inf\"",  1.0, 0.0f },
        { "WindowSize=\"1.25\" Brightness=\"0.25\"", 1.25, 0.25f },
    };

    for (const auto& c : cases)
    {
        writeProductSettings (c.stored);
        GrainfoldProcessor p;
        EXPECT_EQ (p.windowScale, c.windowScale) << c.stored;
        EXPECT_EQ (p.brightness, c.brightness) << c.stored;
    }
}

TEST_F (Options, SwitchesAreReadFromBothDocuments)
{
    writeProductSettings ("VinylEnvelope=\"1\" AllowModulesToMove=\"0\"");
    juce::XmlElement maker ("MORROWTONE_GLOBAL_SETTINGS");
    maker.setAttribute ("MW-LHMouse", 1);
    maker.setAttribute ("MW-AccelerateGUI", 1);
    maker.setAttribute ("MW-pn1", 0);
    maker.writeTo (testenv::makerSettingsFile(), {});

    GrainfoldProcessor p;
    EXPECT_TRUE (p.getVinylEnvelope());
    EXPECT_FALSE (p.allowModulesToMove);
    EXPECT_TRUE (p.leftHandedMouse);
    EXPECT_TRUE (p.accelerateGui);
}

TEST_F (Options, FirstSaveWritesFiveKeysInOrderAsGolden)
{
    GrainfoldProcessor p;
    p.windowScale = 1.25;
    p.brightness = 0.1f;
    p.contrast = -0.05f;
    EXPECT_TRUE (p.saveProductOptions());

    juce::MemoryBlock written, expected;
    productSettingsFile().loadFileAsData (written);
    golden ("Grainfold.mws").loadFileAsData (expected);
    EXPECT_EQ (written, expected) << productSettingsFile().loadFileAsString();

    // A later save goes through a load, which puts the keys in name order.
    p.saveProductOptions();
    EXPECT_TRUE (productSettingsFile().loadFileAsString().contains (
        "<Grainfold_GLOBAL_SETTINGS AllowModulesToMove=\"1\" Brightness=\"0.1000000014901161\""));
}

TEST_F (Options, SaveKeepsOptionsAnotherInstanceChangedMeanwhile)
{
    GrainfoldProcessor older, newer;

    newer.brightness = 0.25f;
    newer.setVinylEnvelope (true);
    newer.saveProductOptions();

    // The older instance's editor saves its window size; the other keys it never touched.
    older.windowScale = 1.5;
    older.saveProductOptions();

    GrainfoldProcessor fresh;
    EXPECT_EQ (fresh.windowScale, 1.5);
    EXPECT_EQ (fresh.brightness, 0.25f);
    EXPECT_TRUE (fresh.getVinylEnvelope());

    // A key the older instance does change is written, over the other instance's value.
    older.brightness = -0.25f;
    older.saveProductOptions();
    GrainfoldProcessor last;
    EXPECT_EQ (last.brightness, -0.25f);
    EXPECT_EQ (last.windowScale, 1.5);
    EXPECT_TRUE (last.getVinylEnvelope());
}

// -- files the guard refuses, and files near the size cap -----------------------------------------

namespace
{
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

void writeBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.data(), bytes.size());
}

/** Settings documents holding another product's key next to something the guard refuses. */
std::vector<std::pair<const char*, std::string>> refusedDocuments (const std::string& tag)
{
    const std::string open = "<" + tag + " MW-pn1=\"0\" Other_Key=\"kept\">";
    const std::string close = "</" + tag + ">";
    return {
        { "processing instruction", open + "<?p?>y" + close },
        { "nested deeper than the format", open + "<a><b/></a>" + close },
        { "CDATA", open + "<![CDATA[y]]>" + close },
        { "UTF-8 sequence cut short at the end", open + "<a b=\"\xe2" },
        { "over the size cap", open + "<a b=\"" + std::string (SafeXml::documentSizeLimit, 'x') + "\"/>" + close },
        { "no XML", "MW-pn1=0 Other_Key=kept" },
    };
}
} // namespace

TEST_F (SettingsStore, RefusedMakerWideFileIsNeverWrittenOverAndTheChangeStaysInMemory)
{
    for (const auto& [name, content] : refusedDocuments ("MORROWTONE_GLOBAL_SETTINGS"))
    {
        writeBytes (testenv::makerSettingsFile(), content);
        const auto before = bytesOf (testenv::makerSettingsFile());

        runOnSmallStack ([&, n = name]
        {
            GrainfoldProcessor p;
            EXPECT_FALSE (p.leftHandedMouse) << n;

            // An options change as the window makes it: reload, set, save.
            ProductIdentity identity ("Grainfold", "Morrowtone");
            identity.loadGlobalSettings();
            identity.setGlobalInt ("MW-LHMouse", 1);
            EXPECT_FALSE (identity.saveGlobalSettings()) << n;
            EXPECT_TRUE (identity.getGlobalBool ("MW-LHMouse", false)) << n;
        });

        EXPECT_EQ (bytesOf (testenv::makerSettingsFile()), before) << name;
    }
}

TEST_F (Options, RefusedProductFileIsNeverWrittenOverAndOptionsStayInMemory)
{
    for (const auto& [name, content] : refusedDocuments ("Grainfold_GLOBAL_SETTINGS"))
    {
        writeBytes (productSettingsFile(), content);
        const auto before = bytesOf (productSettingsFile());

        runOnSmallStack ([&, n = name]
        {
            GrainfoldProcessor p;
            EXPECT_EQ (p.windowScale, 1.0) << n;
            p.windowScale = 1.5;
            EXPECT_FALSE (p.saveProductOptions()) << n;
            EXPECT_EQ (p.windowScale, 1.5) << n;
        });

        EXPECT_EQ (bytesOf (productSettingsFile()), before) << name;
    }

    // Once the file is readable again, the next change is written.
    writeProductSettings ("Other_Key=\"kept\"");
    GrainfoldProcessor p;
    p.windowScale = 1.5;
    EXPECT_TRUE (p.saveProductOptions());
    GrainfoldProcessor fresh;
    EXPECT_EQ (fresh.windowScale, 1.5);
    EXPECT_TRUE (productSettingsFile().loadFileAsString().contains ("Other_Key=\"kept\""));
}

// A file up to the cap is read; the writer wraps attributes onto lines of their own and may make
// it bigger. Whatever a save does, the next load must still read the file with its options: either
// the save wrote what the load accepts, or it wrote nothing and the file is as it was. Sizes far
// below the cap behave alike, so they are sampled; the last 256 bytes are taken at every size.
TEST_F (SettingsStore, ProductFileAtEverySizeUpToTheCapSurvivesASaveAndAReload)
{
    const auto cap = (int) SafeXml::documentSizeLimit;
    const juce::String declaration ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n");

    // One line as a person might write it, or the writer's own wrapped form.
    using Layout = std::function<juce::String (const juce::String& pad)>;
    const std::pair<const char*, Layout> layouts[] = {
        { "one line", [] (const juce::String& pad) {
              return "<Grainfold_GLOBAL_SETTINGS Brightness=\"0.25\" Pad=\"" + pad + "\" WindowSize=\"1.25\"/>"; } },
        { "as written", [&] (const juce::String& pad) {
              juce::XmlElement e ("Grainfold_GLOBAL_SETTINGS");
              e.setAttribute ("Brightness", 0.25);
              e.setAttribute ("Pad", pad);
              e.setAttribute ("WindowSize", 1.25);
              return e.toString ({}); } },
    };

    for (const auto& [layout, make] : layouts)
    {
        // From a pad long enough that the writer's line breaks no longer move.
        constexpr int shortestPad = 64;
        const auto overhead = (int) make (juce::String::repeatedString ("x", shortestPad)).getNumBytesAsUTF8() - shortestPad;
        for (int size = overhead + shortestPad; size <= cap; size += size < cap - 256 ? 1021 : 1)
        {
            const auto text = make (juce::String::repeatedString ("x", size - overhead));
            ASSERT_EQ ((int) text.getNumBytesAsUTF8(), size);
            writeBytes (productSettingsFile(), text.toStdString());

            ProductIdentity writer ("Grainfold", "Morrowtone");
            writer.loadProductSettings();
            ASSERT_EQ (writer.getProductDouble ("WindowSize", 1.0), 1.25) << layout << ", " << size << " bytes";
            writer.setProductDouble ("WindowSize", 1.75);
            const auto saved = writer.saveProductSettings();

            ProductIdentity reader ("Grainfold", "Morrowtone");
            auto* reread = reader.loadProductSettings();
            EXPECT_EQ (reread->getDoubleAttribute ("WindowSize"), saved ? 1.75 : 1.25) << layout << ", " << size << " bytes";
            EXPECT_EQ (reread->getDoubleAttribute ("Brightness"), 0.25) << layout << ", " << size << " bytes";
            EXPECT_EQ (reread->getStringAttribute ("Pad").length(), size - overhead) << layout << ", " << size << " bytes";
            if (! saved)
                EXPECT_EQ (productSettingsFile().loadFileAsString(), text) << layout << ", " << size << " bytes";
        }
    }
}

// -- a disk that fills up while a settings file is written ----------------------------------------

#if ! JUCE_WINDOWS
// The maker-wide file holds every product's options, so it is the one that must never be cut
// short: a save that cannot write all of it keeps the old file as it was, byte for byte, and the
// change stays in memory. The file is larger than a 4 KiB block, as it is once a few products
// have stored their keys.
TEST_F (SettingsStore, MakerWideSaveOnAFullDiskKeepsTheOldFileAndTheChangeInMemory)
{
    juce::XmlElement document ("MORROWTONE_GLOBAL_SETTINGS");
    document.setAttribute ("MW-pn1", 0);
    for (int i = 0; i < 80; ++i)
        document.setAttribute ("OtherProduct_Key" + juce::String (i), juce::String::repeatedString ("v", 40));
    const auto text = document.toString ({}).toStdString();
    writeBytes (testenv::makerSettingsFile(), text);
    const auto before = bytesOf (testenv::makerSettingsFile());
    ASSERT_GT (before.getSize(), 4096u);

    constexpr int savedFlag = 1, keptInMemoryFlag = 2;
    const std::pair<rlim_t, bool> cases[] = {   // file-size limit, saved
        { 0, false },                            // nothing can be written
        { 4096, false },                         // cut short after one block
        { (rlim_t) before.getSize() - 1, false },// one byte short
        { 1 << 20, true },
    };

    for (const auto& [limit, saved] : cases)
    {
        SCOPED_TRACE ("file-size limit " + std::to_string (limit));
        writeBytes (testenv::makerSettingsFile(), text);

        const auto result = filesizelimit::runWithLimit (limit, []
        {
            ProductIdentity identity ("Grainfold", "Morrowtone");
            identity.loadGlobalSettings();
            identity.setGlobalInt ("MW-LHMouse", 1);
            const bool wasSaved = identity.saveGlobalSettings();
            return (wasSaved ? savedFlag : 0) | (identity.getGlobalBool ("MW-LHMouse", false) ? keptInMemoryFlag : 0);
        });
        EXPECT_EQ (result, (saved ? savedFlag : 0) | keptInMemoryFlag);

        ProductIdentity reader ("Grainfold", "Morrowtone");
        const auto* reread = reader.loadGlobalSettings();
        EXPECT_EQ (reread->getBoolAttribute ("MW-LHMouse"), saved);
        EXPECT_EQ (reread->getStringAttribute ("OtherProduct_Key79"), juce::String::repeatedString ("v", 40));
        if (! saved)
        {
            EXPECT_EQ (bytesOf (testenv::makerSettingsFile()), before) << "now " << testenv::makerSettingsFile().getSize() << " bytes";
        }

        // No temporary file is left beside it.
        const auto files = testenv::makerSettingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*");
        EXPECT_EQ (files.size(), 1) << files[files.size() - 1].getFileName();
    }
}
#endif
