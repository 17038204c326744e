// The update check: version texts, manifest and what's-new reading, the availability decision,
// and real requests to a small HTTP server on 127.0.0.1 (headers, failures, the daily rhythm,
// the offline switch, a halt during a request, the body cap).

#include "support/EnvScope.h"
#include "support/LocalHttpServer.h"
#include "support/UserDirScope.h"
#include "store/RigStore.h"
#include "ui/UiClock.h"
#include "ui/UpdateCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace update_check_test
{
namespace update = vorn::update;
using vorn::RigStore;

/** Sets an environment variable (or removes it, for a null value) while it lives. */
juce::String manifestJson (const juce::String& latest, const juce::String& url, const juce::String& extra = {})
{
    // The extra text is pasted in unchanged before the closing brace, so a non-empty one has to
    // begin with its own comma. Nothing is escaped, so the arguments must suit a JSON text as they
    // stand.
    return "{\"latest\": \"" + latest + "\", \"url\": \"" + url + "\", \"notes\": \"Faster amps\"" + extra + "}";
}

/** A fresh module over fresh user folders, the process taken for the application (not the test
    runner), and the manifest served by a local server. */
struct UpdateModule : ::testing::Test
{
    // Members are built from top to bottom and destroyed in reverse. The server therefore has to
    // come before the address scope that takes its URL, and the user folders outlive everything
    // below them.
    UserDirScope userDir;
    testnet::LocalHttpServer server;
    EnvScope address { "VORN_UPDATE_URL", server.url().toRawUTF8() };
    // Both switches are cleared so that values set in the shell that runs the tests cannot keep
    // the requests from being made.
    EnvScope online { "VORN_OFFLINE", nullptr };
    EnvScope checks { "VORN_NO_UPDATE_CHECK", nullptr };

    void SetUp() override
    {
        // The state in memory goes first, so that the next call reads the fresh settings. The name
        // has to be replaced because the test runner counts as a quiet host and would make no
        // request, and rearm lifts a halt that is still in force.
        update::forgetStateForTests();
        update::overrideProcessName ("VORN");
        update::rearm();
    }
    void TearDown() override
    {
        // A held answer is let go before the check is halted. The pump then delivers what was
        // already posted while this test's folders still exist, and only after that is the state
        // forgotten, so that nothing leaks into the next test.
        server.release();
        update::halt();
        pump (50);
        update::rearm();
        update::overrideProcessName ({});
        update::forgetStateForTests();
    }

    static void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    /** Pumps messages until the running check has handed its result over (at most 8 s). */
    static void waitForCheck()
    {
        // The loop depends on the exact status text. When no check was started the text differs at
        // once and only the last 40 ms are spent. Running out of rounds (400 x 20 ms) reports
        // nothing here, so the caller's own expectations have to catch it.
        for (int i = 0; i < 400 && update::statusText() == "Checking for updates..."; ++i)
            pump (20);
        pump (40);   // the posted result
    }

    /** A stored answer to start from: 2.0.0, as an earlier good check left it. */
    void storeEarlierAnswer()
    {
        // Going through apply instead of a request leaves the server's request count untouched,
        // which the failure test relies on. Version 2.0.0 is above the running 1.76.51, so this
        // answer is offered as available.
        update::Manifest m;
        m.valid = true;
        m.latest = "2.0.0";
        m.url = "https://vorn.app/download";
        m.notes = "Earlier notes";
        m.whatsNew = { "Old line" };
        update::apply (m, true);
    }
};

TEST (UpdateVersions, ComparesByNumbersAndDropsLettersInsideAPart)
{
    struct Case
    {
        const char *a, *b;
        int expected;
    };
    const Case cases[] = {
        { "1.10", "1.9", 1 },          { "1.9", "1.10", -1 },       { "1.76.51", "v1.76.51.0", 0 },
        { "1.2b3", "1.23", 0 },        { "2", "1.99.99", 1 },       { "V3.0", "3", 0 },
        { " 1.80.1 ", "1.80.0", 1 },   { "", "0", 0 },              { "1..2", "1.0.2", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (update::compareVersions (c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST (UpdateVersions, OnlyDottedNumbersAreValid)
{
    // Validity is stricter than comparison: 1.2b3 and 1..2 can be compared but are refused here. A
    // number of 20 digits still passes, and one of 21 does not.
    for (const char* valid : { "1", "1.76.51", "v2.0", "V10.1", " 1.80.2 ", "12345678901234567890" })
        EXPECT_TRUE (update::isValidVersion (valid)) << valid;
    for (const char* invalid : { "", "v", "1..2", ".1", "1.", "1.2-beta", "1.2b3", "123456789012345678901", "vv1" })
        EXPECT_FALSE (update::isValidVersion (invalid)) << invalid;
    // Other tests here spell this version out in the User-Agent line, the what's-new keys and the
    // "running version" cases, so they have to change together with it.
    EXPECT_EQ (update::currentVersion(), "1.76.51");
}

TEST (UpdateManifest, PlatformOverridesWinKeyByKey)
{
    // The linux object replaces only the address. The version, notes and minimum system still come
    // from the top level, so the expected address holds for a Linux build only.
    const auto m = update::parseManifest (R"({"latest": "1.80.0", "url": "https://vorn.app/mac", "notes": " Top notes ",
                                              "min_os": "10.13", "linux": {"url": "https://vorn.app/linux"}})");
    EXPECT_TRUE (m.valid);
    EXPECT_EQ (m.latest, "1.80.0");
    EXPECT_EQ (m.url, "https://vorn.app/linux");
    EXPECT_EQ (m.notes, "Top notes");
    EXPECT_EQ (m.minOs, "10.13");

    // "latest" may be a number; a plain-http address or a bad version makes the manifest invalid.
    EXPECT_TRUE (update::parseManifest (R"({"latest": 2, "url": "HTTPS://vorn.app"})").valid);
    // The version is good here, so only the address can make the manifest invalid; the next line
    // turns that round. The scheme is matched without regard to case, as the HTTPS address above
    // shows.
    EXPECT_FALSE (update::parseManifest (R"({"latest": "9.0.0", "url": "http://vorn.app"})").valid);
    EXPECT_FALSE (update::parseManifest (R"({"latest": "9.0-rc", "url": "https://vorn.app"})").valid);
    EXPECT_FALSE (update::parseManifest ("[1, 2]").valid);
    EXPECT_FALSE (update::parseManifest ("<html>not json</html>").valid);
    EXPECT_FALSE (update::parseManifest ("{\"latest\": " + juce::String::repeatedString ("[", 65536)).valid)
        << "a body of nested brackets is refused, not read to the end of the stack";

    // Notes are kept to the what's-new list's 18 lines of text: 20,000 line ends would be
    // stored in the settings and read back with them.
    const auto longNotes = update::parseManifest (R"({"latest": "1.80.0", "url": "https://vorn.app", "notes": "a)"
                                                  + juce::String::repeatedString ("\\nb", 20000) + "\"}");
    // The line ends are JSON escapes that the parser turns into real ones. Of the 20,001 lines the
    // first 18 stay, the "a" and 17 times "b": notes that are too long are cut and do not cost the
    // manifest its validity.
    EXPECT_TRUE (longNotes.valid);
    EXPECT_EQ (longNotes.notes, "a" + juce::String::repeatedString ("\nb", 17));
}

TEST (UpdateManifest, WhatsNewLinesAreFoundCleanedAndCapped)
{
    juce::StringArray many;
    // Each line carries its own quotes, so joining them with commas gives the inside of a JSON
    // array.
    for (int i = 1; i <= 25; ++i)
        many.add ("\"line " + juce::String (i) + "\"");
    const auto longLine = juce::String::repeatedString ("x", 125) + "     tail";   // 130 characters
    const auto bullet = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa2 bullet"));

    struct Case
    {
        const char* name;
        juce::String whatsnew;   // the document's keys around "latest" and "url"
        juce::StringArray expected;
    };
    const Case cases[] = {
        { "25 lines keep the first 18", "\"whatsnew\": {\"1.76.51\": [" + many.joinIntoString (",") + "]}",
          [] { juce::StringArray a; for (int i = 1; i <= 18; ++i) a.add ("line " + juce::String (i)); return a; }() },
        { "a long line is cut to 120", "\"whatsnew\": {\"1.76.51\": \"" + longLine + "\"}",
          { juce::String::repeatedString ("x", 120) } },
        { "bullets, tabs, blank lines and line ends",
          "\"whatsnew\": {\"1.76.51\": \"- dash\\r\\n* star\\r" + bullet + "\\n\\t\\n  plain\\tword  \"}",
          { "dash", "star", "bullet", "plainword" } },
        { "a v-prefixed key found by comparison", "\"whatsnew\": {\"1.70\": \"old\", \"v1.76.51\": \"found\"}", { "found" } },
        { "the platform's entry comes first",
          "\"whatsnew\": {\"1.76.51\": \"top\"}, \"linux\": {\"whatsnew\": {\"1.76.51.0\": [\"ours\", 5, \"two\"]}}",
          { "ours", "two" } },
        { "a number entry gives nothing and does not fall back",
          "\"whatsnew\": {\"1.76.51\": \"top\"}, \"linux\": {\"whatsnew\": {\"1.76.51\": 5}}", {} },
        { "no entry for the running version", "\"whatsnew\": {\"1.80\": \"later\"}", {} },
    };
    for (const auto& c : cases)
    {
        const auto m = update::parseManifest ("{\"latest\": \"1.80.0\", \"url\": \"https://vorn.app\", " + c.whatsnew + "}");
        // The manifest stays valid in every case, since an unusable or absent what's-new entry
        // must not cost the user the update itself.
        EXPECT_TRUE (m.valid) << c.name;
        EXPECT_EQ (m.whatsNew, c.expected) << c.name << ": " << m.whatsNew.joinIntoString ("|");
    }
}

TEST_F (UpdateModule, AvailableOnlyForANewerSecureVersionThatIsNotSkipped)
{
    // Each call replaces the answer of the call before, so the cases below do not build on each
    // other until a version is skipped.
    auto offer = [] (const char* latest, const char* url)
    {
        update::Manifest m;
        m.latest = latest;
        m.url = url;
        update::apply (m, true);
        return update::current().available;
    };
    EXPECT_TRUE (offer ("1.80.0", "https://vorn.app/dl"));
    EXPECT_FALSE (offer ("1.76.51", "https://vorn.app/dl")) << "the running version";
    EXPECT_FALSE (offer ("1.70", "https://vorn.app/dl")) << "an older one";
    EXPECT_FALSE (offer ("1.80.0", "http://vorn.app/dl")) << "a plain-http address";

    // The last offer left a plain-http address behind, so the good one is applied again. The skip
    // then has to withdraw it at once, with no new answer coming in.
    offer ("1.80.0", "https://vorn.app/dl");
    update::skipVersion ("1.80.0");
    EXPECT_FALSE (update::current().available);
    EXPECT_EQ (RigStore::uiSetting ("updSkip").toString(), "1.80.0");
    EXPECT_TRUE (offer ("1.80.1", "https://vorn.app/dl")) << "a version past the skipped one";

    // Read back from the settings by a fresh module, as the next start does.
    update::forgetStateForTests();
    EXPECT_EQ (update::current().latest, "1.80.1");
    EXPECT_TRUE (update::current().available);
    EXPECT_EQ (update::statusText(), "VORN 1.80.1 is available");
}

TEST_F (UpdateModule, StoredStampsAndTheStatusLine)
{
    EXPECT_EQ (update::statusText(), "Not checked yet");
    // The status line above has already made the module read its settings, so the state is
    // forgotten after the write to have the new stamp read. A loose conversion of "12ab" would
    // give 12 and pass for a check.
    RigStore::setUiSetting ("updLastCheck", "12ab");
    update::forgetStateForTests();
    EXPECT_EQ (update::statusText(), "Not checked yet") << "a stamp that is not a number is no check";

    // The stored stamp is compared for equality with a later clock reading, which works only if
    // the time does not move on between the two.
    vorn::ui::UiClock::Stepped clock;
    update::Manifest same;
    same.latest = "1.76.51";
    same.url = "https://vorn.app/dl";
    update::apply (same, true);
    EXPECT_TRUE (update::statusText().startsWith ("Up to date (checked ")) << update::statusText();
    EXPECT_EQ (RigStore::uiSetting ("updLastCheck").toString(), juce::String (vorn::ui::UiClock::wallMs()));
}

TEST_F (UpdateModule, ARequestCarriesItsTwoHeaderLinesAndStoresTheAnswer)
{
    server.respond (200, manifestJson ("9.0.0", "https://vorn.app/download",
                                       ", \"whatsnew\": {\"1.76.51\": [\"Fetched one\", \"Fetched two\"]}"));
    // No messages are pumped afterwards: the answer has to be in the state and in the settings by
    // the time the blocking call returns.
    update::checkNowBlocking (5000);

    const auto head = server.lastRequest();
    EXPECT_TRUE (head.startsWith ("GET /version.json ")) << head;
    // The line ends on both sides pin the header to a whole line of its own, so a longer value or
    // a header that merely contains this text would not match.
    EXPECT_TRUE (head.contains ("\r\nUser-Agent: VORN/1.76.51 (linux)\r\n")) << head;
    EXPECT_TRUE (head.contains ("\r\nCache-Control: no-cache\r\n")) << head;

    const auto s = update::current();
    EXPECT_TRUE (s.available);
    EXPECT_EQ (s.latest, "9.0.0");
    EXPECT_EQ (s.notes, "Faster amps");
    EXPECT_EQ (update::whatsNewFor ("1.76.51"), juce::StringArray ({ "Fetched one", "Fetched two" }));
    EXPECT_EQ (RigStore::uiSetting ("updLatest").toString(), "9.0.0");
    // The list is stored as one text joined by line ends, next to the version it belongs to.
    EXPECT_EQ (RigStore::uiSetting ("updWhatsNewFor").toString(), "1.76.51");
    EXPECT_EQ (RigStore::uiSetting ("updWhatsNew").toString(), "Fetched one\nFetched two");
}

TEST_F (UpdateModule, AFailedCheckNamesTheHostAndKeepsTheEarlierAnswer)
{
    struct Case
    {
        const char* name;
        int status;
        juce::String body;
    };
    // The 404 comes with a perfectly good manifest, so there the status alone has to refuse it.
    // The other cases answer 200 and have to fail on their content.
    const Case cases[] = {
        { "404", 404, manifestJson ("9.0.0", "https://vorn.app/download") },
        { "not JSON", 200, "<html>maintenance</html>" },
        { "a plain-http url", 200, manifestJson ("9.0.0", "http://vorn.app/download") },
        { "a bad version", 200, manifestJson ("9.0-beta", "https://vorn.app/download") },
        { "an empty body", 200, "" },
        { "a list at the top", 200, "[\"9.0.0\"]" },
    };
    for (const auto& c : cases)
    {
        // The round before ended by skipping 2.0.0, which would hide the earlier answer. The
        // setting is removed before the state is forgotten, so that the reread finds no skip.
        RigStore::removeUiSetting ("updSkip");
        update::forgetStateForTests();
        storeEarlierAnswer();
        server.respond (c.status, c.body);
        update::checkNowBlocking (5000);
        const auto s = update::current();
        EXPECT_TRUE (s.available) << c.name << ": the notice of the earlier answer stays";
        EXPECT_EQ (s.latest, "2.0.0") << c.name;
        EXPECT_EQ (s.url, "https://vorn.app/download") << c.name;
        EXPECT_EQ (s.notes, "Earlier notes") << c.name;
        EXPECT_EQ (update::whatsNewFor ("1.76.51"), juce::StringArray ("Old line")) << c.name;
        EXPECT_EQ (RigStore::uiSetting ("updLatest").toString(), "2.0.0") << c.name;
        EXPECT_NE (RigStore::uiSetting ("updLastCheck").toString(), "") << c.name << ": still the day's check";
        update::skipVersion ("2.0.0");   // nothing offered: the status line shows the failure
        EXPECT_EQ (update::statusText(), "Couldn't reach 127.0.0.1 (will try again later)") << c.name;
    }
    // One request for each case means that a failed check does not ask a second time by itself.
    EXPECT_EQ (server.requestCount(), (int) std::size (cases));
}

TEST_F (UpdateModule, TheAutomaticCheckRunsOnceADay)
{
    // The stamps below are worked out from the clock, so it has to stand still for the 24-hour
    // case to lie exactly on the limit.
    vorn::ui::UiClock::Stepped clock;
    server.respond (200, manifestJson ("9.0.0", "https://vorn.app/download"));
    constexpr juce::int64 hour = 3600000;
    struct Case
    {
        const char* name;
        // The value -1 is also the mark for "never checked" and is stored as 0, so a case cannot
        // use it to mean one millisecond ahead.
        juce::int64 lastCheckAgo;   // before now; negative: ahead of now
        bool checks;
    };
    // At 23 hours, 82,800,000 ms, the check is not due; at 24 hours, 86,400,000 ms, it is, so the
    // limit itself counts as due. A stamp one hour ahead is tolerated, while one two days ahead is
    // disregarded, so a clock that was once set wrong does not hold checks back until that date.
    const Case cases[] = {
        { "never checked", -1, true },           { "23 hours ago", 23 * hour, false },
        { "24 hours ago", 24 * hour, true },     { "two days ahead", -48 * hour, true },
        { "an hour ahead", -hour, false },
    };
    for (const auto& c : cases)
    {
        // The server counts over the whole test, so each case measures only its own increase.
        const int before = server.requestCount();
        update::forgetStateForTests();
        RigStore::setUiSetting ("updLastCheck", c.lastCheckAgo == -1 ? juce::String ("0")
                                                                    : juce::String (vorn::ui::UiClock::wallMs() - c.lastCheckAgo));
        update::checkInBackground (false);
        waitForCheck();
        EXPECT_EQ (server.requestCount() - before, c.checks ? 1 : 0) << c.name;
    }

    // Switched off, only a forced check asks.
    RigStore::setUiSetting ("updAuto", false);
    // With the stamp at 0 a check would be due, so only the switch can be what holds it back.
    RigStore::setUiSetting ("updLastCheck", "0");
    update::forgetStateForTests();
    const int before = server.requestCount();
    update::checkInBackground (false);
    waitForCheck();
    EXPECT_EQ (server.requestCount(), before);
    update::checkInBackground (true);
    waitForCheck();
    EXPECT_EQ (server.requestCount(), before + 1);
    EXPECT_TRUE (update::current().available);
}

TEST_F (UpdateModule, OfflineOrInATestHostNoRequestIsMade)
{
    server.respond (200, manifestJson ("9.0.0", "https://vorn.app/download"));
    {
        // Each block ends its scope before the next cause is tried, so every cause has to stop the
        // check alone. The checks are forced, which shows that forcing does not get past any of
        // them.
        EnvScope offline ("VORN_OFFLINE", "1");
        EXPECT_FALSE (update::networkAllowed());
        update::checkInBackground (true);
        waitForCheck();
    }
    {
        EnvScope noCheck ("VORN_NO_UPDATE_CHECK", "yes");
        update::checkInBackground (true);
        waitForCheck();
    }
    for (const char* host : { "vorn_tests", "pluginval", "AUValTool" })
    {
        update::overrideProcessName (host);
        EXPECT_TRUE (update::quietHost()) << host;
        update::checkInBackground (true);
        waitForCheck();
    }
    // An empty name brings back the real process name.
    update::overrideProcessName ({});
    EXPECT_TRUE (update::quietHost()) << "the test runner itself";

    // The server had a good answer ready throughout, so a single request that slipped out would
    // show up here. The void stamp below shows that a refused check does not use up the day's
    // check.
    EXPECT_EQ (server.requestCount(), 0);
    EXPECT_EQ (update::statusText(), "Not checked yet");
    EXPECT_TRUE (RigStore::uiSetting ("updLastCheck").isVoid());
}

TEST_F (UpdateModule, AHaltDuringAHeldRequestReturnsAndStoresNothing)
{
    server.respond (200, manifestJson ("9.0.0", "https://vorn.app/download"));
    // The server keeps the request unanswered, so the halt is sure to meet it in flight.
    server.hold();
    update::checkInBackground (true);
    // This waits up to 2 s by sleeping and not by pumping, so the request has to reach the server
    // while the message thread is blocked. Without a held request the timing below would prove
    // nothing, hence the ASSERT.
    for (int i = 0; i < 200 && ! server.isHoldingOne(); ++i)
        juce::Thread::sleep (10);
    ASSERT_TRUE (server.isHoldingOne());

    const auto started = juce::Time::getMillisecondCounterHiRes();
    // The server is still holding its answer here and is released only afterwards, so the halt
    // cannot have returned because a reply came in.
    update::halt();
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - started;
    EXPECT_LT (tookMs, 4000.0) << "the request in flight is cancelled, not waited out";
    server.release();
    // Gives a late answer the chance to be delivered; it must not change the state or the
    // settings.
    pump (100);

    EXPECT_FALSE (update::current().available);
    EXPECT_TRUE (RigStore::uiSetting ("updLastCheck").isVoid());
    EXPECT_TRUE (RigStore::uiSetting ("updLatest").isVoid());

    // The first main instance of a new run lets checks work again.
    update::rearm();
    update::checkInBackground (true);
    waitForCheck();
    EXPECT_TRUE (update::current().available);
}

TEST_F (UpdateModule, ALongBodyIsReadOnlyToItsCap)
{
    // A good manifest followed by 64 MB of spaces: the read stops at 262,144 bytes, long before
    // the server gets it all out, and the manifest in the first 65,536 characters counts.
    server.respondPadded (manifestJson ("9.0.0", "https://vorn.app/download"), (size_t) 64 << 20);
    update::checkNowBlocking (5000);
    EXPECT_TRUE (update::current().available);
    pump (100);
    // The bound of 16 MB lies far above the cap because socket buffers accept bytes that the
    // client never reads. It is still only a quarter of the 64 MB on offer.
    EXPECT_LT (server.lastBodyBytesSent(), (size_t) 16 << 20);
}
} // namespace update_check_test
