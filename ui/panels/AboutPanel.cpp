/*
 * Builds the about card and keeps its update controls in step with the shared update state. The
 * credits text is put together once, in the constructor, from built-in lists and an embedded
 * Markdown document. Later changes arrive through the update broadcaster, which leads to a refresh
 * of the buttons and a repaint of the status line. The manual opens from the local content folder
 * when it is there, otherwise from the web.
 */
#include "AboutPanel.h"

#include "VornArt.h"
#include "engine/CaptureCatalog.h"
#include "platform/OpenExternally.h"
#include "store/ContentFolders.h"
#include "store/RigStore.h"
#include "ui/Colours.h"
#include "ui/UpdateCheck.h"
#include "ui/VornLookAndFeel.h"
#include "ui/library/Library.h"

namespace vorn::ui
{

namespace
{
    /** The product's web site when VORN_SITE_HOST does not name another. */
    constexpr const char* kDefaultSiteHost = "vorn.app";
    /** Longest version the DOWNLOAD button names: "DOWNLOAD 12.3.4" still fits its 120 px. */
    constexpr int kMaxVersionOnButton = 6;
    /** Room the status line gives up to DOWNLOAD beside it (the button and its gap). */
    constexpr int kDownloadRoom = 136;

    /** The credits of the content that ships, generated from it: the factory captures and IRs
        by the authors and terms their file names give ("Brutal 4x12 01 ... (Harrowick, CC0)"),
        the files inside the program by the credits table the build reads. */
    constexpr const char* kShippedCredits[] = {
#include "ShippedCredits.inc"
    };

    /** The pictures are drawn by VORN's own generator; each item carries one licence. */
    constexpr const char* kPictureCredits[] = {
        "PHOTO CREDITS (cab mic pictures, modified by VORN: cut out, logos removed, recoloured, relit)",
        "- DYNAMIC 57: VORN art generator, CC0",
        "- DYN 421: VORN art generator, CC0",
        "- CONDENSER 414: VORN art generator, CC0",
        "- DYNAMIC 7B: VORN art generator, CC0",
        "- RIBBON 121: VORN art generator, CC0",
        "- DYNAMIC 20: VORN art generator, CC0",
        "- CONDENSER 87: VORN art generator, CC0",
        "Source: drawn procedurally by VORN's own art generator; every picture is CC0.",
        "",
    };

    // Neighbouring literals with no comma between them join into one entry, so each bullet stays a
    // single line that the text box wraps. A dropped comma would merge two bullets.
    constexpr const char* kGuide[] = {
        "QUICK GUIDE",
        "- HORIZON vs NEUTRON: HORIZON is a noise gate with gentle SUSTAIN levelling (no attack or "
        "blend controls); use it to kill hiss and even out notes. NEUTRON is the full compressor "
        "(SQUEEZE, ATTACK, LEVEL, BLEND); use it to shape pick attack, squash or parallel-compress.",
        "- Load captures: AMP page LOAD CAPTURE (.nam), PRE FX + slot for pedal captures, CAB LOAD "
        "IR (.wav), POST FX Duzoz Udu LOAD IR for reverb spaces.",
    };
} // namespace

AboutPanel::AboutPanel()
{
    credits.setMultiLine (true);
    credits.setReadOnly (true);
    // The font is set before the text because a TextEditor applies it only to text added
    // afterwards.
    credits.setFont (VornLookAndFeel::uiFont (12.5f, false));
    const auto attributions = juce::String::fromUTF8 (VornArt::ATTRIBUTIONS_md, VornArt::ATTRIBUTIONS_mdSize);
    credits.setText (versionLine() + "\n\n" + creditsBlock() + readableText (publicText (attributions)), false);
    credits.moveCaretToTop (false);
    addAndMakeVisible (credits);

    closeButton.onClick = [this]
    {
        // The callbacks are optional, so each is tested before it is called; an empty
        // std::function would throw.
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);

    tipsToggle.onClick = [this]
    {
        if (onShowTips)
            onShowTips (tipsToggle.getToggleState());
    };
    addAndMakeVisible (tipsToggle);

    // The stored choice is shown without a notification, so opening the panel neither rewrites the
    // setting nor starts a check.
    autoCheckToggle.setToggleState (update::autoCheckEnabled(), juce::dontSendNotification);
    autoCheckToggle.setTooltip ("Once a day VORN asks the update server for the latest version number. "
                                "Nothing about you is sent.");
    autoCheckToggle.onClick = [this]
    {
        const bool on = autoCheckToggle.getToggleState();
        // Stored before the check starts, so the new choice is already in place when it runs.
        RigStore::setUiSetting ("updAuto", on);
        // Switching on catches up only when the daily check is due, not at every click.
        if (on)
            update::checkInBackground (false);
    };
    addAndMakeVisible (autoCheckToggle);

    checkNowButton.setTooltip ("Ask the update server now whether a newer version of VORN exists");
    checkNowButton.onClick = [] { update::checkInBackground (true); };
    addAndMakeVisible (checkNowButton);

    downloadButton.getProperties().set ("tint", colours::amber.toString());
    downloadButton.onClick = []
    {
        // The answer may have changed since the button was drawn: read it again.
        const auto s = update::current();
        if (s.available)
            platform::openLink (s.url);
    };
    // Added hidden; refreshUpdate() shows it once an update is available.
    addChildComponent (downloadButton);

    update::changes().addChangeListener (this);

    whatsNewButton.setTooltip ("What changed in this version");
    whatsNewButton.onClick = [this]
    {
        if (onWhatsNew)
            onWhatsNew();
    };
    addAndMakeVisible (whatsNewButton);

    manualButton.setTooltip ("Open the VORN user manual for this version");
    manualButton.onClick = [] { openManual(); };
    addAndMakeVisible (manualButton);

    // Runs last, after registering as a listener, because the broadcaster does not repeat a change
    // that came before this panel existed.
    refreshUpdate();
}

AboutPanel::~AboutPanel()
{
    // The broadcaster keeps a plain pointer to its listener, so it must be dropped before the
    // panel goes.
    update::changes().removeChangeListener (this);
}

void AboutPanel::refreshUpdate()
{
    const auto s = update::current();
    // Visibility also decides the width of statusArea(), so it is settled before the repaint
    // below.
    downloadButton.setVisible (s.available);
    const auto text = s.available ? downloadText (s.latest) : juce::String ("DOWNLOAD");
    if (downloadButton.getButtonText() != text)
    {
        downloadButton.setButtonText (text);
        downloadButton.repaint();
    }
    checkNowButton.setEnabled (update::networkAllowed());
    repaint();
}

void AboutPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshUpdate();
}

juce::String AboutPanel::downloadText (const juce::String& latest)
{
    // "1.10.2" has 6 characters and is shown; "1.10.12" has 7 and leaves the plain label.
    return latest.length() <= kMaxVersionOnButton ? "DOWNLOAD " + latest : juce::String ("DOWNLOAD");
}

juce::String AboutPanel::creditsBlock()
{
    juce::String block;
    // The cab IRs first, then the pictures, then the captures and samples; the guide closes it.
    bool picturesDone = false;
    for (const auto* line : kShippedCredits)
    {
        // The pictures go in just before this heading, and only there. The text must match the
        // generated credits line exactly, so change both together.
        if (! picturesDone && juce::String (line) == "COMMUNITY CAPTURE CREDITS - THANK YOU")
        {
            for (const auto* picture : kPictureCredits)
                block << picture << "\n";
            picturesDone = true;
        }
        // Decoded as UTF-8 so that accented author names survive.
        block << juce::String (juce::CharPointer_UTF8 (line)) << "\n";
    }
    block << "\n";
    for (const auto* line : kGuide)
        block << line << "\n";
    return block << "\n";
}

juce::String AboutPanel::versionLine()
{
    return "VORN " + update::currentVersion();
}

// Collects text in `paragraph` until a blank line, heading or new list item closes it. "- one",
// "two", "" therefore becomes the single line "- one two".
juce::String AboutPanel::readableText (const juce::String& markdown)
{
    // Headings become capitals, the marks around words go, and the lines of one paragraph or one
    // list item are joined so that the text box wraps them to its own width.
    const auto unmarked = [] (juce::String line)
    {
        return line.replace ("**", "").replace ("`", "").trim();
    };
    juce::StringArray lines;
    lines.addLines (markdown);
    juce::String out, paragraph;
    const auto close = [&]
    {
        if (paragraph.isNotEmpty())
            out << paragraph << "\n";
        paragraph.clear();
    };
    for (const auto& raw : lines)
    {
        // Trimming first drops indentation, so nested list items come out at the same level as the
        // others.
        const auto line = raw.trim();
        if (line.isEmpty())
        {
            close();
            // Several blank lines shrink to one, and none is written at the very start.
            if (out.isNotEmpty() && ! out.endsWith ("\n\n"))
                out << "\n";
        }
        else if (line.startsWithChar ('#'))
        {
            close();
            out << unmarked (line.trimCharactersAtStart ("#")).toUpperCase() << "\n";
        }
        else if (line.startsWith ("- ") || line.startsWith ("* "))
        {
            close();
            paragraph = "- " + unmarked (line.substring (2));
        }
        else
        {
            paragraph << (paragraph.isEmpty() ? "" : " ") << unmarked (line);
        }
    }
    // Writes out the last paragraph when the document does not end in a blank line.
    close();
    return out.trimEnd() + "\n";
}

juce::String AboutPanel::statusLine()
{
    return update::statusText();
}

juce::Rectangle<int> AboutPanel::statusArea() const
{
    // At a width of 900 the line is 484 px wide, or 348 with DOWNLOAD showing. Its left edge of
    // 400 clears CHECK NOW, which ends at 388.
    const int right = downloadButton.isVisible() ? 16 + kDownloadRoom : 16;
    return { 400, getHeight() - 76, getWidth() - 400 - right, 28 };
}

juce::File AboutPanel::localManual()
{
    // The file name is only a way to get a path: one parent up is the captures folder, two up is
    // the content root.
    const auto anyCapture = ContentFolders::factoryFile (Library::captures, "x.nam");
    if (anyCapture == juce::File())
        return {};
    return anyCapture.getParentDirectory().getParentDirectory().getChildFile ("VORN User Manual.pdf");
}

juce::String AboutPanel::siteHost()
{
    // Trimmed, so a variable holding only spaces counts as not set.
    const auto over = juce::SystemStats::getEnvironmentVariable ("VORN_SITE_HOST", {}).trim();
    return over.isNotEmpty() ? over : juce::String (kDefaultSiteHost);
}

juce::String AboutPanel::webManualAddress()
{
    // The version is part of the file name, so each release needs its manual published under its
    // own number.
    return "https://" + siteHost() + "/manual/VORN-User-Manual-v" + update::currentVersion() + ".pdf";
}

void AboutPanel::openManual()
{
    const auto manual = localManual();
    // Content can be installed without the PDF, so the file itself is checked before the web is
    // used instead.
    if (manual != juce::File() && manual.existsAsFile())
        platform::openDocument (manual);
    else
        platform::openLink (webManualAddress());
}

void AboutPanel::paint (juce::Graphics& g)
{
    // Pulled in by a pixel so the outline is not clipped at the component's edge.
    const auto card = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (juce::Colour (0xfa141417));
    g.fillRoundedRectangle (card, 10.0f);
    g.setColour (colours::amber.withAlpha ((juce::uint8) 0x8c));
    g.drawRoundedRectangle (card, 10.0f, 1.0f);

    g.setFont (VornLookAndFeel::uiFont (16.0f, true).withExtraKerningFactor (0.2f));
    g.setColour (colours::text);
    g.drawText ("VORN  -  ABOUT & ATTRIBUTIONS", juce::Rectangle<int> (20, 12, 600, 24),
                juce::Justification::centredLeft, false);

    g.setFont (VornLookAndFeel::uiFont (11.0f, false));
    g.setColour (update::current().available ? colours::amber : colours::dim);
    // The last argument shortens text that is too long with an ellipsis, which matters most in the
    // narrower area.
    g.drawText (statusLine(), statusArea(), juce::Justification::centredLeft, true);
}

void AboutPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // The credits end at h - 82, 6 px above the update row at h - 76.
    credits.setBounds (16, 44, w - 32, h - 126);
    autoCheckToggle.setBounds (16, h - 76, 270, 28);
    whatsNewButton.setBounds (w - 136, 12, 120, 24);
    manualButton.setBounds (w - 264, 12, 120, 24);
    checkNowButton.setBounds (292, h - 74, 96, 24);
    // The 120 px width and 16 px right margin are tied to kDownloadRoom and statusArea(); move
    // them together or the status text runs under the button.
    downloadButton.setBounds (w - 136, h - 74, 120, 24);
    closeButton.setBounds (w - 106, h - 40, 90, 28);
    tipsToggle.setBounds (16, h - 40, 240, 28);
}

} // namespace vorn::ui
