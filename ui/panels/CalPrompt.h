#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vorn::ui
{

/** The card that invites the player, once, to match the input to the interface when a capture
    that names its input level is loaded at the default level: SET UP or NOT NOW. 380 x 92; the
    editor shows, hides and places it. Message thread only. */
class CalPrompt : public juce::Component
{
public:
    CalPrompt();

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void()> onSetUp;    // set by the editor; called by SET UP
    std::function<void()> onNotNow;   // set by the editor; called by NOT NOW
    juce::TextButton setUpButton { "SET UP" };
    juce::TextButton notNowButton { "NOT NOW" };
    float captureDbu = 0.0f;          // the capture's input level (dBu), shown in the text
    bool inputMuted = false;          // the feedback guard mutes the input; set by the editor
    bool noAudio = false;             // no audio runs (the window's NO AUDIO); set by the editor

    /** The text under the title: the capture's level and the invitation, or where to pick a
        device first while no audio runs, else where to unmute the input while it is muted. */
    juce::String bodyText() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CalPrompt)
};

} // namespace vorn::ui
