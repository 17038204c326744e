/*
 * Turns the update check's latest answer into what the top bar shows, and runs two delayed
 * start-up steps on a single timer. Each change message leads to refresh, which copies the answer
 * into the pill, places it and then chooses between pill and ABOUT dot. startUp only notes due
 * times; scheduleTimer arms the timer for the earlier one, and timerCallback runs what is due and
 * arms it again.
 */
#include "UpdateNotice.h"

#include "store/RigStore.h"
#include "store/SafeParse.h"
#include "ui/UiClock.h"
#include "ui/UpdateCheck.h"
#include "ui/editor/BuiltInNotes.h"

namespace vorn::ui
{

UpdateNotice::UpdateNotice (juce::Component& canvasToUse, juce::Component* viewButton, juce::Button* about)
    : canvas (canvasToUse), firstViewButton (viewButton), aboutButton (about)
{
    canvas.addChildComponent (pill);
    card.setBounds (0, 0, 1280, 840);
    canvas.addChildComponent (card);
    // "Remind me later" changes the pill and not the update check, so no change message would
    // bring the ABOUT button in line.
    pill.onDismissed = [this] { refresh(); };
    update::changes().addChangeListener (this);
}

UpdateNotice::~UpdateNotice()
{
    stopTimer();
    // The broadcaster keeps a plain pointer to its listener, so a change sent after destruction
    // would otherwise reach a dead object.
    update::changes().removeChangeListener (this);
}

void UpdateNotice::refresh()
{
    const auto s = update::current();
    // The pill shares its place with the view buttons. A null button counts as a free place.
    const bool clear = firstViewButton == nullptr || ! firstViewButton->isVisible();

    pill.available = s.available;
    pill.latest = s.latest;
    pill.url = s.url;
    pill.notes = s.notes;
    auto tip = "VORN " + s.latest + " is available. Click to download.";
    if (s.notes.isNotEmpty())
        tip << "\n" << s.notes;
    tip << "\nRight-click to skip this version.";
    pill.setTooltip (tip);
    pill.repaint();

    // The pill grows to the left: its right edge stays at x 1140, where the view buttons end.
    const int w = UpdatePill::widthFor (s.latest);
    // A width of 88 gives x 1052, and the widest pill, 122, gives x 1018.
    pill.setBounds (1140 - w, 70, w, 28);
    pill.setVisible (clear && s.available && ! pill.dismissed);

    if (aboutButton != nullptr)
    {
        // Reads the pill's visibility, so it must follow setVisible above. The dot stands in only
        // while the view buttons hold the place; after "Remind me later" neither shows.
        const bool dot = s.available && ! pill.isVisible() && ! pill.dismissed;
        auto& properties = aboutButton->getProperties();
        // A property never set reads as false. Comparing first keeps repeated refreshes from
        // repainting the whole canvas.
        if (static_cast<bool> (properties["updDot"]) != dot)
        {
            properties.set ("updDot", dot);
            canvas.repaint();
        }
        aboutButton->setTooltip (dot ? "VORN " + s.latest + " is available: open ABOUT to download"
                                     : juce::String ("About VORN and attributions for the bundled captures and IRs"));
    }
}

void UpdateNotice::startUp()
{
    // Where the network is barred the check would return at once: nothing to wait for.
    if (update::networkAllowed())
        autoCheckDueMs = UiClock::nowMs() + kAutoCheckDelayMs;

    if (! update::quietHost())
    {
        const auto cv = update::currentVersion();
        const auto seenSetting = RigStore::uiSetting ("whatsNewSeen");
        const auto seen = seenSetting.isVoid() ? juce::String() : seenSetting.toString();
        if (seen != cv)
        {
            // Decided before the setting below writes the file.
            const bool fresh = seen.isEmpty() && ! hasUsedBefore();
            // Stored for a fresh install too, so the next start of the same version skips this
            // block and shows no card.
            RigStore::setUiSetting ("whatsNewSeen", cv);
            if (! fresh)
            {
                const auto fetched = update::whatsNewFor (cv);
                const auto lines = fetched.isEmpty() ? whatsnew::builtInNotesFor (cv) : fetched;
                if (! lines.isEmpty())
                {
                    // Fetched lines replace the built-in ones on the card when they arrive.
                    if (update::autoCheckEnabled() && fetched.isEmpty())
                        update::checkInBackground (true);
                    cardDueMs = UiClock::nowMs() + kCardDelayMs;
                    cardVersion = cv;
                }
            }
        }
    }
    scheduleTimer();
}

bool UpdateNotice::hasUsedBefore()
{
    // Through the store's bounded reader: a huge or deeply nested settings file is no settings.
    auto state = SafeParse::JsonFile::missing;
    // The state is not looked at: whatever does not yield an object with keys falls through to the
    // folder test.
    const auto parsed = SafeParse::readJsonObjectFile (RigStore::rootDir().getChildFile ("ui-settings.json"), state);
    if (auto* object = parsed.getDynamicObject())
        if (object->getProperties().size() > 0)
            return true;
    return RigStore::rootDir().getChildFile ("Rigs").isDirectory();
}

void UpdateNotice::openWhatsNew()
{
    card.setBounds (0, 0, 1280, 840);
    card.open (update::currentVersion());
}

void UpdateNotice::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
}

void UpdateNotice::timerCallback()
{
    const double now = UiClock::nowMs();
    if (autoCheckDueMs >= 0.0 && now >= autoCheckDueMs)
    {
        // Cleared before the timer is armed again, or scheduleTimer would find this step still due
        // and repeat it.
        autoCheckDueMs = -1.0;
        update::checkInBackground (false);
    }
    if (cardDueMs >= 0.0 && now >= cardDueMs)
    {
        cardDueMs = -1.0;
        card.setBounds (0, 0, 1280, 840);
        card.open (cardVersion);
    }
    scheduleTimer();
}

void UpdateNotice::scheduleTimer()
{
    double next = -1.0;
    // Picks the smaller of the due times that are set: with 5000 and 2200 the timer aims at 2200,
    // and 5000 is picked up on the next round.
    for (double due : { autoCheckDueMs, cardDueMs })
        if (due >= 0.0 && (next < 0.0 || due < next))
            next = due;
    if (next < 0.0)
    {
        // A JUCE timer repeats until stopped, so it has to be ended once nothing waits.
        stopTimer();
        return;
    }
    // Rounded up so the timer does not aim short of the due time: 1199.2 ms left becomes 1200. A
    // step already overdue gives zero or less and is raised to 1 ms.
    startTimer (juce::jmax (1, (int) std::ceil (next - UiClock::nowMs())));
}

} // namespace vorn::ui
