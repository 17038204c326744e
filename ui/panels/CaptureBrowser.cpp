/*
 * Lets the player hear capture files in the amp slot before deciding on one. A click, an arrow key
 * or a step button picks a row, a low-priority loader thread prepares the file, and commitResult
 * installs it on the message thread. The snapshot, which lives in the processor, decides what is
 * possible: the first audition fills it, KEEP clears it, and a restore uses it up. Requests are
 * numbered so that an audition overtaken by a newer request is dropped when its result arrives.
 * The destructor stops the loader first and then undoes an audition that was heard but not kept.
 */
#include "CaptureBrowser.h"

#include "store/ContentFolders.h"
#include "store/RigStore.h"
#include "ui/Colours.h"
#include "ui/VornLookAndFeel.h"
#include "ui/library/Library.h"

namespace vorn::ui
{

namespace
{
const juce::String kAmberHex = "ffffae42";
const juce::String kEllipsis = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
constexpr int kLoaderWaitMs = 250;

NamSlot& ampSlot (VornProcessor& p) { return p.frontSlots[(size_t) VornProcessor::captureAmpSlot]; }

bool sameFile (const juce::File& a, const juce::String& b)
{
    // An empty path matches nothing, so a slot without a capture marks no row. Case is ignored.
    return b.isNotEmpty() && a.getFullPathName().equalsIgnoreCase (b);
}

/** "~/..." or "/...": a full path the player chose; anything else is a stale or foreign setting. */
juce::File folderFromSetting (const juce::var& value)
{
    const auto text = value.toString();
    // juce::File expects an absolute path, so other text is turned away before one is built.
    if (! (text.startsWith ("~") || text.startsWith ("/")))
        return {};
    const juce::File dir (text);
    // A remembered folder that no longer exists also gives an empty File, which lets the
    // constructor go on to its next choice.
    return dir.isDirectory() ? dir : juce::File();
}

void drawScrew (juce::Graphics& g, float x, float y)
{
    // x and y are the top left of the 8-pixel head. At (8, 8) the centre is (12, 12) and the slot
    // runs from (9.5, 10.3) to (14.5, 13.7).
    const juce::Rectangle<float> head (x, y, 8.0f, 8.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff9a9ca0), head.getTopLeft(), juce::Colour (0xff3a3b3d),
                                             head.getBottomRight(), false));
    g.fillEllipse (head);
    g.setColour (juce::Colour (0xff1a1a1a));
    const auto c = head.getCentre();
    g.drawLine (c.x - 2.5f, c.y - 1.7f, c.x + 2.5f, c.y + 1.7f, 1.0f);
}
} // namespace

//==============================================================================
CaptureBrowser::List::List (CaptureBrowser& owner) : juce::ListBox ("captures", &owner), browser (&owner)
{
    setRowHeight (22);
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff0b0c0d));
    setColour (juce::ListBox::outlineColourId, juce::Colour (0xff34363a));
    setOutlineThickness (1);
    setWantsKeyboardFocus (true);
}

bool CaptureBrowser::List::keyPressed (const juce::KeyPress& key)
{
    // The browser must come first: the ListBox would use up and down merely to move the selection,
    // without an audition. Keys the browser declines, such as those with Ctrl held, still get the
    // ListBox's own handling.
    return browser->auditionKey (key) || juce::ListBox::keyPressed (key);
}

//==============================================================================
CaptureBrowser::Loader::Loader (CaptureBrowser& owner, VornProcessor& p, std::shared_ptr<std::atomic<bool>> aliveFlag,
                                std::shared_ptr<std::atomic<bool>> busyFlag)
    : juce::Thread ("VORN capture audition"), processor (&p), alive (std::move (aliveFlag)), busy (std::move (busyFlag)),
      browser (&owner)
{
}

// Settles who deletes the loader. Because `ended` and `abandoned` change under the same lock,
// either this call comes first and run() sees the flag, or run() has finished and the caller keeps
// ownership; it can't be both or neither.
bool CaptureBrowser::Loader::abandon()
{
    const juce::ScopedLock sl (lock);
    abandoned = ! ended;
    return abandoned;
}

void CaptureBrowser::Loader::run()
{
    while (! threadShouldExit())
    {
        // Returns on notify() or after the timeout. A wake-up proves nothing by itself, so
        // hasRequest decides, and an idle round just goes back to the exit check.
        wait (kLoaderWaitMs);

        juce::String takenPath;
        bool takenRestore = false;
        int takenNumber = 0;
        {
            // The lock covers only the copying, never the slow prepare, so the message thread can
            // post a new request meanwhile. If three arrive during one prepare, only the third is
            // left to take.
            const juce::ScopedLock sl (lock);
            if (! hasRequest)
                continue;
            takenPath = path;
            takenRestore = restoreRequest;
            takenNumber = requestNumber;
            hasRequest = false;
        }

        // Set here on the loader thread; commitResult clears it on the message thread once the
        // result arrives.
        busy->store (true);
        if (preparingForTests)
            preparingForTests (takenPath);

        // prepareLoad reads only the slot's rate and block; the live engines stay untouched.
        const juce::File file (takenPath);
        // The posted callback must be copyable, so the result travels in a shared_ptr and is moved
        // out once on arrival.
        auto prepared = std::make_shared<NamSlot::Prepared> (ampSlot (*processor).prepareLoad (file));

        if (threadShouldExit())
        {
            // No result will be posted on this path, so commitResult can't clear the flag.
            busy->store (false);
            break;
        }

        juce::MessageManager::callAsync ([flag = alive, owner = browser, takenNumber, file, takenRestore, prepared]
        {
            // The browser may have gone while this call waited in the queue.
            if (! flag->load())
                return;
            // The browser is also destroyed on the message thread, so it can't vanish between the
            // check above and this call.
            owner->commitResult (takenNumber, file, takenRestore, std::move (*prepared));
        });
    }

    // Held to the end of run(), so that setting `ended` and reading `abandoned` are one step as
    // seen from abandon().
    const juce::ScopedLock sl (lock);
    ended = true;
    // Left to finish on its own: the thread object goes once this run has returned.
    if (abandoned)
        juce::MessageManager::callAsync ([self = this] { delete self; });
}

//==============================================================================
CaptureBrowser::CaptureBrowser (VornProcessor& p, EditorServices& services)
    : processor (p), alive (std::make_shared<std::atomic<bool>> (true))
{
    juce::ignoreUnused (services);
    setWantsKeyboardFocus (true);

    list = std::make_unique<List> (*this);
    addAndMakeVisible (*list);

    keepButton.getProperties().set ("accent", kAmberHex);
    closeButton.setButtonText (juce::String (juce::CharPointer_UTF8 ("\xe2\x9c\x95")));

    folderButton.setTooltip ("Choose the folder with your .nam captures (sub-folders too). It is remembered on this "
                             "computer. Nothing is copied into VORN.");
    prevButton.setTooltip ("Previous capture (or the up / left arrow key)");
    nextButton.setTooltip ("Next capture (or the down / right arrow key)");
    keepButton.setTooltip ("KEEP: put the capture you are hearing in your rig (Enter does the same)");
    restoreButton.setTooltip ("RESTORE: go back to the capture your rig had before you started auditioning");
    closeButton.setTooltip ("Close. If you did not press KEEP, your rig goes back to how it was");

    folderButton.onClick = [this] { chooseFolder(); };
    prevButton.onClick = [this] { step (-1); };
    nextButton.onClick = [this] { step (1); };
    keepButton.onClick = [this] { keep(); };
    restoreButton.onClick = [this] { restore(); };
    closeButton.onClick = [this]
    {
        // When the rig had a capture, restore() only queues the work and the snapshot stays valid.
        // If onClose then destroys the browser, the destructor puts a heard audition back itself;
        // if the browser lives on, the loader's result does.
        if (snapshot.valid)
            restore();
        if (onClose)
            onClose();
    };
    for (auto* b : { &folderButton, &prevButton, &nextButton, &keepButton, &restoreButton, &closeButton })
        addAndMakeVisible (b);

    // The loader shares ownership of both flags, so it can still use them after the browser has
    // gone. It idles until the first request.
    loader = std::make_unique<Loader> (*this, processor, alive, busyFlag);
    loader->startThread (juce::Thread::Priority::low);

    // The folder the amp page steps through comes first: a player who chose one there means
    // the same captures here.
    if (const juce::File stepped (processor.captureFolder); processor.captureFolder.isNotEmpty() && stepped.isDirectory())
        folder = stepped;
    // An empty folder means no choice so far. The order is the processor's folder, the remembered
    // setting, then the playing capture's own folder; if all fail it stays empty and refresh()
    // asks for one.
    if (folder == juce::File())
        folder = folderFromSetting (RigStore::uiSetting ("userCaptureFolder"));
    if (folder == juce::File())
    {
        // Without a chosen folder the player most likely wants the neighbours of the capture
        // that plays, unless that is one of the factory captures.
        const auto playing = slotCapture();
        const auto factory = ContentFolders::factoryDir (Library::captures);
        // Without a known factory folder the exclusion is skipped and the playing capture's folder
        // is used.
        if (playing.existsAsFile() && ! (factory != juce::File() && playing.isAChildOf (factory)))
            folder = playing.getParentDirectory();
    }
    refresh();
}

CaptureBrowser::~CaptureBrowser()
{
    // Results still queued must find the browser gone before anything else is taken down.
    alive->store (false);
    // The list was built with this browser as its model, so that link is cut before the browser's
    // members go.
    list->setModel (nullptr);

    // The loader is never killed: a thread killed inside a capture's prepare leaves the parser's
    // and the model builder's locks and heap in whatever state it was stopped in. A prepare ends
    // on its own (it reads one file), but a file on a stalled disk may hold it up: after
    // closeWaitMs the window stops waiting and the loader finishes by itself. Everything it
    // still touches is its own or shared with it; its result is dropped, as `alive` is false.
    loader->signalThreadShouldExit();
    // Cuts the loader's wait short, so an idle loader ends at once and not at its next timeout.
    loader->notify();
    // abandon() is asked only after the wait has timed out. If it returns true, release() gives
    // the loader to itself and the reset below finds nothing; if it returns false, the run ended
    // in between and the reset deletes it.
    if (! loader->waitForThreadToExit (closeWaitMs) && loader->abandon())
        juce::ignoreUnused (loader.release());
    loader.reset();
    chooser.reset();

    // An audition the panel goes away in (its window closed, the application quitting) ends as
    // every other does: the rig's own capture is back. No loader result can arrive any more, so
    // the rig's capture, most likely still in the model memo, is prepared here.
    const bool wasHeard = heard;
    // takeSnapshot() clears `heard`, so its value has to be read on the line before.
    const auto old = takeSnapshot();
    // A snapshot with nothing heard means the slot was never changed, so forgetting it is enough.
    if (old.valid && wasHeard)
    {
        auto prepared = old.capturePath.isNotEmpty() ? ampSlot (processor).prepareLoad (juce::File (old.capturePath))
                                                     : NamSlot::Prepared();
        const auto err = processor.restoreAmpCaptureState (old, std::move (prepared));
        // The panel's status line is going away, so the message is left with the processor, but
        // not over a notice already waiting there.
        if (err.isNotEmpty() && processor.pendingNotice.isEmpty())
            processor.pendingNotice = "Your old capture could not be loaded again (" + err + ")";
    }
}

//==============================================================================
juce::File CaptureBrowser::slotCapture() const
{
    // Gives an empty File both when nothing is loaded and when the loaded capture has no path;
    // callers treat the two alike.
    auto& slot = ampSlot (processor);
    if (! slot.loaded)
        return {};
    const auto path = slot.getInfo().path;
    return path.isNotEmpty() ? juce::File (path) : juce::File();
}

void CaptureBrowser::refresh()
{
    files.clearQuick();
    // Reset here because the scan, which sets it, is skipped without a folder.
    truncated = false;
    const bool haveFolder = folder != juce::File() && folder.isDirectory();
    if (haveFolder)
    {
        files = VornProcessor::scanCaptureFolder (folder, &truncated);
    }

    // The auditioned file wins over the slot's. After KEEP or a restore it is empty, and the row
    // then follows what the slot holds.
    const auto current = auditionFile != juce::File() ? auditionFile : slotCapture();
    currentRow = -1;
    if (current != juce::File())
        for (int i = 0; i < files.size(); ++i)
            if (sameFile (files.getReference (i), current.getFullPathName()))
            {
                currentRow = i;
                break;
            }

    list->updateContent();
    if (currentRow < 0)
        list->deselectAllRows();
    else
    {
        // This only marks the row. Loads start in selectAndAudition(), so a rescan never starts
        // one.
        list->selectRow (currentRow, true, true);
        list->scrollToEnsureRowIsOnscreen (currentRow);
    }

    const auto buttonText = haveFolder ? folder.getFileName() : juce::String ("CHOOSE FOLDER");
    if (folderButton.getButtonText() != buttonText)
        folderButton.setButtonText (buttonText);

    if (! haveFolder)
        status = "Choose a folder of your .nam captures. Then click one, or use the arrow keys.";
    else if (files.isEmpty())
        status = "No .nam captures in this folder.";
    else
        status = juce::String (truncated ? "First " : "") + juce::String (files.size())
               + " captures. Click one or use the arrow keys to hear it on the CAPTURE amp.";
    update();
}

void CaptureBrowser::update()
{
    keepButton.setEnabled (snapshot.valid);
    restoreButton.setEnabled (snapshot.valid);
    prevButton.setEnabled (! files.isEmpty());
    nextButton.setEnabled (! files.isEmpty());
    repaint();
}

void CaptureBrowser::request (const juce::String& path, bool isRestore)
{
    // Stays set from here until commitResult handles the result, so it also covers the time before
    // the loader takes the request.
    pending = true;
    {
        // Path, kind and number change together, so the loader can't pair one request's path with
        // another's number. If request 4 is made while audition 3 is being prepared, the result
        // numbered 3 no longer matches and is dropped.
        const juce::ScopedLock sl (loader->lock);
        loader->path = path;
        loader->restoreRequest = isRestore;
        loader->hasRequest = true;
        ++loader->requestNumber;
    }
    loader->notify();
}

VornProcessor::CaptureAuditionSnapshot CaptureBrowser::takeSnapshot()
{
    // Copied before the clearing below, because `snapshot` refers to the processor's own field:
    // emptying it here ends the audition there too.
    auto old = snapshot;
    snapshot = {};
    heard = false;
    auditionFile = juce::File();
    return old;
}

void CaptureBrowser::selectAndAudition (int row)
{
    if (row < 0 || row >= files.size())
        return;
    currentRow = row;
    list->selectRow (row, true, true);
    list->scrollToEnsureRowIsOnscreen (row);

    const auto file = files[row];
    const auto playing = slotCapture();
    // Picking the playing file again loads nothing. During an audition the slot's path alone isn't
    // enough: if the rig plays A and B is still loading as the first audition, going back to A
    // must send a request, whose higher number makes B's result stale.
    const bool alreadyPlaying = sameFile (file, playing.getFullPathName())
                             && ! (snapshot.valid && file != auditionFile);
    if (alreadyPlaying)
    {
        status = file.getFileNameWithoutExtension() + " is already playing.";
        update();
        return;
    }

    // Taken for the first audition only. On a second one the slot already holds an auditioned
    // capture, and a new snapshot would make RESTORE lead back to that one and not to the rig's.
    if (! snapshot.valid)
        snapshot = processor.snapshotAmpCaptureState();
    status = "Loading " + file.getFileNameWithoutExtension() + kEllipsis;
    update();
    request (file.getFullPathName(), false);
}

void CaptureBrowser::commitResult (int number, const juce::File& file, bool isRestore, NamSlot::Prepared&& prepared)
{
    int latest = 0;
    {
        const juce::ScopedLock sl (loader->lock);
        latest = loader->requestNumber;
    }
    busy = false;
    const bool isLatest = number == latest;
    // `pending` stays set here because the newer request's result is still to come.
    if (! isLatest && ! isRestore)
        return;
    pending = false;

    if (! isRestore)
    {
        const auto name = file.getFileNameWithoutExtension();
        if (prepared.error.isEmpty() && prepared.engine != nullptr)
        {
            // The snapshot may have been used up while this file was loading, by KEEP or by a
            // restore that finished first. A fresh one makes RESTORE lead back to what the slot
            // holds just before this commit.
            if (! snapshot.valid)
                snapshot = processor.snapshotAmpCaptureState();
            // Set before the gain and the slot are touched, so the destructor puts the rig back
            // even if the load then reports a problem.
            heard = true;
            processor.useModernCaptureGain();
            processor.requestReprepareBothChains();
            const auto err = ampSlot (processor).commitPrepared (std::move (prepared));
            const auto msg = processor.finishAmpCaptureLoad (file, err, true);
            if (msg.isNotEmpty())
                status = msg + " The capture you were hearing keeps playing.";
            else
            {
                auditionFile = file;
                status = "Hearing " + name + ". KEEP puts it in your rig; RESTORE goes back.";
            }
        }
        else
        {
            // A file that failed to prepare leaves the slot and auditionFile as they were. The
            // snapshot stays valid, so KEEP and RESTORE remain enabled.
            status = name + ": " + prepared.error + " The capture you were hearing keeps playing.";
        }
        update();
        return;
    }

    // Must come before refresh(): with auditionFile emptied, the rescan selects the restored
    // capture's row.
    const auto old = takeSnapshot();
    const auto err = processor.restoreAmpCaptureState (old, std::move (prepared));
    // The rescan writes the folder's own line; the outcome of the restore replaces it.
    refresh();
    status = err.isNotEmpty() ? "Your old capture could not be loaded again (" + err + ")"
                              : juce::String ("Back to your rig's capture.");
    update();
}

void CaptureBrowser::keep()
{
    if (! snapshot.valid)
        return;
    // Nothing is loaded here, since the heard capture is already in the slot. Dropping the
    // snapshot removes the way back, and the property marks the rig as edited.
    snapshot = {};
    heard = false;
    processor.apvts.state.setProperty ("rigEdited", true, nullptr);
    status = "Kept " + auditionFile.getFileNameWithoutExtension()
           + " in your rig. Save the rig to keep it for next time.";
    update();
    // Cleared last because the status text above still needs its name.
    auditionFile = juce::File();
}

void CaptureBrowser::restore()
{
    if (! snapshot.valid)
        return;
    status = "Putting your rig's capture back" + kEllipsis;
    update();

    // A stored path has to be prepared again by the loader, so the restore finishes later, in
    // commitResult.
    if (snapshot.capturePath.isNotEmpty())
    {
        // The snapshot stays valid until the restore result arrives and uses it.
        request (snapshot.capturePath, true);
        return;
    }

    // The rig had no capture, so there is no file to read and the empty state goes back at once.
    const auto old = takeSnapshot();
    processor.restoreAmpCaptureState (old, NamSlot::Prepared());
    refresh();
    status = "Back to your rig (no capture).";
    update();
}

bool CaptureBrowser::auditionKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Combinations with these modifiers are left to other handlers. Shift isn't tested, so Shift
    // with an arrow still steps.
    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    const int code = key.getKeyCode();
    // Return is KEEP wherever the panel's keys are: on the list or on the panel itself.
    if (code == juce::KeyPress::returnKey)
    {
        keep();
        // Counts as handled even when there was nothing to keep, so Return goes no further.
        return true;
    }
    if (code == juce::KeyPress::escapeKey)
    {
        // The same steps as the close button, so leaving by key undoes an audition too.
        if (snapshot.valid)
            restore();
        if (onClose)
            onClose();
        return true;
    }
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::rightKey)
    {
        step (1);
        return true;
    }
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::leftKey)
    {
        step (-1);
        return true;
    }
    return false;
}

void CaptureBrowser::step (int direction)
{
    const int n = files.size();
    if (n == 0)
        return;
    // Wraps at both ends: with 5 files, down from row 4 gives (4 + 1) % 5 = 0 and up from row 0
    // gives (0 + 4) % 5 = 4. Adding n keeps the value from going negative. With no current row,
    // down starts at the first file and up at the last.
    int row = 0;
    if (direction > 0)
        row = currentRow < 0 ? 0 : (currentRow + 1) % n;
    else
        row = currentRow < 0 ? n - 1 : (currentRow + n - 1) % n;
    selectAndAudition (row);
    // A click on "<" or ">" may have moved the focus to the button; this returns the arrow keys to
    // the list.
    focusList();
}

void CaptureBrowser::chooseFolder()
{
    const auto start = folder.isDirectory() ? folder
                                            : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Held in a member because the dialog is asynchronous and the chooser must outlive this
    // function.
    chooser = std::make_unique<juce::FileChooser> ("Choose the folder with your NAM captures", start);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [safe = juce::Component::SafePointer<CaptureBrowser> (this)] (const juce::FileChooser& fc)
                          {
                              // The dialog may outlast the panel; the SafePointer is null once the
                              // browser is gone.
                              if (safe == nullptr)
                                  return;
                              const auto chosen = fc.getResult();
                              // Cancelling gives an empty File, which is no directory, so the old
                              // folder stays.
                              if (! chosen.isDirectory())
                                  return;
                              safe->useFolder (chosen);
                          });
}

void CaptureBrowser::useFolder (const juce::File& chosen)
{
    // An audition in progress goes on; its row is marked only if the new folder's list contains
    // the file.
    folder = chosen;
    RigStore::setUiSetting ("userCaptureFolder", chosen.getFullPathName());
    refresh();
    // Back from the dialog the arrow keys go on through the new list, with no click first.
    focusList();
}

//==============================================================================
int CaptureBrowser::getNumRows() { return juce::jmax (1, files.size()); }

juce::String CaptureBrowser::rowText (int row) const
{
    if (row < 0 || row >= files.size())
        return {};
    // With folder /caps, the file /caps/Amps/Lead.nam becomes "Amps/Lead". The sub-folder stays in
    // the text to tell files of the same name apart.
    auto text = files[row].getRelativePathFrom (folder).replaceCharacter ('\\', '/');
    if (text.endsWithIgnoreCase (".nam"))
        text = text.dropLastCharacters (4);
    return text;
}

juce::String CaptureBrowser::getTooltipForRow (int row)
{
    // The whole name, also where the row shows it cut.
    return rowText (row);
}

void CaptureBrowser::focusList()
{
    if (list->isShowing())
        list->grabKeyboardFocus();
}

void CaptureBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // getNumRows() reports at least one row, so an empty list still gets row 0 painted with this
    // hint. Clicking it does nothing, as selectAndAudition() finds no file for it.
    if (files.isEmpty())
    {
        if (row != 0)
            return;
        g.setColour (colours::dim);
        g.setFont (VornLookAndFeel::uiFont (10.0f, false));
        g.drawText (folder.isDirectory() ? "No captures here" : "No folder yet", 8, 0, width - 10, height,
                    juce::Justification::centredLeft, false);
        return;
    }
    if (row < 0 || row >= files.size())
        return;

    const auto& file = files.getReference (row);
    // Active means heard, selected means picked. They differ while a file loads: its row is
    // already selected, but the lamp stays on the capture still playing.
    const bool active = auditionFile != juce::File() ? file == auditionFile
                                                     : sameFile (file, slotCapture().getFullPathName());
    const auto h = (float) height;
    const juce::Rectangle<float> band (1.0f, 0.0f, (float) width - 2.0f, h);
    if (rowIsSelected || active)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2b2219), 0.0f, 0.0f, juce::Colour (0xff1e1912), 0.0f,
                                                 h, false));
        g.fillRect (band);
    }
    if (rowIsSelected)
    {
        g.setColour (juce::Colour (0x8cffa632));
        g.drawRect (band, 1.0f);
    }

    g.setColour (juce::Colour (0xff0a0a0a));
    g.fillEllipse (7.5f, h / 2.0f - 4.5f, 9.0f, 9.0f);
    g.setColour (active ? juce::Colour (0xffffa53a) : juce::Colour (0xff55585c));
    g.drawEllipse (8.0f, h / 2.0f - 4.0f, 8.0f, 8.0f, 1.0f);
    if (active)
    {
        g.setColour (juce::Colour (0xffffbf63));
        g.fillEllipse (10.0f, h / 2.0f - 2.0f, 4.0f, 4.0f);
    }

    // A long name keeps its start and its end: names of one series differ at the end.
    const auto text = rowText (row);
    const auto font = VornLookAndFeel::withGlyphsFor (VornLookAndFeel::uiFont (10.0f, active), text);
    g.setFont (font);
    g.setColour (rowIsSelected || active ? juce::Colours::white : juce::Colour (0xffcfd1d4));
    // The text starts at 24, right of the lamp, and width - 30 leaves 6 pixels free at the right.
    // The shortening must use the same width as the drawing.
    g.drawText (VornLookAndFeel::middleEllipsis (font, text, (float) (width - 30)), 24, 0, width - 30, height,
                juce::Justification::centredLeft, true);
}

void CaptureBrowser::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // Takes the focus first, so the arrow keys go on from the clicked row.
    focusList();
    selectAndAudition (row);
}

// A plain Return is already taken in List::keyPressed; this serves a Return that the ListBox
// handles itself.
void CaptureBrowser::returnKeyPressed (int) { keep(); }

// Serves keys that arrive while the panel itself has the focus, or that a child left unhandled.
bool CaptureBrowser::keyPressed (const juce::KeyPress& key) { return auditionKey (key); }

//==============================================================================
void CaptureBrowser::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xcc));
    // Drawn before the body, which covers all of this shadow but its lower rim.
    g.fillRoundedRectangle (1.0f, 7.0f, w - 2.0f, h - 2.0f, 11.0f);

    const juce::Rectangle<float> body (1.0f, 1.0f, w - 2.0f, h - 2.0f);
    juce::ColourGradient fill (juce::Colour (0xff323335), 1.0f, 1.0f, juce::Colour (0xff18191a), 41.0f, h - 1.0f, false);
    fill.addColour (0.55, juce::Colour (0xff1f2022));
    g.setGradientFill (fill);
    g.fillRoundedRectangle (body, 9.0f);
    {
        // Confines the clip to the fine lines; it is lifted at the end of this block, before the
        // outline and the text.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (body.toNearestInt());
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x05));
        for (float y = 1.0f; y < h - 1.0f; y += 1.5f)
            g.fillRect (1.0f, y, w - 2.0f, 0.5f);
    }
    g.setColour (juce::Colour (0xff4a4b4e));
    g.drawRoundedRectangle (body, 9.0f, 1.0f);

    // Three corners only: the close button sits in the top right one.
    drawScrew (g, 8.0f, 8.0f);
    drawScrew (g, 8.0f, h - 16.0f);
    drawScrew (g, w - 16.0f, h - 16.0f);

    g.setColour (juce::Colour (0xfff0f1f2));
    g.setFont (VornLookAndFeel::uiFont (13.0f, true).withExtraKerningFactor (0.18f));
    g.drawText ("CAPTURE AUDITION", 24, 12, getWidth() - 70, 18, juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (0xff8e9094));
    g.setFont (VornLookAndFeel::uiFont (9.0f, false));
    g.drawText ("Try your .nam captures on the CAPTURE amp. Nothing is kept until you press KEEP.", 24, 30,
                getWidth() - 40, 14, juce::Justification::centredLeft, false);

    // Both flags are needed: a dropped result clears `busy`, while `pending` keeps the lamp lit
    // for the newer request.
    if (busy || pending)
    {
        g.setColour (colours::amber.withAlpha ((juce::uint8) 0x4c));
        g.fillEllipse (12.0f, h - 62.0f, 12.0f, 12.0f);
        g.setColour (colours::amber);
        g.fillEllipse (15.0f, h - 59.0f, 6.0f, 6.0f);
    }

    const bool auditioning = snapshot.valid;
    g.setColour (auditioning ? juce::Colour (0xfff5e2c8) : juce::Colour (0xffa9abae));
    g.setFont (VornLookAndFeel::withGlyphsFor (VornLookAndFeel::uiFont (9.5f, auditioning), status));
    g.drawFittedText (status, 24, getHeight() - 70, getWidth() - 48, 28, juce::Justification::centredLeft, 2, 0.85f);
}

void CaptureBrowser::resized()
{
    const int w = getWidth(), h = getHeight();
    closeButton.setBounds (w - 36, 10, 22, 22);
    folderButton.setBounds (20, 52, w - 40, 26);
    // The 196 is 84 above the list and 112 below it. At 420 x 520 the list ends at y 408, the
    // buttons run from 416 to 442, and paint() draws the status from 450, so these offsets have to
    // change together.
    list->setBounds (20, 84, w - 40, h - 196);
    prevButton.setBounds (20, h - 104, 34, 26);
    nextButton.setBounds (58, h - 104, 34, 26);
    restoreButton.setBounds (w - 180, h - 104, 76, 26);
    keepButton.setBounds (w - 96, h - 104, 76, 26);
}

} // namespace vorn::ui
