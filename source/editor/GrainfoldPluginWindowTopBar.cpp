// The top bar of the plug-in window: logo and name (the links menu), the preset group and the
// global group. Built at construction and again after every skin re-render.
#include "GrainfoldPluginWindow.h"

#include "GrainfoldEditor.h"
#include "PlatformActions.h"
#include "notifications/PluginNotifications.h"
#include "processor/GrainfoldProcessor.h"
#include "vellum/SharedData.h"
#include "vellum/VellumLookAndFeel.h"

#include <BinaryData.h>

namespace
{
// Index passed to getParameterAt for the bypass switch in buildTopBar, so the switch reads and
// writes that processor parameter.
constexpr int bypassParameter = 25;
// Shared by the logo drawing and the product name label, so the two always match.
const juce::Colour logoInk { 0xff252527 };
// Replaces pure black in every links-menu icon.
const juce::Colour menuIconInk { 0xff202020 };

// Decodes an embedded image by its byte size; when the data cannot be decoded, JUCE returns an
// invalid image, so the icon is simply empty.
juce::Image decode (const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

// Parses embedded vector or image data and recolours its pure black to the given ink; returns null
// when the data cannot be parsed, so every caller checks the result.
std::unique_ptr<juce::Drawable> drawable (const char* data, int size, juce::Colour ink)
{
    auto d = juce::Drawable::createFromImageData (data, (size_t) size);
    if (d != nullptr)
        d->replaceColour (juce::Colours::black, ink);
    return d;
}

// The three colours are assigned as plain fields, so the box is repainted afterwards to show them.
void styleGroupBox (vellum::VellumTopBox& box, juce::Rectangle<int> bounds)
{
    box.setBounds (bounds);
    box.fillColour = juce::Colour (0xff232323);
    box.lineColour = juce::Colour (0xff0a0a0b);
    box.outlineColour = juce::Colour (0xff333535).withAlpha (0.7f);
    box.repaint();
}
} // namespace

// Built once on first call and shared. Entry i is opened by links-menu item i, so this order must
// match the links array in buildTopBar.
const juce::StringArray& GrainfoldPluginWindow::linkAddresses()
{
    static const juce::StringArray addresses {
        "https://www.morrowtone.com",
        "https://discord.gg/morrowtone",
        "https://www.instagram.com/morrowtone",
        "https://twitter.com/morrowtone",
        "https://www.facebook.com/morrowtone",
        "https://www.youtube.com/@morrowtone",
    };
    return addresses;
}

// Each icon comes as a pair: buildTopBar passes the Off image as a button's normal look and the On
// image as its pressed look. ActionButton holds references to these members, so this must run
// before buildTopBar.
void GrainfoldPluginWindow::loadIcons()
{
    using namespace BinaryData;
    prevOn = decode (prev_on_2x_png, prev_on_2x_pngSize);
    prevOff = decode (prev_off_2x_png, prev_off_2x_pngSize);
    nextOn = decode (next_on_2x_png, next_on_2x_pngSize);
    nextOff = decode (next_off_2x_png, next_off_2x_pngSize);
    saveOn = decode (save_on_2x_png, save_on_2x_pngSize);
    saveOff = decode (save_off_2x_png, save_off_2x_pngSize);
    deleteOn = decode (delete_on_2x_png, delete_on_2x_pngSize);
    deleteOff = decode (delete_off_2x_png, delete_off_2x_pngSize);
    randomOn = decode (random_on_2x_png, random_on_2x_pngSize);
    randomOff = decode (random_off_2x_png, random_off_2x_pngSize);
    bellOn = decode (bell_on_2x_png, bell_on_2x_pngSize);
    bellOff = decode (bell_off_2x_png, bell_off_2x_pngSize);
    moreOn = decode (more_on_2x_png, more_on_2x_pngSize);
    moreOff = decode (more_off_2x_png, more_off_2x_pngSize);
    bypassOn = decode (bypass_on_2x_png, bypass_on_2x_pngSize);
    bypassOff = decode (bypass_off_2x_png, bypass_off_2x_pngSize);
}

// Runs again on every rebuild, so the lists are emptied first; the only window button added back
// here is bypass.
void GrainfoldPluginWindow::buildTopBar()
{
    windowKnobs.clear();
    windowButtons.clear();

    addAndMakeVisible (background);
    background.setImage (processor.getSharedData().getImage (SharedData::background));
    background.setBounds (0, 0, GrainfoldEditor::baseWidth, GrainfoldEditor::baseHeight);
    background.setInterceptsMouseClicks (false, false);

    // On a rebuild, the previous logo is detached from the window before the assignment below
    // destroys it.
    if (logo != nullptr)
        removeChildComponent (logo.get());
    logo = drawable (BinaryData::morrowtonelogo_svg, BinaryData::morrowtonelogo_svgSize, logoInk);
    if (logo != nullptr)
    {
        addAndMakeVisible (*logo);
        // Scales the logo into a 35 by 35 box at (27, 5), keeping its proportions.
        logo->setTransformToFit ({ 27.0f, 5.0f, 35.0f, 35.0f }, juce::RectanglePlacement::centred);
        logo->setInterceptsMouseClicks (false, false);
    }

    pluginName.setName ("pluginName");
    addAndMakeVisible (pluginName);
    pluginName.setBounds (59, 0, 150, 46);
    pluginName.setJustificationType (juce::Justification::left);
    pluginName.setInterceptsMouseClicks (false, false);
    pluginName.setText (processor.identity.productName.toUpperCase(), juce::dontSendNotification);
    pluginName.setColour (juce::Label::textColourId, logoInk);

    addAndMakeVisible (linksButton);
    linksButton.setupWithoutParameter ({}, {}, 0, 0, this);
    // This button spans the logo and the name (230 by 46). Both of those ignore the mouse, so
    // clicks there fall through to it.
    linksButton.setBounds (0, 0, 230, 46);
    linksButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    linksButton.setTitle ("Links");
    linksButton.onClick = [this] { showLinksMenu(); };

    addAndMakeVisible (presetGroupBox);
    styleGroupBox (presetGroupBox, { 299, 9, 322, 29 });

    struct ActionButton
    {
        vellum::VellumButton& button;
        const juce::Image& normal;
        const juce::Image& down;
        int x, y;
        const char* title;
        std::function<void()> onClick;
    };

    // Applies the setup every top-bar action button shares: visible, normal and pressed images,
    // size mode 2, a title and a click handler.
    const auto place = [this] (const ActionButton& a)
    {
        addAndMakeVisible (a.button);
        a.button.setupWithoutParameter (a.normal, a.down, a.x, a.y, this);
        a.button.setSizeMode (2);
        a.button.setTitle (a.title);
        a.button.onClick = a.onClick;
    };

    place ({ prevButton, prevOff, prevOn, 301, 10, "Prev Preset", [this] { selectPreviousPreset(); } });
    place ({ nextButton, nextOff, nextOn, 301, 24, "Next Preset", [this] { selectNextPreset(); } });

    addAndMakeVisible (presetBox);
    // Prev and next are stacked at the same x, so nextButton's right edge is the right edge of
    // both.
    presetBox.setBounds (nextButton.getRight(), 10, 202, 25);
    presetBox.setTitle ("Preset Box");
    // Removing before adding keeps a rebuild from registering the window twice.
    presetBox.removeChangeListener (this);
    presetBox.addChangeListener (this);
    // The file last chosen or saved, when there is one: the name the state carries may be that of
    // another file.
    if (const auto presetFile = processor.getPresetFile(); ! presetFile.empty())
        presetBox.setPresetFile (presetFile, false);
    else
        presetBox.setPresetName (processor.getPresetName(), false);
    presetBox.setLookAndFeelForAll (&processor.getVellumLookAndFeel());

    // Save, delete and randomizer follow the box at 32-pixel steps, starting 1 pixel past its
    // right edge.
    const int boxRight = presetBox.getRight();
    place ({ saveButton, saveOff, saveOn, boxRight + 1, 10, "Save Preset", [this] { savePresetAs(); } });
    place ({ deleteButton, deleteOff, deleteOn, boxRight + 33, 10, "Delete Preset", [this] { deleteCurrentPreset(); } });
    place ({ randomizerButton, randomOff, randomOn, boxRight + 65, 10, "Randomizer", [this] { randomize(); } });

    addAndMakeVisible (globalGroupBox);
    styleGroupBox (globalGroupBox, { 769, 9, 92, 29 });

    place ({ notificationsButton, bellOff, bellOn, 774, 13, "Notifications",
             [this] { vellum::showNotifications (notificationWindow, badge, processor.getNotifications(), settings); } });
    notificationsButton.setToggleable (true);

    addAndMakeVisible (badge);
    // Puts the unread badge over the bell's top-right corner, 12 pixels in and 3 pixels above.
    badge.setBounds (notificationsButton.getX() + 12, notificationsButton.getY() - 3, 11, 16);
    badge.count = processor.getNotifications().getUnreadCount();
    badge.repaint();
    // The notification popup opens from a point inside the bell.
    notificationWindow.setAnchor (notificationsButton.getX() + 19, notificationsButton.getY() + 3);
    place ({ optionsButton, moreOff, moreOn, 804, 13, "Options", [this] { showOptionsMenu(); } });

    // Bypass is the only member of windowButtons, the list the randomizer walks. Locking it,
    // disabling its lock menu and hiding the lock icon means the user cannot unlock it, so the
    // randomizer never flips it.
    windowButtons.add (&bypassButton);
    addAndMakeVisible (bypassButton);
    bypassButton.setup (processor.getParameterAt (bypassParameter), bypassOff, bypassOn, 834, 13);
    // Remove then add, so a rebuild leaves exactly one registration.
    bypassButton.removeListener (this);
    bypassButton.addListeners (this, nullptr);
    bypassButton.lockMenuEnabled = false;
    bypassButton.getLockIcon().setVisible (false);
    bypassButton.locked = true;
    bypassButton.setSizeMode (2);
    bypassButton.setTitle ("Bypass");

    // The links menu: the maker's site, then the five social pages.
    struct Link { const char* text; const char* svg; int svgSize; };
    // Same order as linkAddresses: item i opens address i.
    const Link links[] = {
        { "www.morrowtone.com", BinaryData::morrowtonelogo_svg, BinaryData::morrowtonelogo_svgSize },
        { "Join our Discord server", BinaryData::discord_svg, BinaryData::discord_svgSize },
        { "Follow us on Instagram", BinaryData::instagram_svg, BinaryData::instagram_svgSize },
        { "Follow us on Twitter", BinaryData::twitter_svg, BinaryData::twitter_svgSize },
        { "Follow us on Facebook", BinaryData::facebook_svg, BinaryData::facebook_svgSize },
        { "Watch us on Youtube", BinaryData::youtube_svg, BinaryData::youtube_svgSize },
    };

    // Without this, each rebuild would append a second set of items.
    linksMenu.clear();
    for (int i = 0; i < (int) std::size (links); ++i)
    {
        juce::PopupMenu::Item item (links[i].text);
        // IDs start at 1 because JUCE popup menus do not accept an item ID of 0.
        item.itemID = i + 1;
        item.image = drawable (links[i].svg, links[i].svgSize, menuIconInk);
        // Only the index is captured; the address is looked up when the item is chosen.
        item.action = [i] { editorplatform::browser().open (juce::URL (linkAddresses()[i])); };
        linksMenu.addItem (std::move (item));
        // A separator follows only the first entry.
        if (i == 0)
            linksMenu.addSeparator();
    }
}

void GrainfoldPluginWindow::showLinksMenu()
{
    // Opens asynchronously under the links button, with 24-pixel rows.
    linksMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&linksButton).withStandardItemHeight (24));
}
