// The update notice without a display: the pill's size and place, when the pill or the ABOUT
// dot shows, skipping and "Remind me later", the What's new card's size and lines, and the
// start-up steps on the stepped clock (first start, upgrade, the automatic check).

#include "support/LocalHttpServer.h"
#include "support/UserDirScope.h"
#include "store/RigStore.h"
#include "ui/UiClock.h"
#include "ui/UpdateCheck.h"
#include "ui/editor/BuiltInNotes.h"
#include "ui/editor/UpdateNotice.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace update_notice_test
{
namespace update = vorn::update;
using vorn::RigStore;
using vorn::ui::UiClock;
using vorn::ui::UpdateNotice;

/** A canvas with the view button and the ABOUT button the notice works with, over fresh user
    folders and a fresh update module that takes the process for the application. */
struct NoticeFixture : ::testing::Test
{
    UserDirScope userDir;
    UiClock::Stepped clock;
    testnet::LocalHttpServer server;
    juce::Component canvas;
    juce::TextButton viewButton { "A" }, aboutButton { "ABOUT" };

    NoticeFixture()
    {
        ::setenv ("VORN_UPDATE_URL", server.url().toRawUTF8(), 1);
        ::unsetenv ("VORN_OFFLINE");
        update::forgetStateForTests();
        update::overrideProcessName ("VORN");
        update::rearm();
        canvas.setBounds (0, 0, 1280, 840);
        canvas.addChildComponent (viewButton);
        canvas.addAndMakeVisible (aboutButton);
    }
    ~NoticeFixture() override
    {
        update::halt();
        pump (50);
        update::rearm();
        update::overrideProcessName ({});
        update::forgetStateForTests();
        ::unsetenv ("VORN_UPDATE_URL");
        // Timer messages posted while the test did not pump are delivered here, not in a later test.
        pump (400);
    }

    static void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    static void offer (const juce::String& latest)
    {
        update::Manifest m;
        m.latest = latest;
        m.url = "https://vorn.app/download";
        m.notes = "Faster amps";
        update::apply (m, true);
    }

    static bool dot (juce::Button& b) { return static_cast<bool> (b.getProperties()["updDot"]); }

    /** The notice's start-up, its delays then driven by hand on the stepped clock: a JUCE timer
        left running while a test does not pump would skew JUCE's timing for later tests. */
    static void startByHand (UpdateNotice& notice)
    {
        notice.startUp();
        notice.stopTimer();
    }
    void stepAndTick (UpdateNotice& notice, double ms)
    {
        clock.step (ms);
        notice.timerCallback();
        notice.stopTimer();
    }
};

TEST_F (NoticeFixture, ThePillIsBetween88And122WideEndingAtX1140)
{
    UpdateNotice notice (canvas, &viewButton, &aboutButton);
    int widest = 0;
    for (const char* v : { "2", "9.0.0", "1.80.12", "10.100.1000", "1000.1000.1000.1000" })
    {
        offer (v);
        notice.refresh();
        const auto b = notice.pill.getBounds();
        EXPECT_EQ (b.getRight(), 1140) << v;
        EXPECT_EQ (b.getY(), 70) << v;
        EXPECT_EQ (b.getHeight(), 28) << v;
        EXPECT_GE (b.getWidth(), 88) << v;
        EXPECT_LE (b.getWidth(), 122) << v;
        widest = std::max (widest, b.getWidth());
        EXPECT_TRUE (notice.pill.isVisible()) << v;
        EXPECT_EQ (notice.pill.pillText(), juce::String ("UPDATE ") + v);
    }
    EXPECT_EQ (widest, 122) << "long ones stop at the widest";
    EXPECT_EQ (notice.pill.getTooltip(),
               "VORN 1000.1000.1000.1000 is available. Click to download.\nFaster amps\nRight-click to skip this version.");

    // Whatever the text: no version at all, or one far too long for the pill.
    EXPECT_EQ (vorn::ui::UpdatePill::widthFor ({}), 88);
    EXPECT_EQ (vorn::ui::UpdatePill::widthFor (juce::String::repeatedString ("8.", 40)), 122);
}

TEST_F (NoticeFixture, TheAboutDotStandsInWhileTheViewButtonsShow)
{
    UpdateNotice notice (canvas, &viewButton, &aboutButton);
    notice.refresh();
    EXPECT_FALSE (notice.pill.isVisible()) << "nothing to offer yet";
    EXPECT_FALSE (dot (aboutButton));

    offer ("9.0.0");
    viewButton.setVisible (true);   // dual mode
    notice.refresh();
    EXPECT_FALSE (notice.pill.isVisible());
    EXPECT_TRUE (dot (aboutButton));
    EXPECT_EQ (aboutButton.getTooltip(), "VORN 9.0.0 is available: open ABOUT to download");

    viewButton.setVisible (false);
    notice.refresh();
    EXPECT_TRUE (notice.pill.isVisible());
    EXPECT_FALSE (dot (aboutButton));
    EXPECT_EQ (aboutButton.getTooltip(), "About VORN and attributions for the bundled captures and IRs");
}

TEST_F (NoticeFixture, SkipHidesTheVersionAndRemindLaterHidesUntilReopened)
{
    {
        UpdateNotice notice (canvas, &viewButton, &aboutButton);
        offer ("1.80.0");
        notice.refresh();
        notice.pill.choose (2);   // Skip this version
        pump (30);                // the change message refreshes the notice
        EXPECT_FALSE (notice.pill.isVisible());
        EXPECT_FALSE (dot (aboutButton));
        offer ("1.80.0");
        notice.refresh();
        EXPECT_FALSE (notice.pill.isVisible());

        offer ("1.80.1");
        notice.refresh();
        EXPECT_TRUE (notice.pill.isVisible()) << "a newer version than the skipped one";

        notice.pill.choose (3);   // Remind me later
        EXPECT_FALSE (notice.pill.isVisible());
        offer ("1.90.0");
        notice.refresh();
        viewButton.setVisible (true);
        notice.refresh();
        EXPECT_FALSE (notice.pill.isVisible());
        EXPECT_FALSE (dot (aboutButton)) << "no dot either while reminded later";
        viewButton.setVisible (false);
    }
    UpdateNotice reopened (canvas, &viewButton, &aboutButton);
    reopened.refresh();
    EXPECT_TRUE (reopened.pill.isVisible());
    EXPECT_EQ (reopened.pill.latest, "1.90.0");
}

TEST_F (NoticeFixture, TheCardGrowsWithItsLinesAndTakesFetchedOnes)
{
    struct Case
    {
        const char* version;
        int lines, height;
    };
    const Case cases[] = { { "1.50", 0, 138 }, { "1.60.2", 5, 242 }, { "1.76.51", 10, 372 } };
    vorn::ui::WhatsNewCard card;
    for (const auto& c : cases)
    {
        card.open (c.version);
        EXPECT_TRUE (card.isVisible());
        EXPECT_EQ (card.lines.size(), c.lines) << c.version;
        const auto box = card.cardBounds();
        EXPECT_EQ (box.getHeight(), c.height) << c.version;
        EXPECT_EQ (box.getX(), 410);
        EXPECT_EQ (box.getY(), (840 - c.height) / 2 - 40) << c.version;
        // GOT IT sits centred 12 px below the last row.
        EXPECT_EQ (card.gotIt.getBounds(),
                   juce::Rectangle<int> (585, box.getY() + 54 + 26 * std::max (c.lines, 1) + 12, 110, 30)) << c.version;
    }
    EXPECT_EQ (card.lines[0], "RIZUVIRUR: new 5-channel amp, clean to high gain");

    // Lines fetched for the running version replace the built-in ones on the next change.
    update::Manifest m;
    m.latest = "1.76.51";
    m.url = "https://vorn.app/download";
    m.whatsNew = { "Fetched one", "Fetched two", "Fetched three" };
    update::apply (m, true);
    card.changeListenerCallback (&update::changes());
    EXPECT_EQ (card.lines, m.whatsNew);
    EXPECT_EQ (card.cardBounds().getHeight(), 26 * 3 + 112);
}

TEST_F (NoticeFixture, TheCardClosesByEscapeAndByAPressOutside)
{
    vorn::ui::WhatsNewCard card;
    card.open ("1.76.51");
    EXPECT_FALSE (card.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (card.isVisible()) << "Escape with shift";
    EXPECT_FALSE (card.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (card.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (card.isVisible());

    card.open ("1.76.51");
    card.gotIt.triggerClick();
    pump (200);   // the click, and the button's flash ending
    EXPECT_FALSE (card.isVisible());
}

TEST_F (NoticeFixture, FirstStartWritesTheVersionSeenAndOpensNoCard)
{
    ASSERT_FALSE (UpdateNotice::hasUsedBefore());
    UpdateNotice notice (canvas, &viewButton, &aboutButton);
    startByHand (notice);
    EXPECT_EQ (RigStore::uiSetting ("whatsNewSeen").toString(), "1.76.51");
    stepAndTick (notice, 5000);
    EXPECT_FALSE (notice.card.isVisible());
}

TEST_F (NoticeFixture, ANestedSettingsFileStartsWithDefaultSettings)
{
    // A million nested arrays overflowed the stack of JUCE's reader on every start.
    const auto settings = userDir.user().getChildFile ("ui-settings.json");
    settings.replaceWithText ("{\"a\":" + juce::String::repeatedString ("[", 1000000));
    ASSERT_FALSE (UpdateNotice::hasUsedBefore());
    UpdateNotice notice (canvas, &viewButton, &aboutButton);
    startByHand (notice);
    EXPECT_EQ (RigStore::uiSetting ("whatsNewSeen").toString(), "1.76.51") << "a fresh file of defaults";
    EXPECT_TRUE (userDir.user().getChildFile ("ui-settings.json.bad").loadFileAsString().startsWith ("{\"a\":[[[["))
        << "the player's file kept aside";
}

TEST_F (NoticeFixture, AnUpgradeOpensTheCardAfter1200MsAndFetchesItsLines)
{
    server.respond (200, R"({"latest": "1.76.51", "url": "https://vorn.app/download",
                             "whatsnew": {"1.76.51": ["Fetched for this version"]}})");
    RigStore::setUiSetting ("whatsNewSeen", "1.70.0");
    RigStore::setUiSetting ("updLastCheck", juce::String (UiClock::wallMs()));   // the daily check is not due

    UpdateNotice notice (canvas, &viewButton, &aboutButton);
    startByHand (notice);
    EXPECT_EQ (RigStore::uiSetting ("whatsNewSeen").toString(), "1.76.51");
    for (int i = 0; i < 200 && update::statusText() == "Checking for updates..."; ++i)
        pump (20);
    EXPECT_EQ (server.requestCount(), 1) << "a forced check for the fetched lines";

    stepAndTick (notice, 1199);
    EXPECT_FALSE (notice.card.isVisible());
    stepAndTick (notice, 1);
    ASSERT_TRUE (notice.card.isVisible());
    EXPECT_EQ (notice.card.version, "1.76.51");
    pump (50);   // the fetched result and its change message
    EXPECT_EQ (notice.card.lines, juce::StringArray ("Fetched for this version"));

    // The automatic check at 4 s is not due: the forced one just ran.
    stepAndTick (notice, 4000);
    pump (50);
    EXPECT_EQ (server.requestCount(), 1);
}

TEST_F (NoticeFixture, SeenVersionAgainOrATestHostOpensNoCard)
{
    RigStore::setUiSetting ("whatsNewSeen", "1.76.51");
    {
        UpdateNotice notice (canvas, &viewButton, &aboutButton);
        startByHand (notice);
        stepAndTick (notice, 1200);
        EXPECT_FALSE (notice.card.isVisible());
    }
    RigStore::setUiSetting ("whatsNewSeen", "1.70.0");
    update::overrideProcessName ("vorn_tests");
    UpdateNotice notice (canvas, &viewButton, &aboutButton);
    startByHand (notice);
    stepAndTick (notice, 1200);
    EXPECT_FALSE (notice.card.isVisible());
    EXPECT_EQ (RigStore::uiSetting ("whatsNewSeen").toString(), "1.70.0") << "a test host leaves it alone";
}

TEST_F (NoticeFixture, TheAutomaticCheckStartsFourSecondsAfterTheWindow)
{
    server.respond (200, R"({"latest": "9.0.0", "url": "https://vorn.app/download"})");
    RigStore::setUiSetting ("whatsNewSeen", "1.76.51");
    UpdateNotice notice (canvas, &viewButton, &aboutButton);
    startByHand (notice);
    stepAndTick (notice, 3999);
    pump (50);
    EXPECT_EQ (server.requestCount(), 0);
    stepAndTick (notice, 1);
    for (int i = 0; i < 200 && ! notice.pill.isVisible(); ++i)
        pump (20);
    EXPECT_EQ (server.requestCount(), 1);
    EXPECT_TRUE (notice.pill.isVisible()) << "the change message brought the pill";
    EXPECT_EQ (notice.pill.latest, "9.0.0");
}

TEST (BuiltInNotes, FollowTheVersionRanges)
{
    EXPECT_EQ (vorn::whatsnew::builtInNotesFor ("1.55.9").size(), 0);
    EXPECT_EQ (vorn::whatsnew::builtInNotesFor ("1.56").size(), 5);
    EXPECT_EQ (vorn::whatsnew::builtInNotesFor ("1.75.99").size(), 5);
    EXPECT_EQ (vorn::whatsnew::builtInNotesFor ("v1.76").size(), 10);
    EXPECT_EQ (vorn::whatsnew::builtInNotesFor ("2.0").size(), 10);
}
} // namespace update_notice_test
