// Capture pedals: stepping, the folder menu, LITE / FULL, removing, adding, loading and dropping.
#include "ui/pages/prefx/PreFxPage.h"

#include "ui/library/Library.h"
#include "ui/pages/prefx/BoardGeometry.h"

namespace vorn::ui
{

using namespace prefxpage;

//==============================================================================
// Capture pedals: stepping, picking, LITE / FULL, removing, adding and dropping.

int PreFxPage::firstFreeSlot() const
{
    // The lowest free number wins, and -1 tells the callers that all four slots are loaded.
    for (int n = 0; n < 4; ++n)
        if (! slotLoaded (n))
            return n;
    return -1;
}

void PreFxPage::captureZoneAction (int n, int zone)
{
    // The last branch serves both remaining zones: 4 asks for LITE, and 3 arrives as false,
    // meaning FULL.
    if (zone == 0 || zone == 1)
        stepCapture (n, zone == 0 ? -1 : 1);
    else if (zone == 2)
        pedalCaptureMenu (n);
    else
        setCaptureLite (n, zone == 4);
}

void PreFxPage::loadAndReport (int n, const juce::File& file)
{
    // An empty message means success. Unlike loadIntoSlot(), this path leaves the pedal's switch
    // and the board order alone, so stepping through a folder does not turn a pedal on or move it.
    const auto message = processor.loadPedalCapture (n, file);
    services.toast (message.isNotEmpty() ? message : file.getFileNameWithoutExtension());
    refresh();
    repaint();
}

void PreFxPage::stepCapture (int n, int step)
{
    // Asks the processor directly instead of siblingsOf(), so the step does not work from a list
    // up to a second old.
    const auto siblings = processor.pedalCaptureSiblings (n);
    const int count = siblings.size();
    if (count < 2)
    {
        services.toast ("No other captures in this folder");
        return;
    }
    const juce::File current (processor.pedalCaptureFiles[(size_t) n]);
    // Stays 0 if the current file is not in the list; NEXT then loads the second entry and
    // PREVIOUS the last.
    int F = 0;
    for (int i = 0; i < count; ++i)
        if (siblings[i] == current)
            F = i;
    // Adding count keeps the left side of % from going negative. With five files, PREVIOUS from 0
    // gives (0 - 1 + 5) % 5 = 4, and NEXT from 4 wraps to 0.
    loadAndReport (n, siblings[(F + step + count) % count]);
}

juce::PopupMenu PreFxPage::pedalCaptureMenuOf (const juce::Array<juce::File>& siblings, const juce::File& current)
{
    juce::PopupMenu menu;
    // Item IDs start at 1 because a result of 0 means the menu was dismissed. The cap of 400 also
    // keeps them clear of the 100000 used for the file chooser below.
    for (int i = 0; i < juce::jmin (siblings.size(), 400); ++i)
        menu.addItem (i + 1, siblings[i].getFileNameWithoutExtension().toUpperCase(), true, siblings[i] == current);
    if (! siblings.isEmpty())
        menu.addSeparator();
    menu.addItem (100000, "LOAD FROM FILE...");
    return menu;
}

void PreFxPage::pedalCaptureMenu (int n)
{
    const auto siblings = processor.pedalCaptureSiblings (n);
    const auto menu = pedalCaptureMenuOf (siblings, processor.pedalCaptureFiles[(size_t) n]);
    juce::Component::SafePointer<PreFxPage> self (this);
    // The answer arrives later, when the page may be gone, hence the SafePointer. The list is
    // captured by value so that the result indexes the files the menu showed, even if the folder
    // has changed since.
    auto onResult = [self, n, siblings] (int r) {
        if (self != nullptr)
            self->pedalCaptureMenuResult (n, siblings, r);
    };
    auto& target = *captureZones[(size_t) n][2];
    if (presentMenu != nullptr)
        presentMenu (menu, target, onResult);
    else
        juce::PopupMenu (menu).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target), onResult);
}

void PreFxPage::pedalCaptureMenuResult (int n, const juce::Array<juce::File>& siblings, int result)
{
    // A result of 0 matches neither branch, so dismissing the menu changes nothing.
    if (result == 100000)
    {
        juce::Component::SafePointer<PreFxPage> self (this);
        services.chooseFile ("Load a NAM pedal capture (.nam)", "*.nam", [self, n] (const juce::File& f) {
            if (self != nullptr && f != juce::File())
                self->loadAndReport (n, f);
        });
    }
    else if (result >= 1 && result <= siblings.size())
    {
        loadAndReport (n, siblings[result - 1]);
    }
}

void PreFxPage::setCaptureLite (int n, bool lite)
{
    // Chain B plays the main processor's LITE choices, so they are written there.
    auto& source = orderSource();
    // The property lists the LITE slots as digits and is rebuilt whole: with 0 and 2 on LITE,
    // switching 3 to LITE gives "023", and then 2 to FULL gives "03". With no slot left the
    // property is removed.
    juce::String digits;
    for (int k = 0; k < 4; ++k)
        if (k == n ? lite : source.pedalCaptureLite (k))
            digits << k;
    if (digits.isNotEmpty())
        source.apvts.state.setProperty ("pcapLite", digits, nullptr);
    else
        source.apvts.state.removeProperty ("pcapLite", nullptr);
    source.syncNonRealtimeState();
    repaint();
}

void PreFxPage::removeCapture (int n)
{
    // Slot and file belong to this page's own processor, not to orderSource(). Both are reset,
    // since slotLoaded() reads the one and the sibling list and menu tick the other.
    processor.frontSlots[(size_t) (VornProcessor::firstPedalSlot + n)].clear();
    processor.pedalCaptureFiles[(size_t) n] = juce::File();
    processor.sendChangeMessage();
}

void PreFxPage::addToFirstFreeSlot()
{
    const int n = firstFreeSlot();
    if (n < 0)
    {
        services.toast ("All 4 capture pedal slots are full");
        return;
    }
    addCapture (n);
}

void PreFxPage::addCapture (int n)
{
    juce::Component::SafePointer<PreFxPage> self (this);
    // The first callback receives a file picked in the library, the second opens a file chooser
    // instead. Both end in addIntoSlot() with the slot number fixed when the menu opened, and each
    // checks that the page still exists.
    Library::showMenu (
        *addCaptureArea, Library::captures,
        [self, n] (const juce::File& f) {
            if (self != nullptr)
                self->addIntoSlot (n, f);
        },
        [self, n] {
            if (self == nullptr)
                return;
            self->services.chooseFile ("Add a NAM pedal capture (.nam)", "*.nam", [self, n] (const juce::File& f) {
                if (self != nullptr && f != juce::File())
                    self->addIntoSlot (n, f);
            });
        },
        "Pedal", juce::File());
}

bool PreFxPage::loadIntoSlot (int n, const juce::File& file)
{
    const auto message = processor.loadPedalCapture (n, file);
    if (message.isNotEmpty())
    {
        // A failed load leaves the switch and the board order as they were.
        services.toast (message);
        return false;
    }
    // Reached only after a successful load. The host value is normalised, so 1.0 is fully on.
    if (auto* on = processor.apvts.getParameter (pid::pcap (n, "On")))
        on->setValueNotifyingHost (1.0f);
    // Read after loading, so it describes the new capture. Any kind containing "AMP" qualifies,
    // but "FULL RIG" must match exactly.
    const auto kind = processor.frontSlots[(size_t) (VornProcessor::firstPedalSlot + n)].getInfo().displayKind();
    if (kind.contains ("AMP") || kind == "FULL RIG")
        orderSource().placeAmpCaptureFirst (n);
    return true;
}

void PreFxPage::addIntoSlot (int n, const juce::File& file)
{
    // No toast is needed on failure, because loadIntoSlot() has already shown the message.
    if (loadIntoSlot (n, file))
        services.toast ("Pedal capture added: " + file.getFileNameWithoutExtension());
}

bool PreFxPage::handleFileDrop (const juce::File& file, juce::Point<int> point)
{
    if (! file.hasFileExtension ("nam"))
        return false;
    // Starts from the free slot and lets a tile under the pointer override it. With 0 and 1
    // loaded, a drop on tile 0 replaces that capture and a drop on the bare slate fills 2. The
    // full-board test must follow the loop, or a full board could not take a replacement.
    int e = firstFreeSlot();
    for (int n = 0; n < 4; ++n)
        if (tile (n).contains (point.toFloat()))
            e = n;
    if (e < 0)
    {
        services.toast ("All 4 capture pedal slots are full");
        return true;
    }
    if (loadIntoSlot (e, file))
        services.toast ("Pedal capture added: " + processor.frontSlots[(size_t) (VornProcessor::firstPedalSlot + e)].getInfo().name);
    // Also true after a failed load: the file was dealt with here and the user has been told.
    return true;
}

} // namespace vorn::ui
