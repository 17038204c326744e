/*
 * Builds, once per process, the list of parameter identifiers whose positions are meant to match
 * the index constants in rp. Single names are appended as written, while numbered families are
 * expanded through the pid builders, either field by field (runs) or microphone by microphone
 * (records). The order of the calls in buildRawParamIds() is therefore the numbering itself: a
 * name inserted early moves everything behind it, and the constants have to move with it.
 */
#include "RawParamIds.h"

#include "Params.h"

#include <initializer_list>

namespace vorn
{

// These pin the constants, not the list, which must be counted by hand: 185 single names put
// pcapOn at 185, and 4 slots times 3 fields bring micOn to 197.
static_assert (rp::pcapOn == 185 && rp::micOn == 197 && rp::micEq == 214 && rp::cabBOn == 231);
static_assert (rp::micBOn == 250 && rp::micBEq == 258 && rp::micBEqHz == 272 && rp::cabBSpeaker == 294);
static_assert (rp::teqOn == 295 && rp::micEqHz == 354 && rp::anOn == 360 && rp::voiceOn == 372 && rp::hzLegacy == 388);

namespace
{
std::vector<juce::String> buildRawParamIds()
{
    std::vector<juce::String> ids;
    ids.reserve ((size_t) rp::count);

    auto add = [&ids] (std::initializer_list<const char*> names)
    {
        for (auto* name : names)
            ids.emplace_back (name);
    };
    // One run per field, the family's members in order.
    auto runs = [&ids] (int members, std::initializer_list<const char*> fields, auto makeId)
    {
        // Member n of field f lands at start + members * f + n. For the first microphone run,
        // which starts at 197, that gives mic1On 197, mic2On 198, mic1Level 199.
        for (auto* field : fields)
            for (int n = 0; n < members; ++n)
                ids.push_back (makeId (n, field));
    };
    auto micA = [] (int n, const char* field) { return pid::mic (n, field); };
    auto micB = [] (int n, const char* field) { return pid::micB (n, field); };
    // One record per microphone.
    auto records = [&ids] (std::initializer_list<const char*> fields, auto makeId)
    {
        // Here the microphone is the outer loop, so field f of microphone n lands at start +
        // fields * n + f: with seven EQ fields from 214, mic2EqOn is 221.
        for (int n = 0; n < 2; ++n)
            for (auto* field : fields)
                ids.push_back (makeId (n, field));
    };
    const auto eqFields = { "EqOn", "EqLc", "EqLow", "EqMid", "EqFreq", "EqHigh", "EqHc" };
    // Kept apart from eqFields because cab A's three sit far from its other EQ fields (354 against
    // 214), while cab B's follow directly.
    const auto eqHzFields = { "EqLowHz", "EqHighHz", "EqQ" };

    add ({ "inGain", "transpose", "ampOn", "cpDeep", "ecScoop",
           "inCal", "gateOn", "gateThresh", "outGain", "stereo", "oversample",
           "hzOn", "hzThresh", "hzRelease", "hzSquash", "lpLevel", "mtOn", "mtGroove", "mtVol", "mtSub", "ppSpeed",
           "ppVol", "dbOn", "dbAmt", "dbSpread", "dbDrift", "dbWidth", "dbCenter", "dbSpr2", "dbWide", "keysOn",
           "rtOn", "rtFast", "rtDrive", "rtBal",
           "gateTrack", "tunerOn", "tunerMute", "bassOn",
           "bxXover", "bxLow", "bxDi", "bxComp", "ncOn", "ncSqueeze", "ncAttack", "ncLevel", "ncBlend",
           "puOn", "puDrive", "puTone", "puLevel", "puTight", "quOn", "quSub", "quUp", "quDry",
           "orOn", "orRate", "orDepth", "orMix", "orShimOn", "orShim", "cpOn", "cpSpeed", "cpIntensity", "cpVolume",
           "cpChorus", "cpExprOn", "cpExpr", "ecOn", "ecSpeed", "ecBlock", "orVoice", "ecStereo",
           "miOn", "miMode", "miRate", "miDepth", "miShape", "miSync", "miDiv", "miStereo",
           "sgOn", "sgFast", "sgDrive", "sgBal", "sgWidth", "sgMix", "sdOn", "sdBits", "sdRate", "sdAA", "sdMix",
           "wmOn", "wmInterval", "wmTreadle", "wmHarmony", "wmMode", "wmRise", "wmFall", "wmTrig", "ncClassic",
           "fzOn", "fzFuzz", "fzTone", "fzLevel", "fzStarve", "fzBass", "syOn", "syCircuit", "syFuzz", "syTone",
           "syLevel", "syBias", "syTemp", "syGate", "pkOn", "pk1Freq", "pk1Gain", "pk1Q", "pk2Freq", "pk2Gain", "pk2Q",
           "mgOn", "mgRate", "mgDepth", "mgManual", "mgRegen", "mgRegenNeg", "mgMix", "mgWidth", "mgMode", "mgShape",
           "mgSync",
           "ampModel", "ampGain", "ampBass", "ampMid", "ampTreble", "ampMaster", "ampPresence", "ampOutput",
           "ampBright", "capQuality", "cabOn", "cabAuto", "cabType", "micBlend", "cabStereo",
           "eqOn", "eqHpf", "eqLpf", "tlOn", "tlSync", "tlTime", "tlNote", "tlFb", "tlMix", "tlMod", "tlHiCut",
           "tlLoCut", "slOn", "slAlgo", "slDecay", "slSize", "slPre", "slMix", "slDamp", "slMod", "slShimmer",
           "slShimOn", "slFreeze", "slShimBloom", "vlOn", "vlKey", "vlScale", "vlMix",
           "dualOn", "aLevel", "aPan", "bLevel", "bPan", "bPhase", "bDelay" });

    runs (4, { "On", "In", "Level" }, [] (int n, const char* field) { return pid::pcap (n, field); });

    runs (2, { "On", "Level", "Pos", "IrOn", "Pan", "Inv", "Align" }, micA);
    add ({ "cabAutoAlign" });
    runs (2, { "Dist" }, micA);
    records (eqFields, micA);
    add ({ "cabTimeAlign" });
    runs (2, { "Angle" }, micA);

    // Voice, Pos, Dist, Angle and IrOn in this block are also the identifiers of cab B's first
    // microphone.
    add ({ "cabBOn", "cabBType", "cabBVoice", "cabBPos", "cabBDist", "cabBAngle", "cabBLevel", "cabALevel",
           "cabBPan", "cabBInv", "cabBAlign", "cabBAutoAlign", "cabBAutoLevel", "cabBMatch", "cabBBlend",
           "cabBIrOn", "cabAInv", "cabBOhms", "cabWiring" });

    runs (2, { "On", "Level", "Inv", "Align" }, micB);
    records (eqFields, micB);
    records (eqHzFields, micB);
    // For the first microphone micB returns the short names already listed above, so those five
    // identifiers occur twice: "cabBVoice" stands at 233 and again at 284. A search by name
    // therefore has two matches.
    runs (2, { "Pos", "IrOn", "Dist", "Voice", "Angle" }, micB);
    add ({ "cabBMicBlend", "cabBMicAutoAlign" });
    runs (2, { "Pan", "SpkSrc" }, micB);
    add ({ "cabBSpeaker" });

    add ({ "teqOn", "teqMode" });
    // Grouped by field, ten bands each: the G values take 297 to 306, the F values 307 to 316.
    for (auto* field : { "G", "F", "Q", "Dyn", "Thr" })
        for (int n = 0; n < 10; ++n)
            ids.push_back (pid::teq (field, n));
    add ({ "teqShelfLo", "teqShelfHi", "teqHpfOn", "teqHpf", "teqLpfOn", "teqLpf", "teqOut" });

    records (eqHzFields, micA);
    add ({ "anOn", "anChannel", "anVoicing" });
    for (int n = 0; n < 9; ++n)
        ids.push_back (pid::eqBand (n));

    runs (4, { "On", "Step", "Level", "Pan" }, [] (int n, const char* field) { return pid::voice (n, field); });

    add ({ "hzLegacy", "fxLoop", "qbFreq", "qbUltraLo", "qbUltraHi", "qbEqOn" });
    for (int n = 0; n < 9; ++n)
        ids.push_back (pid::qbEq (n));
    add ({ "qbChannel", "bxLink", "tlPingPong", "tlWidth", "ptOn",
           "auOn", "auVoice", "auLevel", "auChorus", "auPre", "auGlide", "auTune", "auSustain" });

    // Checked in debug builds only, and only the total: two swapped names would pass unnoticed.
    jassert ((int) ids.size() == rp::count);
    return ids;
}
} // namespace

const std::vector<juce::String>& rawParamIds()
{
    // The static is initialised by the first caller, which pays for the allocations; later calls
    // just return the reference, valid until the process ends.
    static const std::vector<juce::String> ids = buildRawParamIds();
    return ids;
}

} // namespace vorn
