#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vorn::ui
{

/** The window's modal name and confirmation overlay over the whole canvas.

    The window owns one and hands it to pages and the rig bar. This first form holds the request
    (title, prompt, initial text, OK label, callback) and stays hidden; its face, keys and buttons
    come with the rig bar. Message thread only. */
class NameDialog : public juce::Component
{
public:
    NameDialog();
    ~NameDialog() override;

    /** Takes a request; `onOk` gets the trimmed text when the user commits. */
    void open (const juce::String& title, const juce::String& prompt, const juce::String& initial, bool showTextField,
               const juce::String& okLabel, bool destructive, std::function<void (const juce::String&)> onOk);

    juce::String title, prompt, text, okLabel;
    bool showField = true, isDestructive = false;
    std::function<void (const juce::String&)> onCommit;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NameDialog)
};

} // namespace vorn::ui
