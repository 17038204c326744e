#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace vorn
{
class VornProcessor;
}

namespace vorn::ui
{

/** The INPUT SETUP overlay: dims the whole editor and shows one card on which the player matches
    the rig's input level to the audio interface, either by picking the interface from a searchable
    list (its full-scale level gives the trim) or by playing hard for five seconds while the audio
    thread collects block peaks (the level test). USE DEFAULT goes back to no trim. The choice is
    stored through VornProcessor::setInputSetup; a live meter with the sweet spot and a status box
    show the outcome. In the standalone application the open device's name preselects a DETECTED
    row. The editor builds one panel and keeps it, hidden or shown, for its whole life; its 33 ms
    timer runs all that time. Message thread only: the audio thread is reached through the
    processor's level-test and meter atomics. */
class InterfaceSetupPanel : public juce::Component,
                            public juce::Timer,
                            public juce::ListBoxModel
{
public:
    /** The round PLAY button of the level test: a release inside it arms a test, or cancels the
        one running; its ring shows the collection's progress, or a good result in force. */
    class PlayButton : public juce::Component,
                       public juce::SettableTooltipClient
    {
    public:
        explicit PlayButton (InterfaceSetupPanel& owner);
        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

        /** 0..1: the share of blocks collected while a test runs; 1 while a good test result is
            in force; else 0 (no ring). */
        float progress() const;
        /** The face's two lines: "LISTENING" / "n SEC LEFT", "PLAY AGAIN" / "5 SEC · DONE", or
            "PLAY" / "FOR 5 SECONDS". */
        juce::String topText() const;
        juce::String bottomText() const;

        InterfaceSetupPanel* panel;
    };

    explicit InterfaceSetupPanel (VornProcessor& processor);
    ~InterfaceSetupPanel() override;

    void mouseDown (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    /** Its timer runs while it shows or a level test listens. */
    void visibilityChanged() override;
    void timerCallback() override;
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    /** Re-reads the stored setup and the open device's name; detects the interface, re-filters,
        scrolls the current or detected row into view and sets the status of a setup in force.
        The editor calls it each time it opens the panel. */
    void refresh();
    /** Lists the entries every search word starts a word of (name or aliases); "Other / not
        listed" always stays. */
    void filter();
    /** Picks table entry `index` (ignored outside the table); the "not listed" entry only points
        at the level test. */
    void applyInterface (int index);
    /** Evaluates the block peaks of a finished level test and stores mode 2 when it found a
        usable level. */
    void finishTest();

    /** Why a level test ends without listening. */
    enum class Stop
    {
        inputMuted,   ///< the standalone application's feedback guard mutes the input
        noAudio       ///< no audio block arrived for a second: no device runs
    };
    /** Ends a test (or refuses to start one) with a status that says why and where to fix it;
        nothing is evaluated or stored. The status follows its cause: while it shows, each tick
        looks again, says the other cause when that one keeps the guitar away now, and puts back
        the status from before the refusal once nothing does. */
    void stopTest (Stop why);
    /** What keeps the guitar from the rig now: no running audio first (unmuting would not
        help), then the feedback guard; none when the test can listen. */
    std::optional<Stop> blocker() const;

    std::function<void()> onClose;
    /** Where refresh() reads the device name from: the device the standalone application has
        open by default; tests and the gallery put a name of their choice here. */
    std::function<juce::String()> deviceNameSource;
    /** True while no audio runs, as the window's NO AUDIO watch says (the editor sets it); unset,
        only a test's own wait for blocks notices a silent device. */
    std::function<bool()> noAudioSource;

    VornProcessor& processor;
    juce::TextEditor search;
    juce::ListBox list;
    juce::StringArray names;
    PlayButton playButton { *this };
    juce::TextButton useDefaultButton { "USE DEFAULT" };
    juce::TextButton doneButton { "DONE" };
    juce::TextButton closeButton;
    int suggestedIndex = -1;
    juce::String deviceName;
    bool testRunning = false;
    std::int64_t testBlocks = 0;        // the processor's block count last seen during a test
    double testBlocksMs = 0.0;          // UiClock time it last moved (or the test began)
    bool statusSet = false;
    int statusKind = 0;                 // 0 good (green), 1 attention (amber), 2 neutral (grey)
    juce::String status;
    juce::String result;
    float inputDb = -100.0f;            // the input after the trim, dBFS
    float holdDb = -100.0f;
    int holdTicks = 0;
    std::optional<Stop> stopShown;      // the refusal the status box says now, if it says one

private:
    /** The status box and the PLAY button's tooltip as they were before a refusal. */
    struct Said
    {
        bool set = false;
        int kind = 0;
        juce::String status, result, tooltip;
    };
    Said beforeStop;
    void followStop();

    void useDefault();
    void done();
    /** The stored interface name (state property "ifName"). */
    juce::String storedName() const;
    /** Option 1 speaks of the dry DI signal while the modeler is chosen or detected. */
    bool modelerApplies() const;
    void setStatus (int kind, const juce::String& text, const juce::String& tag);
    void paintCard (juce::Graphics& g) const;
    void paintOptionBox (juce::Graphics& g, int n, float x0, const juce::String& kicker,
                         const juce::String& title, const juce::String& description) const;
    void paintMeter (juce::Graphics& g) const;
    void paintStatus (juce::Graphics& g) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InterfaceSetupPanel)
};

} // namespace vorn::ui
