#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vorn::ui
{

/** The popover for sharing the rig on show and importing what another player shared: three
    rows (save a preset file, copy a link, copy a code), the player's own name as the creator of
    what they share, and a paste field with IMPORT.

    The panel only draws, lays out and routes clicks and keys; the window fills its texts and
    installs the actions when it opens it. It covers the whole canvas while open, so the rest of
    the window gets no clicks, and it is modal, so no key reaches the window behind it either;
    Escape or a click outside the card and the anchor closes it. Message thread only. */
class SharePanel : public juce::Component
{
public:
    SharePanel();
    ~SharePanel() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    /** Showing makes the panel modal, hiding ends that. */
    void visibilityChanged() override;

    /** The action row (0 save file, 1 copy link, 2 copy code) under a panel point, else -1. */
    int rowAt (juce::Point<float> p) const;

    // Colours of the card that no other part of the interface uses.
    static constexpr juce::uint32 kCardBg = 0xff1e1f23, kRowBg = 0xff26272c, kRowHi = 0xff2e3036,
                                  kEdge = 0xff3a3b42;

    std::function<void()> onSaveFile;
    std::function<void()> onCopyLink;
    std::function<void()> onCopyCode;
    std::function<void (const juce::String&)> onImport;
    std::function<void (const juce::String&)> onCreatorChanged;
    juce::TextEditor creatorField;
    juce::TextEditor pasteField;
    juce::TextButton importButton { "IMPORT" };
    juce::String notice;                              // status line in amber; empty draws nothing
    juce::Rectangle<float> card { 0.0f, 0.0f, 360.0f, 518.0f };
    juce::Rectangle<int> anchor;                      // the SHARE pill the card points at (panel units)
    juce::String presetName;
    juce::String linkText;
    juce::String codeText;
    int hoverRow = -1;

private:
    int pasteLength = 0;   // the paste field's length before its latest change

    void paintRow (juce::Graphics& g, int row, juce::Rectangle<float> area) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharePanel)
};

} // namespace vorn::ui
