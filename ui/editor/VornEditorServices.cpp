// The editor's services for the pages and the rig bar: the toast, the file choosers, the dialogs and loading factory rigs.
#include "VornEditor.h"

#include "engine/CaptureCatalog.h"
#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigPresets.h"
#include "ui/UiClock.h"

namespace vorn
{

//==============================================================================
void VornEditor::toast (const juce::String& text)
{
    toastText = text;
    // The deadline is absolute and depends on the new text, so a second toast replaces the first
    // and gets its own full duration.
    toastUntilMs = ui::UiClock::nowMs() + ui::HeaderPainter::toastDurationMs (text);
    placeOverCards();
    if (root != nullptr)
        root->repaint();
}

void VornEditor::chooseFile (const juce::String& title, const juce::String& filters,
                             std::function<void (const juce::File&)> onChosen)
{
    // On first use, or when the remembered folder has since been deleted, the chooser starts in
    // the user's home folder.
    if (! lastChooserFolder.isDirectory())
        lastChooserFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // launchAsync returns at once, so the chooser must live on in a member: a local one would be
    // destroyed, and its dialog with it, before the user picks. Each new chooser replaces the one
    // before, whichever method opened it.
    chooser = std::make_unique<juce::FileChooser> (title, lastChooserFolder, filters, true, false, nullptr);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this, onChosen] (const juce::FileChooser& fc)
                          {
                              const auto file = fc.getResult();
                              // Cancelling yields an empty File, which fails this test too, so the
                              // remembered folder stays and onChosen is not called.
                              if (! file.existsAsFile())
                                  return;
                              lastChooserFolder = file.getParentDirectory();
                              if (onChosen)
                                  onChosen (file);
                          });
}

void VornEditor::chooseFileAt (const juce::String& title, const juce::File& start, const juce::String& filters,
                               bool forSaving, std::function<void (const juce::File&)> onChosen)
{
    // Starts where the caller says and, unlike chooseFile, neither reads nor updates
    // lastChooserFolder.
    const int flags = juce::FileBrowserComponent::canSelectFiles
                    | (forSaving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                                 : juce::FileBrowserComponent::openMode);
    chooser = std::make_unique<juce::FileChooser> (title, start, filters, true, false, nullptr);
    chooser->launchAsync (flags,
                          [onChosen, forSaving] (const juce::FileChooser& fc)
                          {
                              const auto file = fc.getResult();
                              // A file to save need not exist yet, so a non-empty path is enough
                              // and an empty one means cancelled. A file to open must be on disk.
                              const bool usable = forSaving ? file.getFullPathName().isNotEmpty() : file.existsAsFile();
                              if (usable && onChosen)
                                  onChosen (file);
                          });
}

void VornEditor::chooseOpen (const juce::String& title, const juce::String& filters,
                             std::function<void (const juce::File&)> onChosen)
{
    chooseFile (title, filters, std::move (onChosen));
}

void VornEditor::chooseSave (const juce::String& title, const juce::File& suggested,
                             std::function<void (const juce::File&)> onChosen)
{
    // Creates the target folder first, so that the chooser has a real place to start in. The
    // result is not checked.
    suggested.getParentDirectory().createDirectory();
    // The chooser lists the kind of file suggested (a shared rig's ".vornpreset", a rig's ".vornrig").
    const auto extension = suggested.getFileExtension();
    // A suggested "Lead.vornrig" gives the filter "*.vornrig"; a name without an extension gives
    // "*", which lists everything.
    chooser = std::make_unique<juce::FileChooser> (title, suggested, extension.isNotEmpty() ? "*" + extension : "*",
                                                   true, false, nullptr);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [onChosen] (const juce::FileChooser& fc)
                          {
                              const auto file = fc.getResult();
                              if (file.getFullPathName().isNotEmpty() && onChosen)
                                  onChosen (file);
                          });
}

void VornEditor::askName (const juce::String& title, const juce::String& prompt, const juce::String& initial,
                          const juce::String& okLabel, std::function<void (const juce::String&)> onOk)
{
    nameDialog->open (title, prompt, initial, true, okLabel, false, std::move (onOk));
}

void VornEditor::confirm (const juce::String& title, const juce::String& prompt, const juce::String& okLabel,
                          std::function<void()> onOk)
{
    // Shares the one dialog with askName. The wrapper drops the text the dialog passes, since a
    // confirmation has no name to return, and tolerates an empty onOk.
    nameDialog->open (title, prompt, {}, false, okLabel, true, [onOk] (const juce::String&)
    {
        if (onOk)
            onOk();
    });
}

ui::NameDialog& VornEditor::dialog()
{
    return *nameDialog;
}

void VornEditor::loadFactoryRig (int index)
{
    // The load comes first and reports by text: an empty string means success, anything else is
    // shown in place of the rig's name.
    const auto problems = vornProcessor.loadFactoryRigFull (index);
    if (problems.isNotEmpty())
    {
        toast (problems);
        return;
    }
    const auto& rigs = rigPresets();
    // Guards only the table lookup for the toast. By now the processor has already been given the
    // index.
    if (index < 0 || index >= (int) rigs.size())
        return;
    const auto& rig = rigs[(size_t) index];
    // A null description becomes an empty string first, as a juce::String should not be built from
    // a null pointer here.
    toast ("RIG: " + juce::String (rig.name) + "  ·  "
           + publicText (rig.description != nullptr ? juce::String (rig.description) : juce::String()));
}

bool VornEditor::loadAmpBaseRig (int ampModel)
{
    return loadFactoryRigWithIdentity (baseRigForAmp (ampModel));
}

bool VornEditor::loadFactoryRigByName (const juce::String& name)
{
    return loadFactoryRigWithIdentity (rigIndexByName (name));
}

bool VornEditor::loadFactoryRigWithIdentity (int index)
{
    // A negative index from either lookup means no rig to load, and false tells the caller that
    // nothing was changed.
    if (index < 0)
        return false;
    // Through the rig bar, which also makes it the rig on show.
    if (rigBar != nullptr)
        rigBar->loadFactory (index);
    else
        loadFactoryRig (index);
    // True says that the load was handed on, not that it succeeded: loadFactoryRig returns nothing
    // and shows problems as a toast.
    return true;
}

bool VornEditor::openPresetMenu()
{
    if (presetMenu == nullptr || rigBar == nullptr)
        return false;
    // Works as a toggle: a second call closes the menu. Both ways return true; false means that
    // the menu or the rig bar does not exist.
    if (presetMenu->isVisible())
        presetMenu->close();
    else
        presetMenu->open (canvasH);
    return true;
}

} // namespace vorn
