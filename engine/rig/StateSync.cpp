/*
 * Copies the state tree and a few parameters into the members the chain reads, in the numbered
 * steps of run(). On the main instance chain B is synced midway, once chain A's trims and orders
 * are out. Chain B takes orders, version markers and some extras from its owner's tree and the
 * rest from its own; its rig trim, loudness match, lrTrim and input trim are held at zero or off.
 * The capture slots get their quality and oversampling last.
 */
#include "StateSync.h"

#include "PedalOrder.h"
#include "PostCabOrder.h"
#include "VarNumber.h"
#include "engine/CabTones.h"
#include "engine/VornProcessor.h"

#include <cmath>

namespace vorn
{
namespace
{
/** A number property; absent, not a number or not finite reads as its default. */
double number (const juce::ValueTree& tree, const juce::Identifier& id, double fallback)
{
    const auto* v = tree.getPropertyPointer (id);
    return v == nullptr ? fallback : doubleOr (*v, fallback);
}

// The fallback covers only an absent property: text that is not a number reads as 0.
int integer (const juce::ValueTree& tree, const juce::Identifier& id, int fallback)
{
    const auto* v = tree.getPropertyPointer (id);
    return v == nullptr ? fallback : (int) *v;
}

bool flag (const juce::ValueTree& tree, const juce::Identifier& id, bool fallback)
{
    const auto* v = tree.getPropertyPointer (id);
    return v == nullptr ? fallback : (bool) *v;
}

// Each value is whole on its own, but a reader may meet a new one beside an old one, so settings
// that must change together need to share one word.
template <typename T, typename V>
void publish (std::atomic<T>& target, V value) noexcept
{
    target.exchange ((T) value);
}

// The value is in the parameter's own range, not 0 to 1; an unknown id reads as 0.
float param (const VornProcessor& p, const char* id)
{
    const auto* v = p.apvts.getRawParameterValue (id);
    return v != nullptr ? v->load() : 0.0f;
}

/** Requests a capture oversampling factor; the slot hears of it only when the factor changes. */
void requestFactor (NamSlot& slot, int factor) noexcept
{
    if (slot.osFactor.load() != factor)
        slot.osFactor.exchange (factor);
}
} // namespace

// Thirteen units of four bits take 52 bits. An order starting 2, 0, 1 has 0x102 as its low three
// digits. The cast precedes the shift because a shift of up to 48 would not fit an int.
std::uint64_t StateSync::packPedalOrder (const std::array<int, 13>& order) noexcept
{
    std::uint64_t word = 0;
    for (size_t i = 0; i < order.size(); ++i)
        word |= (std::uint64_t) (order[i] & 0xF) << (4 * i);
    return word;
}

// Four units of two bits fill only the low byte: the order 0, 1, 2, 3 gives 0 + 4 + 32 + 192 =
// 0xE4.
std::uint16_t StateSync::packPostOrder (const std::array<int, 4>& order) noexcept
{
    unsigned word = 0;
    for (size_t i = 0; i < order.size(); ++i)
        word |= (unsigned) (order[i] & 0x3) << (2 * i);
    return (std::uint16_t) word;
}

void StateSync::run (VornProcessor& p)
{
    // Single-threaded by design: the thread that made the processor (the message thread, or the
    // measuring thread that owns a private processor) is the only one that syncs it.
    jassert (std::this_thread::get_id() == p.homeThread);

    const bool chainB = p.isChainB;
    const auto& own = p.apvts.state;
    // Chain B follows chain A's orders, version markers and the marked extras.
    const auto& a = chainB && p.owner != nullptr ? p.owner->apvts.state : own;

    // 1. Rig trim, palm tight, doubler version, loudness match.
    publish (p.rigTrimDb, chainB ? 0.0 : number (own, "rigTrimDb", 0.0));
    // A negative value counts as 0. Chain B leaves its member alone here, since the main instance
    // fills it in step 3.
    const float tight = (float) std::max (number (own, "pmTight", 0.0), 0.0);
    if (! chainB)
        publish (p.pmTight, tight);
    publish (p.binaryVersion.engine, integer (own, "dbVer", 2) == 1 ? 1 : 2);
    publish (p.matchOn, chainB ? false : flag (own, "matchOn", true));
    publish (p.matchDb, chainB ? 0.0 : number (own, "matchDb", 0.0));

    // 2. The orders, each one word so the audio thread never sees half of one.
    publish (p.pedalOrderCode, packPedalOrder (pedalorder::parse (a.getProperty ("pedalOrder", juce::String()).toString())));
    publish (p.postOrderCode, packPostOrder (postcaborder::parse (a.getProperty ("postOrder", juce::String()).toString())));

    // 3. Chain B after chain A's values above.
    if (p.chainB != nullptr)
    {
        p.forceChainBRouting();
        p.chainB->syncNonRealtimeState();
        // Reads the member published in step 1, so it must stay after that step.
        publish (p.chainB->pmTight, p.pmTight.load());
    }

    // 4. Cab A's type.
    p.cabA.setCabType ((int) param (p, "cabType"));

    // 5. Flags and numbers of the rig extras.
    publish (p.cabCleanLows, flag (own, "cabCleanLows", false));
    publish (p.harmWarmth, flag (own, "harmWarmth", true));
    publish (p.cabMatchV, integer (a, "cabMatchV", 2));
    publish (p.fuzzMarker, integer (a, "fuzzV", 2));
    publish (p.wmMarker, integer (a, "wmV", 2));
    // An absent marker counts as current, while the 1 that migrateTree writes for a session
    // without a wmMode child turns the legacy effects on.
    const bool legacyEffects = integer (a, "fxV", 2) < 2;
    publish (p.binaryVersion.legacyEffects, legacyEffects);
    publish (p.legacySpaceRequest, legacyEffects);
    // 1 switches the legacy trims on, 2 neither, and 3 or absent the trim curve, so the two are
    // never on together.
    const int anTrimV = integer (own, "anTrimV", 3);
    p.rizuvirur.legacyTrims.store (anTrimV < 2);
    p.rizuvirur.trimCurve.store (anTrimV > 2);
    publish (p.cabMirrorA, flag (own, "cabMirrorA", false));
    publish (p.tlBalance, flag (own, "tlBalance", false));
    publish (p.lrTrim, chainB ? 0.0 : number (own, "lrTrim", 0.0));
    publish (p.puComp, flag (own, "puComp", false));
    publish (p.pedalTrimFlags, integer (a, "pedU", 0));
    publish (p.quSubDrive, number (own, "quSubDrive", 0.0));
    publish (p.quSubTone, number (own, "quSubTone", 0.0));
    publish (p.quSubGrowl, number (own, "quSubGrowl", 0.0));
    publish (p.quClassic, flag (own, "quClassic", false));
    publish (p.quOc2, flag (own, "quOc2", false));
    publish (p.capTrimDb, number (own, "capTrim", 0.0));
    publish (p.capKnee, number (own, "capKnee", 0.0));
    publish (p.capCutDb, number (own, "capCutDb", 0.0));
    publish (p.capTaper, number (a, "capTaper", 0.0));
    publish (p.cabVoice, flag (own, "cabVoice", false));
    publish (p.hgVoice, juce::jlimit (0, 20, integer (a, "hgVoice", 0)));
    publish (p.headroomGuard, flag (own, "headroomGuard", false));
    publish (p.slRefDecay, number (own, "slRefDecay", 0.0));
    publish (p.slRefSize, number (own, "slRefSize", 0.0));
    const int shim = integer (own, "shimStyle", 0);
    // Styles 6 and 9 pass; any other number becomes 0.
    publish (p.slShimStyle, shim == 6 || shim == 9 ? shim : 0);
    publish (p.slWetHp, number (own, "slWetHp", 0.0));
    publish (p.slWetLp, number (own, "slWetLp", 0.0));
    publish (p.slWetLoDb, number (own, "slWetLoDb", 0.0));
    publish (p.cabSumLows, flag (own, "cabSumLows", false));

    // 6. Input trim.
    float inputTrim = 0.0f;
    // Chain B and setup mode 0 keep a trim of 0. The finite test is needed because jlimit would
    // let a NaN through; a trim of 30 is held at 18.
    if (! chainB && p.getInputSetupMode() != 0)
    {
        const float t = p.getInputTrimDb();
        inputTrim = std::isfinite (t) ? juce::jlimit (-18.0f, 18.0f, t) : 0.0f;
    }
    publish (p.interfaceTrimDb, inputTrim);

    // 7. and 8. Both cabinets' alignment, voices and microphone tones.
    const CabTones tones (
        [&p] (const juce::String& id) -> std::optional<float>
        {
            // An unknown id gives no value rather than the 0 of param(), which keeps a missing
            // parameter distinct from one set to 0.
            if (const auto* v = p.apvts.getRawParameterValue (id))
                return v->load();
            return std::nullopt;
        },
        p.cabA, p.cabB.cab,
        [&p]
        {
            // A declared full rig counts at once, a guessed one only when the answer is 1, and
            // neither without a capture.
            const auto rig = p.ampCaptureFullRig();
            return rig.hasCapture && (rig.declared || (rig.guessed && rig.answer == 1));
        });
    p.cabA.setAutoAlign (param (p, "cabAutoAlign") > 0.5f);
    for (int mic = 0; mic < 2; ++mic)
    {
        p.cabA.setMicVoice (mic, (int) std::lround (param (p, mic == 0 ? "mic1Voice" : "mic2Voice")));
        p.cabA.setTone (mic, tones.micTone (mic));
    }

    // Must come before the lines below that test it: until the second mic is used, cab B's
    // auto-align stays off and that mic gets no voice or tone.
    if (param (p, "cabBm2On") > 0.5f || p.irB2Path.isNotEmpty())
        p.cabBTwoMics = true; // never cleared: the second mic stays in line once it was used
    p.cabB.cab.setAutoAlign (p.cabBTwoMics && param (p, "cabBMicAutoAlign") > 0.5f);
    p.cabB.cab.setCabType (juce::jlimit (0, 2, (int) param (p, "cabBType")));
    p.cabB.cab.setMicVoice (0, (int) std::lround (param (p, "cabBVoice")));
    p.cabB.cab.setTone (0, tones.cabBTone (0));
    if (p.cabBTwoMics)
    {
        p.cabB.cab.setMicVoice (1, (int) std::lround (param (p, "cabBm2Voice")));
        p.cabB.cab.setTone (1, tones.cabBTone (1));
    }
    p.updateDualCabAnalysis (false);

    // 9. Lite captures: the amp capture's quality rules every slot but the capture pedals, which
    // may each be lite on their own.
    const bool lite = (int) param (p, "capQuality") == 1;
    p.frontSlots[VornProcessor::captureAmpSlot].setLite (lite);
    // Pedal numbers as digits: "02" makes the first and third pedals lite. A lite amp capture
    // makes all four lite whatever the text says.
    const auto pedalLite = a.getProperty ("pcapLite", juce::String()).toString();
    for (int k = 0; k < 4; ++k)
        p.frontSlots[(size_t) (VornProcessor::firstPedalSlot + k)].setLite (
            lite || pedalLite.containsChar ((juce::juce_wchar) ('0' + k)));
    for (int s = VornProcessor::vadudaSlot; s <= VornProcessor::vodoveSlot; ++s)
        p.frontSlots[(size_t) s].setLite (lite);
    for (auto& bank : p.rizuvirur.slots)
        for (auto& slot : bank)
            slot.setLite (lite);

    // 10. Built-in amp oversampling.
    const int oversample = juce::jlimit (0, 2, (int) param (p, "oversample"));
    publish (p.oversampleRequest, oversample);

    // 11. Capture oversampling.
    const bool captureOs = juce::SystemStats::getEnvironmentVariable ("VORN_NAM_OS", "1") != "0";
    // Only the exact text "0" in the environment variable gives factor 0. Otherwise an oversample
    // choice of 0 asks for 2, and 1 or 2 asks for 4.
    const int factor = ! captureOs ? 0 : (oversample > 0 ? 4 : 2);
    for (int s : { (int) VornProcessor::captureAmpSlot, (int) VornProcessor::dozoSlot,
                   (int) VornProcessor::rivavovoraSlot, (int) VornProcessor::vodoveSlot })
        requestFactor (p.frontSlots[(size_t) s], factor);
    for (int k = 0; k < 4; ++k)
        requestFactor (p.frontSlots[(size_t) (VornProcessor::firstPedalSlot + k)], factor);
    // This slot gets 0 whatever the setting, so the list above leaves it out.
    requestFactor (p.frontSlots[VornProcessor::vadudaSlot], 0);
    // These slots go no higher than 2: a factor of 4 becomes 2, and 0 stays 0.
    for (auto& bank : p.rizuvirur.slots)
        for (auto& slot : bank)
            requestFactor (slot, std::min (factor, 2));
}

} // namespace vorn
