#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::ui
{

/** The update notice on the top bar: a small amber pill reading "UPDATE " and the new version.
    A click opens the download page; a right click (or ctrl-click), or a press held longer than
    600 ms, opens its menu instead (download, skip this version, remind me later). Created hidden
    at (1052, 70, 88, 28); the window's refresh sizes and shows it. Message thread. */
class UpdatePill : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    UpdatePill();
    ~UpdatePill() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** Opens the notice's menu, attached to the pill. */
    void showMenu();

    /** The pill's text: "UPDATE " + latest, or "UPDATE". */
    juce::String pillText() const;
    /** The width the pill takes for a version: 88 to 122 px. */
    static int widthFor (const juce::String& latest);
    /** The font of the pill's text. */
    static juce::Font textFont();

    bool dismissed = false;   // "Remind me later": hidden for the life of this window
    bool available = false;
    juce::String latest, url, notes;
    bool hover = false;
    bool menuShown = false;   // the current press already opened the menu

    /** What a menu item does: 1 download, 2 skip this version, 3 remind me later; 0 nothing. */
    void choose (int itemId);

    /** Called after the pill hid itself for "Remind me later" (the window updates the ABOUT dot). */
    std::function<void()> onDismissed;

private:

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdatePill)
};

} // namespace vorn::ui
