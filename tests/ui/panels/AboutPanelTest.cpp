// The about panel without a display, its buttons pressed with mouse events and keys: the
// DOWNLOAD text, the status line's order against a manifest served on 127.0.0.1, CHECK NOW where
// the network is barred, the last check's time, automatic checks, the user manual found locally
// or on the web, and the editor's hooks.

#include "engine/CaptureCatalog.h"
#include "platform/OpenExternally.h"
#include "store/ContentFolders.h"
#include "store/RigStore.h"
#include "support/EnvScope.h"
#include "support/LocalHttpServer.h"
#include "support/UiEvents.h"
#include "support/UserDirScope.h"
#include "ui/UiClock.h"
#include "ui/UpdateCheck.h"
#include "ui/panels/AboutPanel.h"

#include <gtest/gtest.h>

#include <optional>

namespace about_panel_test
{
namespace update = vorn::update;
using vorn::RigStore;
using vorn::ui::AboutPanel;

/** A press and release in the middle of the component, as a click delivers them. */
void click (juce::Component& c)
{
    const auto e = testui::mouseUpAt (c, (float) c.getWidth() / 2.0f, (float) c.getHeight() / 2.0f, false);
    c.mouseDown (e);
    c.mouseUp (e);
}

/** A key as the focused component receives it. */
bool press (juce::Component& c, juce::KeyPress key) { return c.keyPressed (key); }

void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** Fresh user folders, a fresh update module that takes the process for the application and
    asks a local server, no factory content, and links and documents recorded instead of opened. */
struct AboutFixture : ::testing::Test
{
    UserDirScope userDir;
    testnet::LocalHttpServer server;
    EnvScope address { "VORN_UPDATE_URL", server.url().toRawUTF8() };
    EnvScope online { "VORN_OFFLINE", nullptr };
    EnvScope checks { "VORN_NO_UPDATE_CHECK", nullptr };
    EnvScope site { "VORN_SITE_HOST", nullptr };
    EnvScope content { "VORN_CONTENT_DIR", userDir.root.getChildFile ("no content").getFullPathName() };
    juce::File savedFallback = vorn::ContentFolders::fallbackForTests;
    juce::StringArray opened;

    AboutFixture()
    {
        vorn::ContentFolders::fallbackForTests = juce::File();
        vorn::platform::externalLauncher() = [this] (const juce::StringArray& arguments)
        {
            opened.add (arguments.joinIntoString ("|"));
            return true;
        };
        update::forgetStateForTests();
        update::overrideProcessName ("VORN");
        update::rearm();
    }
    ~AboutFixture() override
    {
        server.release();
        update::halt();
        pump (50);
        update::rearm();
        update::overrideProcessName ({});
        update::forgetStateForTests();
        vorn::platform::externalLauncher() = nullptr;
        vorn::ContentFolders::fallbackForTests = savedFallback;
        pump (150);   // button flashes end here, not in a later test
    }

    static void offer (const juce::String& latest)
    {
        update::Manifest m;
        m.latest = latest;
        m.url = "https://vorn.app/download/" + latest;
        update::apply (m, true);
        update::changes().sendChangeMessage();
    }

    /** Pumps messages until the running check has handed its result over (at most 8 s). */
    static void waitForCheck()
    {
        for (int i = 0; i < 400 && update::statusText() == "Checking for updates..."; ++i)
            pump (20);
        pump (40);
    }

    /** CHECK NOW, with the server holding the request until `release`. */
    void checkNowHeld (AboutPanel& panel)
    {
        server.hold();
        click (panel.checkNowButton);
        for (int i = 0; i < 250 && ! server.isHoldingOne(); ++i)
            pump (20);
    }
};

TEST (AboutPanelText, DownloadNamesAVersionOfAtMostSixCharacters)
{
    const std::pair<const char*, const char*> cases[] = {
        { "1.2.3", "DOWNLOAD 1.2.3" },   { "10.2.3", "DOWNLOAD 10.2.3" }, { "1.10.12", "DOWNLOAD" },
        { "1.80.0.1", "DOWNLOAD" },      { "2", "DOWNLOAD 2" },
    };
    for (const auto& [latest, text] : cases)
        EXPECT_EQ (AboutPanel::downloadText (latest), text) << latest;
}

TEST_F (AboutFixture, DownloadFollowsTheAnswerAndWidensTheStatusLineWhenHidden)
{
    AboutPanel panel;
    panel.setBounds (260, 144, 760, 560);
    EXPECT_FALSE (panel.downloadButton.isVisible());
    EXPECT_EQ (panel.downloadButton.getProperties()["tint"].toString(), "ffffae42");
    const auto wide = panel.statusArea();

    // Told through the broadcaster alone: the panel is registered from its construction.
    offer ("2.0.1");
    pump (50);
    EXPECT_TRUE (panel.downloadButton.isVisible());
    EXPECT_EQ (panel.downloadButton.getButtonText(), "DOWNLOAD 2.0.1");
    EXPECT_EQ (panel.statusArea().getWidth(), wide.getWidth() - 136);
    EXPECT_EQ (panel.statusArea().withWidth (wide.getWidth()), wide);

    offer ("1.80.12");
    pump (50);
    EXPECT_EQ (panel.downloadButton.getButtonText(), "DOWNLOAD");

    // An answer for the running version hides it again.
    offer ("1.76.51");
    pump (50);
    EXPECT_FALSE (panel.downloadButton.isVisible());
    EXPECT_EQ (panel.statusArea(), wide);
}

TEST_F (AboutFixture, DownloadOpensTheAddressOnlyWhileTheUpdateIsStillOffered)
{
    AboutPanel panel;
    panel.setBounds (260, 144, 760, 560);
    offer ("2.0.1");
    pump (50);
    click (panel.downloadButton);
    EXPECT_EQ (opened.joinIntoString ("\n"), "xdg-open|https://vorn.app/download/2.0.1");

    // Skipped after the button was drawn, before the change message arrives: nothing opens.
    update::skipVersion ("2.0.1");
    click (panel.downloadButton);
    EXPECT_EQ (opened.size(), 1);
    pump (50);
    EXPECT_FALSE (panel.downloadButton.isVisible());
}

TEST_F (AboutFixture, StatusLineRunningThenAvailableThenErrorThenNeverThenUpToDate)
{
    AboutPanel panel;
    panel.setBounds (260, 144, 760, 560);
    EXPECT_EQ (AboutPanel::statusLine(), "Not checked yet");
    ASSERT_TRUE (panel.checkNowButton.isEnabled());

    offer ("2.0.0");
    pump (50);
    EXPECT_EQ (AboutPanel::statusLine(), "VORN 2.0.0 is available");

    // A running check outranks the offered update.
    server.respond (500, "down");
    checkNowHeld (panel);
    ASSERT_TRUE (server.isHoldingOne());
    EXPECT_EQ (AboutPanel::statusLine(), "Checking for updates...");
    server.release();
    waitForCheck();
    EXPECT_EQ (server.requestCount(), 1);

    // The failed check kept the earlier answer, which outranks its error...
    EXPECT_EQ (AboutPanel::statusLine(), "VORN 2.0.0 is available");
    // ...until the player skips that version.
    update::skipVersion ("2.0.0");
    pump (50);
    EXPECT_EQ (AboutPanel::statusLine(), "Couldn't reach 127.0.0.1 (will try again later)");
    EXPECT_FALSE (panel.downloadButton.isVisible());

    // A good answer for the running version clears the error.
    server.respond (200, R"({"latest": "1.76.51", "url": "https://vorn.app/download"})");
    click (panel.checkNowButton);
    waitForCheck();
    EXPECT_EQ (server.requestCount(), 2);
    EXPECT_TRUE (AboutPanel::statusLine().startsWith ("Up to date (checked ")) << AboutPanel::statusLine();
}

TEST_F (AboutFixture, AnUpToDateLineShowsTheLastCheckInLocalTime)
{
    const auto march3 = juce::Time (2026, 2, 3, 9, 5, 0, 0, true).toMilliseconds();
    RigStore::setUiSetting ("updLastCheck", juce::String (march3));
    update::forgetStateForTests();
    AboutPanel panel;
    EXPECT_EQ (AboutPanel::statusLine(), "Up to date (checked Mar 03, 09:05)");
}

TEST_F (AboutFixture, CheckNowIsDisabledWhereTheNetworkIsBarred)
{
    struct Case
    {
        const char* name;
        const char* variable;   // set to "1", or null
        const char* process;    // the executable's name the update check sees
    };
    const Case cases[] = {
        { "VORN_OFFLINE", "VORN_OFFLINE", "VORN" },
        { "VORN_NO_UPDATE_CHECK", "VORN_NO_UPDATE_CHECK", "VORN" },
        { "a plug-in validator", nullptr, "pluginval" },
    };
    for (const auto& c : cases)
    {
        std::optional<EnvScope> barred;
        if (c.variable != nullptr)
            barred.emplace (c.variable, "1");
        update::overrideProcessName (c.process);
        AboutPanel panel;
        panel.setBounds (260, 144, 760, 560);
        EXPECT_FALSE (panel.checkNowButton.isEnabled()) << c.name;
        click (panel.checkNowButton);
        EXPECT_FALSE (press (panel.checkNowButton, juce::KeyPress (juce::KeyPress::returnKey))) << c.name;
        pump (100);
        EXPECT_EQ (AboutPanel::statusLine(), "Not checked yet") << c.name;
    }
    EXPECT_EQ (server.requestCount(), 0);

    // Back online, a new refresh enables it again.
    update::overrideProcessName ("VORN");
    AboutPanel panel;
    EXPECT_TRUE (panel.checkNowButton.isEnabled());
}

TEST_F (AboutFixture, AutomaticChecksToggleWritesTheSettingAndCatchesUpOnlyWhenADayHasPassed)
{
    vorn::ui::UiClock::Stepped clock;
    const juce::int64 hour = 3600000;
    server.respond (200, R"({"latest": "1.76.51", "url": "https://vorn.app/download"})");
    RigStore::setUiSetting ("updLastCheck", juce::String (vorn::ui::UiClock::wallMs() - hour));
    update::forgetStateForTests();

    AboutPanel panel;
    panel.setBounds (260, 144, 760, 560);
    ASSERT_TRUE (panel.autoCheckToggle.getToggleState()) << "on when the setting is missing";

    click (panel.autoCheckToggle);
    EXPECT_FALSE (static_cast<bool> (RigStore::uiSetting ("updAuto")));
    click (panel.autoCheckToggle);
    EXPECT_TRUE (static_cast<bool> (RigStore::uiSetting ("updAuto")));
    pump (100);
    EXPECT_EQ (server.requestCount(), 0) << "checked an hour ago: not due";

    clock.step (25.0 * (double) hour);
    click (panel.autoCheckToggle);
    click (panel.autoCheckToggle);
    waitForCheck();
    EXPECT_EQ (server.requestCount(), 1) << "a day has passed: switching on checks";

    // A new panel starts from the stored setting.
    click (panel.autoCheckToggle);
    AboutPanel later;
    EXPECT_FALSE (later.autoCheckToggle.getToggleState());
}

TEST_F (AboutFixture, TheManualOpensBesideTheFactoryCapturesElseOnTheWeb)
{
    const auto web = juce::String ("xdg-open|https://vorn.app/manual/VORN-User-Manual-v") + update::currentVersion() + ".pdf";
    const auto root = userDir.root.getChildFile ("content root");

    struct Case
    {
        const char* name;
        bool captures;   // a factory captures folder exists
        int manual;      // 0 none, 1 a file, 2 a folder of that name
        bool local;
    };
    const Case cases[] = {
        { "the PDF beside the captures", true, 1, true },
        { "no PDF", true, 0, false },
        { "a folder in the PDF's place", true, 2, false },
        // The folder VORN_CONTENT_DIR names is the content root whether its captures are there or not.
        { "a content root without its captures", false, 1, true },
    };
    for (const auto& c : cases)
    {
        root.deleteRecursively();
        root.createDirectory();
        if (c.captures)
            root.getChildFile ("captures").createDirectory();
        const auto pdf = root.getChildFile ("VORN User Manual.pdf");
        if (c.manual == 1)
            pdf.replaceWithText ("%PDF-1.4");
        else if (c.manual == 2)
            pdf.createDirectory();

        EnvScope contentDir ("VORN_CONTENT_DIR", root.getFullPathName());
        AboutPanel panel;
        panel.setBounds (260, 144, 760, 560);
        opened.clear();
        click (panel.manualButton);
        EXPECT_EQ (opened.joinIntoString ("\n"), c.local ? "xdg-open|" + pdf.getFullPathName() : web) << c.name;
    }

    // The site host is a setting.
    EnvScope host ("VORN_SITE_HOST", "manuals.example.org");
    AboutPanel panel;
    opened.clear();
    click (panel.manualButton);
    EXPECT_EQ (opened.joinIntoString ("\n"),
               "xdg-open|https://manuals.example.org/manual/VORN-User-Manual-v" + update::currentVersion() + ".pdf");
}

TEST_F (AboutFixture, CloseTipsAndWhatsNewCallTheEditorsHooksAndNothingWithoutThem)
{
    AboutPanel panel;
    panel.setBounds (260, 144, 760, 560);

    // Unset hooks: nothing happens, nothing breaks.
    click (panel.closeButton);
    click (panel.tipsToggle);
    click (panel.whatsNewButton);

    int closes = 0, whatsNew = 0;
    juce::Array<bool> tips;
    panel.onClose = [&] { ++closes; };
    panel.onShowTips = [&] (bool on) { tips.add (on); };
    panel.onWhatsNew = [&] { ++whatsNew; };
    panel.tipsToggle.setToggleState (true, juce::dontSendNotification);

    click (panel.tipsToggle);
    click (panel.tipsToggle);
    EXPECT_EQ (tips, juce::Array<bool> ({ false, true }));
    click (panel.whatsNewButton);
    EXPECT_EQ (whatsNew, 1);

    // Return on a focused button clicks it (delivered as a message).
    EXPECT_TRUE (press (panel.closeButton, juce::KeyPress (juce::KeyPress::returnKey)));
    pump (50);
    EXPECT_EQ (closes, 1);
}

TEST_F (AboutFixture, CreditsComeFirstThenTheAttributionsScrolledToTheStart)
{
    AboutPanel panel;
    const auto text = panel.credits.getText();
    EXPECT_TRUE (text.startsWith ("VORN " + update::currentVersion() + "\n\nCAB IR CREDITS - THANK YOU\n"))
        << text.substring (0, 80);
    EXPECT_TRUE (panel.credits.isReadOnly());
    EXPECT_TRUE (panel.credits.isMultiLine());
    EXPECT_EQ (panel.credits.getCaretPosition(), 0);

    const char* inOrder[] = {
        "- VORN: Bass 8x10, Match and default cab IRs",
        "PHOTO CREDITS (cab mic pictures, modified by VORN: cut out, logos removed, recoloured, relit)",
        "Source: drawn procedurally by VORN's own art generator; every picture is CC0.",
        "COMMUNITY CAPTURE CREDITS - THANK YOU",
        "QUICK GUIDE\n- HORIZON vs NEUTRON: HORIZON is a noise gate",
        "use it to shape pick attack, squash or parallel-compress.\n- Load captures: AMP page LOAD CAPTURE (.nam)",
        "POST FX Duzoz Udu LOAD IR for reverb spaces.\n\nATTRIBUTIONS\n",
    };
    int from = 0;
    for (const auto* piece : inOrder)
    {
        const int at = text.indexOf (from, piece);
        EXPECT_GE (at, from) << piece;
        from = juce::jmax (from, at);
    }
}
TEST_F (AboutFixture, CreditsNameEveryShippedFileAndItsAuthor)
{
    // Read from the content itself, as a player would check it: "Title (Author[, Licence]).ext".
    AboutPanel panel;
    const auto text = panel.credits.getText();
    const juce::File content (juce::String (VORN_SOURCE_DIR) + "/assets/content");
    int files = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (content, true, "*.nam;*.wav"))
    {
        const auto stem = entry.getFile().getFileNameWithoutExtension();
        const auto title = stem.upToLastOccurrenceOf (" (", false, false);
        auto author = stem.fromLastOccurrenceOf (" (", false, false).upToFirstOccurrenceOf (",", false, false);
        author = author.upToFirstOccurrenceOf (")", false, false).upToLastOccurrenceOf (" original", false, false);
        ASSERT_TRUE (title.isNotEmpty() && author.isNotEmpty()) << stem;
        EXPECT_TRUE (text.contains ("\n    " + title)) << stem;
        // CANDIDATE marks a capture of VORN's own that is not final; every other name is a person.
        if (author != "CANDIDATE")
            EXPECT_TRUE (text.contains ("- " + author)) << stem;
        ++files;
    }
    EXPECT_GT (files, 0);

    // The IRs the program carries inside itself and writes out at start-up.
    EXPECT_TRUE (text.contains ("\n    Emerald 4x12 06 - Kill Dill (built in)\n"));
    EXPECT_TRUE (text.contains ("\n    VORN 4x12 Left (built in)\n"));
    EXPECT_TRUE (text.contains ("violin sample bank"));

    // The licence text the credits point to ships with the captures, and it is that licence.
    const auto pointed = text.fromFirstOccurrenceOf ("the licence text in \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    ASSERT_TRUE (pointed.isNotEmpty()) << "the credits point to no licence text";
    EXPECT_TRUE (text.contains ("\"" + pointed + "\" in the Captures folder"));
    const auto licence = content.getChildFile ("captures").getChildFile (pointed);
    ASSERT_TRUE (licence.existsAsFile()) << pointed;
    EXPECT_TRUE (licence.loadFileAsString().contains ("GNU GENERAL PUBLIC LICENSE\n                       Version 3"));
}

TEST (AboutText, MarkdownReadsAsText)
{
    struct Row
    {
        const char* markdown;
        const char* text;
    };
    const Row rows[] = {
        { "# Attributions\n\nVORN is built\nwith help.\n", "ATTRIBUTIONS\n\nVORN is built with help.\n" },
        { "## Software\n\n- **JUCE** (framework,\n  devices).\n- `nam/` kit.\n",
          "SOFTWARE\n\n- JUCE (framework, devices).\n- nam/ kit.\n" },
        { "One.\n\n\nTwo.\n", "One.\n\nTwo.\n" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (AboutPanel::readableText (row.markdown), juce::String (row.text)) << row.markdown;
}

TEST_F (AboutFixture, CreditsReadAsTextWithOneLicencePerItem)
{
    AboutPanel panel;
    const auto text = panel.credits.getText();
    for (const auto* mark : { "#", "**", "`" })
        EXPECT_FALSE (text.contains (mark)) << mark;
    // The pictures are ours: no line may give them another licence than the one they carry.
    EXPECT_FALSE (text.contains ("CC BY"));
    juce::StringArray lines;
    lines.addLines (text);
    for (const auto& line : lines)
    {
        int licences = 0;
        for (const auto* licence : { "CC0", "GPL-3.0", "MIT License", "Mozilla Public License" })
            licences += line.contains (licence) ? 1 : 0;
        EXPECT_LE (licences, 1) << line;
    }
}

TEST_F (AboutFixture, CreditsNameTheAuthorsOfTheShippedContent)
{
    // Each shipped IR and capture names its author in its file name: "Name (Author)" or
    // "Name (Author, licence)"; the credits must name every one as the program shows it.
    AboutPanel panel;
    const auto text = panel.credits.getText();
    const auto content = juce::File (VORN_SOURCE_DIR).getChildFile ("assets/content");
    juce::StringArray authors;
    for (const auto& file : content.findChildFiles (juce::File::findFiles, true, "*.nam;*.wav"))
    {
        const auto name = file.getFileNameWithoutExtension();
        auto author = name.fromLastOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false);
        author = author.upToFirstOccurrenceOf (",", false, false).trim();
        author = author.replace ("VORN original", "VORN");
        authors.addIfNotAlreadyThere (vorn::publicText (author));
    }
    EXPECT_GE (authors.size(), 3);
    for (const auto& author : authors)
        EXPECT_TRUE (text.contains (author)) << author;
}
} // namespace about_panel_test
