#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vorn
{

/** Slot numbers of the processor's parameter access table (`VornProcessor::rawParams`).

    The order is binding: block processing re-points the whole table at once, and the frozen
    snapshot uses the same numbering. A family is one run per field with its members in order
    (read `rawParams[rp::pcapOn + n]`), except the IR EQ of the microphones, which is one record
    per microphone (`rp::micEq + 7 * n + rp::eqLow`, `rp::micEqHz + 3 * n + rp::eqQ`). */
namespace rp
{
    enum : int
    {
        inGain, transpose, ampOn, cpDeep, ecScoop,
        inCal, gateOn, gateThresh, outGain, stereo, oversample,
        hzOn, hzThresh, hzRelease, hzSquash, lpLevel, mtOn, mtGroove, mtVol, mtSub, ppSpeed, ppVol,
        dbOn, dbAmt, dbSpread, dbDrift, dbWidth, dbCenter, dbSpr2, dbWide, keysOn, rtOn, rtFast, rtDrive, rtBal,
        gateTrack, tunerOn, tunerMute, bassOn,
        bxXover, bxLow, bxDi, bxComp, ncOn, ncSqueeze, ncAttack, ncLevel, ncBlend,
        puOn, puDrive, puTone, puLevel, puTight, quOn, quSub, quUp, quDry,
        orOn, orRate, orDepth, orMix, orShimOn, orShim, cpOn, cpSpeed, cpIntensity, cpVolume, cpChorus,
        cpExprOn, cpExpr, ecOn, ecSpeed, ecBlock, orVoice, ecStereo,
        miOn, miMode, miRate, miDepth, miShape, miSync, miDiv, miStereo,
        sgOn, sgFast, sgDrive, sgBal, sgWidth, sgMix, sdOn, sdBits, sdRate, sdAA, sdMix,
        wmOn, wmInterval, wmTreadle, wmHarmony, wmMode, wmRise, wmFall, wmTrig, ncClassic,
        fzOn, fzFuzz, fzTone, fzLevel, fzStarve, fzBass, syOn, syCircuit, syFuzz, syTone, syLevel, syBias,
        syTemp, syGate, pkOn, pk1Freq, pk1Gain, pk1Q, pk2Freq, pk2Gain, pk2Q,
        mgOn, mgRate, mgDepth, mgManual, mgRegen, mgRegenNeg, mgMix, mgWidth, mgMode, mgShape, mgSync,
        ampModel, ampGain, ampBass, ampMid, ampTreble, ampMaster, ampPresence, ampOutput, ampBright,
        capQuality, cabOn, cabAuto, cabType, micBlend, cabStereo,
        eqOn, eqHpf, eqLpf, tlOn, tlSync, tlTime, tlNote, tlFb, tlMix, tlMod, tlHiCut, tlLoCut,
        slOn, slAlgo, slDecay, slSize, slPre, slMix, slDamp, slMod, slShimmer, slShimOn, slFreeze, slShimBloom,
        vlOn, vlKey, vlScale, vlMix,
        dualOn, aLevel, aPan, bLevel, bPan, bPhase, bDelay,

        // Capture pedals 1..4, one run per field.
        pcapOn, pcapIn = pcapOn + 4, pcapLevel = pcapIn + 4,

        // Cab A microphones 1 and 2.
        micOn = pcapLevel + 4, micLevel = micOn + 2, micPos = micLevel + 2, micIrOn = micPos + 2,
        micPan = micIrOn + 2, micInv = micPan + 2, micAlign = micInv + 2,
        cabAutoAlign = micAlign + 2,
        micDist,
        micEq = micDist + 2,                 // two records of seven (eqOn .. eqHc)
        cabTimeAlign = micEq + 14,
        micAngle,

        // Cab B.
        cabBOn = micAngle + 2, cabBType, cabBVoice, cabBPos, cabBDist, cabBAngle, cabBLevel, cabALevel,
        cabBPan, cabBInv, cabBAlign, cabBAutoAlign, cabBAutoLevel, cabBMatch, cabBBlend, cabBIrOn, cabAInv,
        cabBOhms, cabWiring,

        // Cab B microphones 1 and 2 (microphone 1's Pos, IrOn, Dist, Voice and Angle are the
        // cabB* parameters above: those five have two slots on one value).
        micBOn, micBLevel = micBOn + 2, micBInv = micBLevel + 2, micBAlign = micBInv + 2,
        micBEq = micBAlign + 2,              // two records of seven
        micBEqHz = micBEq + 14,              // two records of three (eqLowHz, eqHighHz, eqQ)
        micBPos = micBEqHz + 6, micBIrOn = micBPos + 2, micBDist = micBIrOn + 2, micBVoice = micBDist + 2,
        micBAngle = micBVoice + 2,
        cabBMicBlend = micBAngle + 2, cabBMicAutoAlign,
        micBPan, micBSpkSrc = micBPan + 2,
        cabBSpeaker = micBSpkSrc + 2,

        // 10-band EQ.
        teqOn, teqMode, teqG, teqF = teqG + 10, teqQ = teqF + 10, teqDyn = teqQ + 10, teqThr = teqDyn + 10,
        teqShelfLo = teqThr + 10, teqShelfHi, teqHpfOn, teqHpf, teqLpfOn, teqLpf, teqOut,

        micEqHz,                             // cab A: two records of three
        anOn = micEqHz + 6, anChannel, anVoicing,
        eqBand,                              // graphic EQ bands 1..9

        // Harmony voices 1..4.
        voiceOn = eqBand + 9, voiceStep = voiceOn + 4, voiceLevel = voiceStep + 4, voicePan = voiceLevel + 4,

        hzLegacy = voicePan + 4, fxLoop, qbFreq, qbUltraLo, qbUltraHi, qbEqOn,
        qbEq,                                // bass-amp EQ bands 1..9
        qbChannel = qbEq + 9, bxLink, tlPingPong, tlWidth, ptOn,
        auOn, auVoice, auLevel, auChorus, auPre, auGlide, auTune, auSustain,

        count
    };

    /** Field offsets inside a microphone's IR EQ records. */
    enum : int { eqOnOff, eqLc, eqLow, eqMid, eqFreq, eqHigh, eqHc };
    enum : int { eqLowHz, eqHighHz, eqQ };

    static_assert (count == 416, "the access table has 416 slots");
} // namespace rp

/** The parameter identifier of every slot of the access table, in slot order (416 entries).
    Built once, thread-safely, on first use. */
const std::vector<juce::String>& rawParamIds();

} // namespace vorn
