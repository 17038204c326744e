#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vorn::ui
{

/** The card the ABOUT button shows over the canvas: the credits of the factory content and the
    attributions, the update check's status with CHECK NOW and DOWNLOAD, WHAT'S NEW, USER MANUAL,
    and the toggles for automatic update checks and hover tips. The one place where the player
    drives the update check by hand. Built once by the editor and kept, hidden or shown, for the
    editor's life; it follows the update check's broadcaster from construction to destruction.
    Message thread only. */
class AboutPanel : public juce::Component,
                   public juce::ChangeListener
{
public:
    AboutPanel();
    ~AboutPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Brings DOWNLOAD (visibility and text) and CHECK NOW (enabled only where the network may be
        used) in line with the update check, and repaints the status line. */
    void refreshUpdate();

    /** The status line's text, first match wins: a check running, an update available, the last
        check's error, never checked, else "Up to date (checked Mar 03, 09:05)". Read under the
        update check's lock. */
    static juce::String statusLine();
    /** The status line's rectangle: 136 px narrower while DOWNLOAD shows beside it. */
    juce::Rectangle<int> statusArea() const;
    /** "DOWNLOAD 1.2.3", or plain "DOWNLOAD" for a version longer than 6 characters. */
    static juce::String downloadText (const juce::String& latest);

    /** Markdown as plain text for the credits box: headings in capitals, no emphasis or code
        marks, each paragraph and list item on one line (the box wraps it to its width). */
    static juce::String readableText (const juce::String& markdown);
    /** "VORN" and the running version, the credits' first line. */
    static juce::String versionLine();

    std::function<void()> onClose;
    std::function<void (bool)> onShowTips;
    juce::TextEditor credits;
    juce::ToggleButton tipsToggle { "SHOW TIPS (hover help)" };
    juce::TextButton closeButton { "CLOSE" };
    juce::ToggleButton autoCheckToggle { "CHECK FOR UPDATES AUTOMATICALLY" };
    juce::TextButton checkNowButton { "CHECK NOW" };
    juce::TextButton downloadButton { "DOWNLOAD" };
    std::function<void()> onWhatsNew;
    juce::TextButton whatsNewButton { "WHAT'S NEW" };
    juce::TextButton manualButton { "USER MANUAL" };

private:
    /** The credits block shown above the attributions document (ends with a blank line). */
    static juce::String creditsBlock();
    /** "VORN User Manual.pdf" in the factory content root (the folder holding the factory
        captures folder); invalid when there is no factory content at all. */
    static juce::File localManual();
    /** The running version's manual on the product's web site. */
    static juce::String webManualAddress();
    /** The product's web site host: VORN_SITE_HOST when set, else "vorn.app". */
    static juce::String siteHost();
    /** Opens the local manual in the document viewer, else the web manual in the browser. */
    static void openManual();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
};

} // namespace vorn::ui
