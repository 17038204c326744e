// The RIZUVIRUR amp: its pick, its channel and voicing levers and their hit test, its status line and lever painter.
#include "AmpPage.h"

#include "AmpUi.h"
#include "engine/RizuvirurAmp.h"
#include "ui/UiClock.h"

namespace vorn::ui
{

using namespace ampui;

namespace
{
// Indexed by channel, so the index must already be clamped to 0 to 2.
const char* const kChannelNames[3] { "CLEAN", "CRUNCH", "BLAST" };

// How long showNote() keeps a note in the status line, in milliseconds.
constexpr float kNoteMs = 2500.0f;

/** The bank that plays a channel and voicing: CLEAN 0/1, CRUNCH 2, BLAST 3/4. */
int bankOf (int channel, int voicing)
{
    // CRUNCH ignores the voicing, so both (1, 0) and (1, 1) give bank 2, while BLAST with voicing
    // 1 gives 4. Inputs must be clamped first: channel 0 to 2, voicing 0 or 1.
    return channel == 0 ? voicing : channel == 1 ? 2 : 3 + voicing;
}
} // namespace

bool AmpPage::bankAvailable (int bank) const
{
    // This does not look at loadedCount, so a bank can count as available while the models are
    // still loading.
    return RizuvirurAmp::bankEmbedded (bank);
}

juce::String AmpPage::rizuvirurStatusLine() const
{
    const auto prefix = u8 ("RIZUVIRUR \xc2\xb7 ");
    // A running note comes before everything else, then the loading message, then the bank in use.
    if ((juce::uint32) UiClock::nowMs() < rizuvirurNoteUntilMs)
        return prefix + rizuvirurNote;
    const int ch = juce::jlimit (0, 2, (int) getParam ("anChannel"));
    const int v = (int) getParam ("anVoicing") > 0 ? 1 : 0;
    const int wanted = bankOf (ch, v);
    if (processor.rizuvirur.loadedCount.load() < 1)
        return prefix + "loading models";
    const int r = processor.rizuvirur.resolveBank (juce::roundToInt (getParam ("anChannel")), juce::roundToInt (getParam ("anVoicing")));
    auto text = prefix + (r >= 0 ? rizuvirurBankName (r) : juce::String ("no models"));
    // Names both banks when the one in use is not the one asked for. With BLAST and voicing 1 the
    // wanted bank is 4; if resolveBank() answers 3, the line shows bank 3 and then says that bank
    // 4 is not delivered yet.
    if (r != wanted)
        text << u8 ("  \xc2\xb7  ") << rizuvirurBankName (wanted) << " not delivered yet";
    return text;
}

void AmpPage::showNote (const juce::String& text)
{
    rizuvirurNote = text;
    // A new note replaces the old one and starts the full time again. stateStamp() compares
    // against this same value to notice the end.
    rizuvirurNoteUntilMs = (juce::uint32) UiClock::nowMs() + (juce::uint32) kNoteMs;
    repaint();
}

void AmpPage::pickCustomAmp (int k)
{
    // Only the RIZUVIRUR entry is handled here; any other index returns with nothing changed.
    if (k < 0 || k >= (int) kCustomAmps.size() || kCustomAmps[(size_t) k].skin != 4)
        return;
    const bool ready = processor.rizuvirur.loadedCount.load() > 0;
    processor.cabLogEvent (juce::String ("USER picked amp ") + kCustomAmps[(size_t) k].name + " (AMP page)"
                           + (ready ? ", models ready" : ", models still loading: the previous amp plays until they are in"));
    {
        const bool savedSwitching = switchingMode;
        switchingMode = true;
        // Puts back the earlier value rather than false, so a pick made while a switch is already
        // running does not end that switch early. It covers only the parameter and cab changes in
        // this block.
        const juce::ScopeGuard restore { [this, savedSwitching] { switchingMode = savedSwitching; } };
        // Read before bassOn is cleared, since the cab is restored only when bass mode was really
        // left.
        const bool wasBass = getParam ("bassOn") > 0.5f;
        // RIVAVOVORA stays underneath RIZUVIRUR in place of the bass head, knobs as they are.
        if ((int) getParam ("ampModel") == 4)
            setParam ("ampModel", 2.0f);
        setParam ("keysOn", 0.0f);
        if (wasBass)
        {
            setParam ("bassOn", 0.0f);
            // The default cab is loaded only if the user's own impulse responses could not be
            // restored.
            if (! processor.restoreUserIrs())
                processor.loadDefaultCab (false);
        }
    }
    setParam ("anOn", 1.0f);
    processor.requestRizuvirurLoad();

    const int ch = juce::jlimit (0, 2, (int) getParam ("anChannel"));
    const int v = (int) getParam ("anVoicing") > 0 ? 1 : 0;
    // If the stored setting has no bank, the first available one is taken, trying BLAST, then
    // CRUNCH, then CLEAN. With none available, channel and voicing stay as they were.
    if (! bankAvailable (bankOf (ch, v)))
    {
        static constexpr int fallback[5][2] { { 2, 0 }, { 2, 1 }, { 1, 0 }, { 0, 0 }, { 0, 1 } };
        for (const auto& f : fallback)
            if (bankAvailable (bankOf (f[0], f[1])))
            {
                setParam ("anChannel", (float) f[0]);
                setParam ("anVoicing", (float) f[1]);
                break;
            }
    }
    refresh();
    repaint();
}

//==============================================================================
void AmpPage::mouseDown (const juce::MouseEvent& e)
{
    const auto p = logical (e);
    if (getParam ("keysOn") > 0.5f)
    {
        const double t = (UiClock::nowMs() - keysBannerStartMs) * 0.001;
        const bool showing = t >= 0.0 && t < 2.5;
        const bool bassHeadFace = (int) getParam ("ampModel") >= 4 && privateSkin() == 0;
        // The hit area sits lower on the bass head face. It is tested only within the same 2.5
        // seconds that keysBannerLevel() uses, so the two limits must change together.
        const juce::Rectangle<float> banner (360.0f, bassHeadFace ? 540.0f : 260.0f, 560.0f, 76.0f);
        if (showing && banner.contains (p))
        {
            // A start far in the past makes the banner's level 0 at once. keysWasOn stays true, so
            // stateStamp() does not start it again.
            keysBannerStartMs = -1e9;
            repaint();
        }
    }
    // A click on the banner is not used up by it and still reaches the RIZUVIRUR controls.
    if (privateSkin() == 4)
        handleRizuvirurClick ({ juce::roundToInt (p.x), juce::roundToInt (p.y) });
}

void AmpPage::handleRizuvirurClick (juce::Point<int> q)
{
    const int ch = juce::jlimit (0, 2, (int) getParam ("anChannel"));
    const int v = (int) getParam ("anVoicing") > 0 ? 1 : 0;
    auto channelAvailable = [this] (int c) {
        return c == 0 ? bankAvailable (0) || bankAvailable (1) : c == 1 ? bankAvailable (2) : bankAvailable (3) || bankAvailable (4);
    };
    auto selectChannel = [&] (int n) {
        if (n == ch)
            return;
        if (! channelAvailable (n))
        {
            showNote (juce::String (kChannelNames[n]) + " models not delivered yet");
            return;
        }
        setParam ("anChannel", (float) n);
        // The voicing is kept if the new channel has it, otherwise the other one is taken, which
        // must exist because the channel was just found available. Going to CRUNCH leaves the
        // voicing alone, so it is still there on the way back.
        if (! bankAvailable (bankOf (n, v)))
            setParam ("anVoicing", (float) (1 - v));
        repaint();
    };
    auto selectVoicing = [&] (int n) {
        if (n == v)
            return;
        if (ch == 1)
        {
            showNote ("CRUNCH has one voicing");
            return;
        }
        const int b = bankOf (ch, n);
        if (bankAvailable (b))
        {
            setParam ("anVoicing", (float) n);
            repaint();
        }
        else
            showNote (rizuvirurBankName (b) + " models not delivered yet");
    };

    // The labels are tested before the levers because the areas overlap: the channel lever's
    // circle reaches x = 282, while its labels start at 278. A point beside the label rows falls
    // through to the circles.
    if (q.x >= 278)
    {
        if (q.x < 358 && q.y >= 390)
        {
            if (q.y < 410)
                return selectChannel (0);
            if (q.y < 426)
                return selectChannel (1);
            if (q.y < 442)
                return selectChannel (2);
        }
        else if (q.x >= 385 && q.x < 421 && q.y >= 394)
        {
            if (q.y < 416)
                return selectVoicing (0);
            if (q.y < 438)
                return selectVoicing (1);
        }
    }
    const auto d2 = [] (juce::Point<int> a, int cx, int cy) { return (a.x - cx) * (a.x - cx) + (a.y - cy) * (a.y - cy); };
    // Squared distance against 22 * 22 = 484, which avoids a square root.
    if (d2 (q, 260, 416) <= 484)
    {
        // Steps to the next channel in a ring and skips a missing one: from CLEAN with no CRUNCH
        // it goes to BLAST.
        const int a = (ch + 1) % 3, b = (ch + 2) % 3;
        if (channelAvailable (a))
            selectChannel (a);
        else if (channelAvailable (b))
            selectChannel (b);
        else   // names the two channels that are missing, in channel order
            showNote (juce::String (kChannelNames[juce::jmin (a, b)]) + " and " + kChannelNames[juce::jmax (a, b)]
                      + " models not delivered yet");
    }
    else if (d2 (q, 370, 416) <= 484)
        selectVoicing (1 - v);
}

void AmpPage::drawLever (juce::Graphics& g, juce::Point<float> c, float position)
{
    // Scales only the travel. The sizes below already contain the factor, for example 11.115385 =
    // 8.5 * 17 / 13, so changing s alone would not resize the lever.
    const float s = 17.0f / 13.0f;
    g.setColour (juce::Colour (0x8c1a1612));
    g.fillEllipse (c.x - 15.561538f, c.y - 12.226923f, 31.123077f, 28.9f);
    const juce::Rectangle<float> base (c.x - 11.115385f, c.y - 11.115385f, 22.230769f, 22.230769f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd8cfc4), c.x - 4.0f, c.y - 6.0f, juce::Colour (0xff6e675e), c.x + 6.0f,
                                             c.y + 8.0f, true));
    g.fillEllipse (base);
    g.setColour (juce::Colour (0x993a3530));
    g.drawEllipse (base, 0.8f);

    // The bat is built around the origin and moved here. A positive position moves it down the
    // page, about 9.15 pixels per unit.
    const auto move = juce::AffineTransform::translation (c.x, c.y - 2.0f + position * 7.0f * s);
    // The gradient is given in page coordinates, because the transform moves only the path. It
    // needs its own centre to follow the bat.
    const float Y = c.y + position * 11.0f * s;
    juce::Path bat;
    bat.addRoundedRectangle (-3.4f, -3.1384615f, 6.8f, 20.923077f, 2.6153846f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff0e6d8), c.x - 3.0f, Y - 8.0f, juce::Colour (0xff7a7268), c.x + 4.0f,
                                             Y + 8.0f, false));
    g.fillPath (bat, move);
    juce::Path shine;
    shine.addRoundedRectangle (-1.496f, -1.0461538f, 1.904f, 11.507692f, 1.5692308f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
    g.fillPath (shine, move);
}
} // namespace vorn::ui
