// The rows of the notification window: one per notice, 64 px high, a title in bold over its text,
// an icon chosen by the notice's kind, and a link that a click opens.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vellum
{
class NotificationList : public juce::Component
{
public:
    /** Opens a row's link; the default asks the system browser. */
    using LinkOpener = std::function<void (const juce::URL&)>;

    class NotificationEntry : public juce::Component
    {
    public:
        explicit NotificationEntry (LinkOpener opener);

        void setContent (const juce::String& title, const juce::String& text,
                         const juce::String& link, const juce::String& kind);

        bool hasLink() const { return link.isNotEmpty() && link != "#"; }

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        juce::AttributedString content;
        std::unique_ptr<juce::Drawable> icon;
        juce::String link;
        bool isLast = true;
        bool hovered = false;

    private:
        LinkOpener openLink;
    };

    static constexpr int rowHeight = 64;

    NotificationList();

    void addEntry (const juce::String& title, const juce::String& text,
                   const juce::String& link, const juce::String& kind);
    void clearEntries();
    int getNumEntries() const { return entries.size(); }
    NotificationEntry* getEntry (int index) const { return entries[index]; }

    void setLinkOpener (LinkOpener opener) { openLink = std::move (opener); }

private:
    juce::OwnedArray<NotificationEntry> entries;
    LinkOpener openLink;
};
} // namespace vellum
