#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vorn::ui
{

/** What a page asks of the window it lives in: file choosers, toasts, the name and confirm
    dialogs, and loading factory rigs. The editor window implements it and outlives every page
    that holds a reference. Message thread only. */
class EditorServices
{
public:
    virtual ~EditorServices() = default;

    /** Opens a file chooser; `onChosen` gets the file the user picked (not called on cancel). */
    virtual void chooseFile (const juce::String& title, const juce::String& filters,
                             std::function<void (const juce::File&)> onChosen) = 0;
    /** Opens a file chooser at `start`: the folder to open from, or when `forSaving` the file
        proposed for saving (the chooser then warns before overwriting). `onChosen` gets the
        file picked: an existing file when opening, any named file when saving; it is not
        called on cancel. Without a window of its own an opening chooser falls back to
        chooseFile and a saving one does nothing. */
    virtual void chooseFileAt (const juce::String& title, const juce::File& start, const juce::String& filters,
                               bool forSaving, std::function<void (const juce::File&)> onChosen)
    {
        juce::ignoreUnused (start);
        if (! forSaving)
            chooseFile (title, filters, std::move (onChosen));
    }
    /** Shows a one-line message over the canvas, replacing any shown one. */
    virtual void toast (const juce::String& text) = 0;
    /** Asks for a name; `onOk` gets the trimmed text when the user commits. */
    virtual void askName (const juce::String& title, const juce::String& prompt, const juce::String& initial,
                          const juce::String& okLabel, std::function<void (const juce::String&)> onOk) = 0;
    /** Asks for confirmation; `onOk` runs only when the user agrees. */
    virtual void confirm (const juce::String& title, const juce::String& prompt, const juce::String& okLabel,
                          std::function<void()> onOk) = 0;

    /** True while no audio runs (the window's NO AUDIO): what records or listens says so. */
    virtual bool audioMissing() const { return false; }

    /** Loads the preferred factory rig of an amp model; false when none was loaded. */
    virtual bool loadAmpBaseRig (int ampModel)
    {
        juce::ignoreUnused (ampModel);
        return false;
    }
    /** Loads the factory rig of that name; false when none was loaded. */
    virtual bool loadFactoryRigByName (const juce::String& name)
    {
        juce::ignoreUnused (name);
        return false;
    }
};

// The rig bar's own interface to the window comes with the rig bar.

} // namespace vorn::ui
