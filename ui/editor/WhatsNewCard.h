#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::ui
{

/** The What's new card: a card over the whole window listing what changed in a version, with a
    GOT IT button. It covers the canvas (0, 0, 1280, 840) and dims it, so no press reaches the
    window beneath; GOT IT, Escape or a press outside the card closes it. It follows the update
    check from construction to destruction: lines fetched later replace the built-in ones it
    opened with. Message thread. */
class WhatsNewCard : public juce::Component,
                     public juce::ChangeListener
{
public:
    WhatsNewCard();
    ~WhatsNewCard() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Loads the version's lines (fetched, else built in) and shows the card in front with
        keyboard focus. */
    void open (const juce::String& version);

    /** The card's rectangle inside the component, for its line count: 460 wide, 26 px a line
        (at least one) + 112 high, centred 40 px above the middle. */
    juce::Rectangle<int> cardBounds() const;

    juce::String version;
    juce::StringArray lines;
    juce::TextButton gotIt { "GOT IT" };

private:
    static juce::StringArray linesFor (const juce::String& v);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WhatsNewCard)
};

} // namespace vorn::ui
