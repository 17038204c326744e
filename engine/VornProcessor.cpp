#include "VornProcessor.h"

#include "VornArt.h"
#include "dsp/amp/BuiltinGainTaper.h"
#include "dsp/cab/SpeakerLoad.h"
#include "AudioThreadNews.h"
#include "engine/stages/AmpGainTaper.h"
#include "engine/stages/RigReset.h"
#include "engine/stages/AmpStage.h"
#include "engine/stages/BassSplitStage.h"
#include "BlockMeters.h"
#include "BuiltInCaptures.h"
#include "CabLogger.h"
#include "engine/stages/CabOutputCorrections.h"
#include "engine/stages/CabStage.h"
#include "DualCabOutputAnalysis.h"
#include "engine/stages/DualCabStage.h"
#include "DualLink.h"
#include "engine/stages/DualRigMix.h"
#include "FaultRecovery.h"
#include "engine/stages/GateStage.h"
#include "engine/stages/InputStage.h"
#include "engine/stages/KeysStage.h"
#include "engine/stages/OutputClip.h"
#include "MidiControl.h"
#include "ParameterFreeze.h"
#include "Params.h"
#include "UpdateWorkerHooks.h"
#include "engine/stages/PedalBoardStage.h"
#include "engine/stages/PostCabStage.h"
#include "engine/stages/PostStages.h"
#include "engine/stages/PracticeStage.h"
#include "engine/stages/SwapFade.h"
#include "engine/factory/RigApply.h"
#include "engine/factory/RigCatalog.h"
#include "engine/rig/CaptureFiles.h"
#include "engine/rig/CaptureSearch.h"
#include "engine/rig/FullRigChoices.h"
#include "engine/rig/InputSetup.h"
#include "engine/rig/IrFiles.h"
#include "engine/rig/PedalOrder.h"
#include "engine/rig/PostCabOrder.h"
#include "engine/rig/VarNumber.h"
#include "engine/rig/RigFiles.h"
#include "engine/rig/RigLoading.h"
#include "engine/rig/RigMeasurement.h"
#include "engine/rig/RigTree.h"
#include "engine/rig/RigTreeApply.h"
#include "engine/rig/SessionChunk.h"
#include "engine/rig/SessionMigrations.h"
#include "engine/rig/SessionRestore.h"
#include "engine/rig/StateFingerprint.h"
#include "engine/rig/StateSync.h"
#include "engine/stages/TransposeStage.h"
#include "TransportGuard.h"
#include "engine/stages/VodoveStage.h"
#include "engine/stages/VoduruStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
 #include <xmmintrin.h>
#endif

namespace vorn
{

std::atomic<int> liveTopInstances { 0 };

//==============================================================================
VornProcessor::VornProcessor (bool isChainBInstance) : VornProcessor (Options { isChainBInstance, true }) {}

VornProcessor::VornProcessor (Options options)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "VORN", createParameterLayout()),
      isChainB (options.chainB),
      selfDriven (options.selfDriven)
{
    // The amp capture listens for drive compression; the capture amp and the three built-in amps
    // that saturate measure their saturation and run the hiss limiter. Pedal captures and the
    // bass amp's capture keep both off.
    frontSlots[captureAmpSlot].driveCompProbe = true;
    for (int s : { (int) captureAmpSlot, (int) vadudaSlot, (int) dozoSlot, (int) rivavovoraSlot })
        frontSlots[(size_t) s].hissLimit = true;

    // The first live main instance lets the update check run again after an earlier last one
    // stopped it.
    if (! isChainB && selfDriven && liveTopInstances++ == 0)
        UpdateWorkerHooks::firstMainInstanceStarted();

    BuiltInCaptures::load (*this);

    // A lone chain B's only rig, the base rig, plays the built-in stereo cabinet. Otherwise the
    // cabinet waits for the start rig (startMainInstance), which loads the built-in one only when
    // the rig keeps it, on both chains: loaded here, it would mostly be cleared again at once.
    if (isChainB && ! options.owned)
        loadDefaultCab (false);

    // The first rig: the factory start rig, or the base rig in chain B. Both write the full
    // chain-A set, since chain B's shared parameters are forced once chain B is attached.
    if (isChainB)
        applyBaseRig (apvts, false);
    else
        applyRig (apvts, startRigIndex(), false);

    auto& state = apvts.state;
    state.setProperty ("rigName", isChainB ? "CHUGS" : "BLUES CRUNCH", nullptr);
    state.setProperty ("rigKind", "factory", nullptr);
    state.setProperty ("dbVer", 2, nullptr);
    state.setProperty ("brightV", 2, nullptr);

    fillParameterTable();
    ampTapRaw = apvts.getRawParameterValue ("ampTap");
    cabOhmsRaw = apvts.getRawParameterValue ("cabOhms");
    resetMidiMapToDefaults();

    registerParameterListeners();
    createOversamplers();

    if (! isChainB)
    {
        startMainInstance();
        // A private instance measures the rig alone, whatever the player's interface needs.
        if (selfDriven)
            InputSetup::restoreAtStartup (*this);   // standalone application only
    }
}

void VornProcessor::fillParameterTable()
{
    rawParams.fill (nullptr);
    rawParamsLive.fill (nullptr);
    rawParamsFrozen.fill (nullptr);
    for (auto& v : frozenValues)
        v.store (0.0f);
    paramsFrozen = false;
    rawParamsReady = false;

    const auto& ids = rawParamIds();
    for (size_t i = 0; i < ids.size(); ++i)
    {
        rawParams[i] = apvts.getRawParameterValue (ids[i]);
        jassert (rawParams[i] != nullptr);
    }

    // The companion tables are fixed from here on: the live one is what other threads read.
    rawParamsLive = rawParams;
    for (size_t i = 0; i < rawParams.size(); ++i)
        rawParamsFrozen[i] = rawParamsLive[i] != nullptr ? &frozenValues[i] : nullptr;
    rawParamsReady = true;
}

void VornProcessor::registerParameterListeners()
{
    // Only the settings that change the non-realtime state (cabinet, capture quality, oversampling,
    // routing and amp choice) are listened to; everything else the chain reads through the table.
    juce::StringArray ids { "cabType", "capQuality", "oversample", "dualOn", "bassOn", "keysOn", "ampModel" };
    for (int n = 0; n < 2; ++n)
        for (auto* field : { "Dist", "EqOn", "EqLc", "EqLow", "EqMid", "EqFreq", "EqHigh", "EqHc", "Voice", "Angle",
                             "EqLowHz", "EqHighHz", "EqQ" })
            ids.add (pid::mic (n, field));
    ids.addArray ({ "cabBOhms", "cabWiring", "cabBOn", "cabBType", "cabBVoice", "cabBDist", "cabBAngle", "cabBInv",
                    "cabBIrOn" });
    for (int n = 0; n < 2; ++n)
        for (auto* field : { "SpkSrc", "On", "Level", "Inv", "EqOn", "EqLc", "EqLow", "EqMid", "EqFreq", "EqHigh",
                             "EqHc", "EqLowHz", "EqHighHz", "EqQ", "Pos", "IrOn", "Dist", "Voice", "Angle" })
        {
            const juce::String f (field);
            // Microphone 1's position, IR switch, distance, voice and angle are cab B's own
            // parameters, registered above (or, for the position, not listened to).
            if (n == 0 && (f == "Pos" || f == "IrOn" || f == "Dist" || f == "Voice" || f == "Angle"))
                continue;
            ids.add (pid::micB (n, field));
        }
    ids.addArray ({ "cabBMicBlend", "cabBMicAutoAlign", "cabBSpeaker", "cabSpk2", "cabSpkSrc", "cabSpkSrc2",
                    "ampTap", "cabOhms" });

    jassert (ids.size() == 83);
    for (const auto& id : ids)
        apvts.addParameterListener (id, this);
}

void VornProcessor::createOversamplers()
{
    using OS = juce::dsp::Oversampling<float>;
    for (size_t exponent : { (size_t) 1, (size_t) 2 })
        oversamplers[exponent] = std::make_unique<OS> (1, exponent, OS::filterHalfBandPolyphaseIIR, true, true);
}

void VornProcessor::startMainInstance()
{
    chainB = std::make_unique<VornProcessor> (Options { true, selfDriven, true });
    chainB->owner = this;
    if (selfDriven)
        startTimer (kTimerMs);

    chainB->apvts.state.removeProperty ("rigName", nullptr);
    if (auto* model = chainB->apvts.getParameter ("ampModel"))
        model->setValueNotifyingHost (model->convertTo0to1 (1.0f)); // DOZO

    // The dual rig mix forces these chain-B values every chunk, straight into their atomics.
    {
        size_t k = 0;
        for (auto* id : { "gateOn", "eqOn", "teqOn", "tlOn", "slOn", "vlOn", "inCal" })
            chainBForced[k++] = chainB->apvts.getRawParameterValue (id);
    }
    forceChainBRouting();

    if (selfDriven)
    {
        audioThreadNews = std::make_unique<AudioThreadNews> (*this);
        audioThreadNews->startTimer (AudioThreadNews::kPeriodMs);
    }

    // The factory start rig with its files (chain B follows it); what is missing of the factory
    // content waits for the editor. Then the player's own default rig, when one is set.
    pendingNotice = loadFactoryRigFull (startRigIndex());
    apvts.state.setProperty ("rigName", "BLUES CRUNCH", nullptr);
    loadStartupDefault();

    if (selfDriven && juce::SystemStats::getEnvironmentVariable ("VORN_NO_CABLOG", {}).isEmpty())
    {
        cabLogger = std::make_unique<CabLogger> (*this);
        cabLogger->startTimer (CabLogger::kPeriodMs);
    }
}

VornProcessor::~VornProcessor()
{
    cabLogger.reset(); // events queued after its last tick are lost
    alive->store (false);
    if (matchPool != nullptr)
        matchPool->removeAllJobs (true, 20000);
    stopTimer();
    audioThreadNews.reset();
    cancelPendingUpdate();
    for (auto* p : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            apvts.removeParameterListener (withId->getParameterID(), this);

    // The last main instance stops the update worker, so no check outlives the engine.
    if (! isChainB && selfDriven && --liveTopInstances == 0)
        UpdateWorkerHooks::lastMainInstanceGone();
}

//==============================================================================
float VornProcessor::builtinGainCutDb (int model, float gain) noexcept
{
    return dsp::BuiltinGainTaper::cutDb (model, gain);
}

namespace
{
/** Sizes a buffer for the chain: kept when its shape is right, zeroed and reused when its memory is
    large enough, else reallocated zeroed. */
void reuseOrReallocate (juce::AudioBuffer<float>& buffer, int channels, int samples)
{
    if (buffer.getNumChannels() == channels && buffer.getNumSamples() == samples)
        return;
    buffer.setSize (channels, samples, false, true, true);
    buffer.clear();
}

/** A linear ramp of t seconds, snapped to its target. */
template <typename Smoothed>
void snapRamp (Smoothed& ramp, double rate, double seconds)
{
    ramp.reset (rate, seconds);
}

int powerOfTwoAtLeast (int n)
{
    int size = 1;
    while (size < n)
        size <<= 1;
    return size;
}

#if defined(__SSE__) || defined(__x86_64__)
/** Flush-to-zero and denormals-are-zero for one block; the caller's mode comes back afterwards. */
struct FloatModeScope
{
    FloatModeScope() noexcept : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040); }
    ~FloatModeScope() { _mm_setcsr (saved); }
    const unsigned int saved;
};
#else
using FloatModeScope = juce::ScopedNoDenormals;
#endif

} // namespace

void VornProcessor::prepareToPlay (double newSampleRate, int blockSize)
{
    // Publish: the request makes the first chunk after a preparation fade in.
    ++prepareCount;
    // A new stream holds nothing of the one before: the preparation reads the live values.
    ParameterFreeze::restart (*this);
    sampleRateAtomic.store (newSampleRate);
    hostBlockAtomic.store (blockSize);
    requestReprepareBothChains();

    sampleRate = newSampleRate;
    hostBlock = blockSize;
    swapMuteCount = 0;
    swapForced = false;
    if (silentStartRequest.exchange (false))
        swapGain = 0.0f;   // nothing is playing: the swap fade brings the sound in from silence
    faultFlag = false;
    internalBlock = blockSize >= 33 ? blockSize : 32;

    reuseOrReallocate (chainBuffer, 2, internalBlock);
    reuseOrReallocate (monoWorkBuffer, 2, internalBlock);
    reuseOrReallocate (conditionedInput, 1, internalBlock);
    reuseOrReallocate (dryBuffer, 2, internalBlock);
    fadeStep = 1.0f / (0.015f * (float) sampleRate);

    // Speaker voicings of the amp stage: the clean ones designed, the high-gain ones at rest until
    // the cabinet stage picks a variant.
    for (auto& bank : cleanVoice)
        dsp::CleanSpeakerVoice::design (bank, sampleRate);
    for (auto& bank : highGainVoice)
        for (auto& section : bank)
        {
            section.peak (sampleRate, std::min (0.49 * sampleRate, 1000.0), 1.0, 0.0);
            section.reset();
        }
    voiceCurrent = false;
    voiceMix = 0.0f;
    voiceWait = 0;
    hgMix = 0.0f;
    hgVariant = 0;
    hgCount = 6;
    hgWait = 0;

    for (auto& section : dualCrossoverLow)
    {
        section.lowPass (sampleRate, 120.0, 0.70710678);
        section.reset();
    }
    for (auto& section : dualCrossoverHigh)
    {
        section.highPass (sampleRate, 120.0, 0.70710678);
        section.reset();
    }

    bassAmountMemory = -1.0f;
    unitFade.fill (0.0f);
    ampModelActive = -1;
    rizuvirurBankActive = -1;
    inputGate.prepare (sampleRate);
    gateFade = 0.0f;
    ampHold = 0;
    ampFresh = ampOutFresh = true;
    ampDriveSnapped = ampOutCapLoaded = false;
    ampDriveSnapCount = ampOutCapCount = 0;
    dozoEqRate = 0.0;
    bassFollowOn = false;
    bassFollowGain = 1.0f;
    levelTestPeak = 0.0f;
    levelTestFill = 0;
    gateLevel.store (1.0f);
    // The tuner reads the newest samples behind this index; a new preparation starts the ring over.
    tunerRingWrite.store (0, std::memory_order_relaxed);
    ampMix = 1.0f;
    for (auto* ramp : { &driveGain, &brightBlend, &monoAmount })
        snapRamp (*ramp, sampleRate, 0.02);
    for (int j = 0; j < 4; ++j)
    {
        snapRamp (captureInGain[(size_t) j], sampleRate, 0.02);
        snapRamp (captureOutGain[(size_t) j], sampleRate, 0.02);
    }

    // Capture slots: the amp capture and the built-in amps, then the capture pedals.
    frontSlots[captureAmpSlot].prepare (sampleRate, internalBlock);
    for (int s = vadudaSlot; s <= vodoveSlot; ++s)
        frontSlots[(size_t) s].prepare (sampleRate, internalBlock);
    // Amp-stage input filters and the bright switch.
    inputHp70.highPass (sampleRate, 70.0, 0.7);
    inputHp70.reset();
    inputHp35.highPass (sampleRate, 35.0, 0.7071);
    inputHp35.reset();
    brightPeak.reset();
    brightCap.prepare (sampleRate);
    brightPeakReady = -1.0f;

    for (int s = firstPedalSlot; s < vadudaSlot; ++s)
        frontSlots[(size_t) s].prepare (sampleRate, internalBlock);
    horizon.prepareToPlay (sampleRate);
    palmTight.prepare (sampleRate);
    hissTamer.prepare (sampleRate);
    for (auto& unit : neutron)
        unit.prepareToPlay (sampleRate);
    fuzzSlot.prepare (sampleRate, internalBlock);
    pulsar.prepare (sampleRate);
    crescent.prepare (sampleRate);
    orbit.prepare (sampleRate, internalBlock);
    cepheid.prepare (sampleRate);
    vodove.prepare (sampleRate);
    for (auto& unit : vodoveLoop)
        unit.prepare (sampleRate);
    whammy.prepare (sampleRate);
    TransposeStage::prepare (*this);

    snapRamp (tunerMuteGain, sampleRate, 0.02);

    // Keys path and amp bypass.
    keysBuffer.setSize (2, internalBlock);
    keysPedalBuffer.setSize (1, internalBlock);
    if (! keysPedalBuffer.hasBeenCleared())
        keysPedalBuffer.clear();
    keysPedalMix = 0.0f;
    keysChainIdle = false;
    keysRotary.prepare (sampleRate);
    ampDryBuffer.setSize (1, internalBlock);
    ampBypassing = ampBypassed = raw (rp::ampOn) <= 0.5f;
    if (ampBypassed)
        ampMix = 0.0f;
    snapRamp (keysMix, sampleRate, 0.03);
    keysMix.setCurrentAndTargetValue (! isChainB && raw (rp::keysOn) > 0.5f ? 1.0f : 0.0f);
    snapRamp (keysGain, sampleRate, 0.03);

    // Bass mode.
    for (auto& section : bassLowpass)
        section.reset();
    for (auto& section : bassHighpass)
        section.reset();
    bassXoverDesigned = -1.0f;
    bassSplitWritten = false;
    bassXoverHz = raw (rp::bxXover);
    for (auto* ramp : { &bassAmount, &bassLowGain, &bassDiGain })
        snapRamp (*ramp, sampleRate, 0.03);
    std::fill (bassRing.begin(), bassRing.end(), 0.0f);
    bassRingWrite = 0;
    reuseOrReallocate (bassSplit, 2, internalBlock);

    const auto orbitLength = (size_t) std::max (64, (int) (0.021 * sampleRate));
    orbitHistory.assign (orbitLength, 0.0f);
    orbitScratch.assign (orbitLength, 0.0f);
    orbitHistoryWrite = 0;

    captureToneStack.prepare (sampleRate);
    if (! isChainB)
        rizuvirur.prepare (sampleRate, internalBlock); // chain B never plays the multi-capture amp
    qbTone.prepare (sampleRate);
    qbClean.prepare (sampleRate);
    qbDriveGain.reset ((int) std::lround (0.08 * sampleRate));
    qbDriveGain.setCurrentAndTargetValue (qbDriveGain.getTargetValue());
    qbCleanBuffer.assign ((size_t) std::max (1, internalBlock), 0.0f);
    qbCleanReady = false;
    qbChannelTarget = raw (rp::qbChannel) >= 0.5f ? 1 : 0;
    qbMix = (float) qbChannelTarget;
    qbHold = 0;
    CabOutputCorrections::prepare (*this);

    // Cabinet stage: the loudness match at rest with its fast window armed, the analysis and
    // clean-up filters marked for design, and cab A at the new rate (its IRs survive).
    matchFastCoef = (float) std::exp (-1.0 / (1.5 * sampleRate));
    matchGlideCoef = (float) std::exp (-1.0 / (0.25 * sampleRate));
    matchSlowCoef = std::exp (-1.0 / (40.0 * sampleRate));
    matchKeyAttack = (float) std::exp (-1.0 / (0.001 * sampleRate));
    matchKeyRelease = (float) std::exp (-1.0 / (0.3 * sampleRate));
    resetCabLevel (true);
    distCompGain = 1.0f;
    cabAInvFade = raw (rp::cabAInv) > 0.5f ? 1.0f : 0.0f;
    cabMix = raw (rp::cabOn) > 0.5f ? 1.0f : 0.0f;
    chainStereo = false;
    cabTopHpRate = 0.0;
    cleanLowsType = -1;
    cleanLowsMix = 0.0f;
    for (auto& f : cleanLows)
        f.reset();
    cabA.prepare (sampleRate, internalBlock);
    cabB.prepare (sampleRate, internalBlock);
    PostCabStage::prepare (*this);
    fadesSettled = false;

    // Post stages: the doubler in the engine the rig asks for now, the three EQs, the reverb and
    // its low keep (designed on first use).
    doubler.prepare (sampleRate, internalBlock, binaryVersion);
    RigReset::resetChain (*this);
    // A rig loaded since the last block starts with the new stream rather than in the silence of
    // the fade that opens it, so its trims glide from the preparation as they do after one that
    // found the rig already playing.
    RigReset::take (*this);
    graphicEq.prepare (sampleRate);
    peakBands.prepare (sampleRate);
    tenEq.prepare (sampleRate);
    spaceLab.prepare (sampleRate, internalBlock);
    legacySpaceLab.prepare (sampleRate, internalBlock);
    spaceLabClear = legacySpaceLabClear = false;
    spaceLabKeep = dsp::LowKeep {};
    reuseOrReallocate (spaceLabKeepDry, 2, internalBlock);

    for (size_t index : { (size_t) 1, (size_t) 2 })
    {
        oversamplers[index]->initProcessing ((size_t) internalBlock);
        oversamplers[index]->reset();
    }
    oversampleActive = -1;

    snapRamp (inputGain, sampleRate, 0.03);
    inputPeakHold = { 0.0f, 0.0f };
    // The input meter gates the bass amp's ultra boosts in a swap's silence: a new stream starts
    // it from nothing, not from the guitar played before the preparation.
    inputPeak.store (0.0f);
    inputChannelWeight = 1.0f;
    inputChannelMode = 0;
    interfaceTrim.reset (sampleRate, 0.08);
    interfaceTrim.setCurrentAndTargetValue (std::pow (10.0f, 0.05f * interfaceTrimDb.load()));
    levelTestWindow = std::max (1, (int) (0.02 * sampleRate));
    levelTestLength.store (250);
    snapRamp (outputGain, sampleRate, 0.03);
    snapRamp (ampOutGain, sampleRate, 0.05);

    // TIME LAB (lines for 2.6 s, smoothers unset; the stage's low keep designs on first use) and
    // the practice units.
    timeLab.prepare (sampleRate);
    timeLabStage.prepare (internalBlock);
    metronome.prepare (sampleRate);
    player.prepare (sampleRate);
    radioEgg.prepare (sampleRate);
    if (! isChainB)
        looper.prepare (sampleRate);   // keeps a recorded loop when the rate stays

    syncNonRealtimeState();

    loadReflect.prepare (sampleRate);
    loadGlide = ampLoadRatio();
    DualCabStage::prepare (*this);
    const int r = juce::jlimit (0, 2, oversampleRequest.load());
    builtInAmp.prepare (sampleRate * (double) (1 << r));
    oversampleActive = r;

    latencySamples = NamSlot::latencyFor (sampleRate, 48000.0);
    ampLatency = latencySamples;
    ampLatencyPublished.exchange (latencySamples);
    setLatencySamples (latencySamples);

    if (chainB != nullptr)
    {
        forceChainBRouting();
        chainB->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        chainB->prepareToPlay (sampleRate, internalBlock);
    }

    // Dual-mix state: chain B's input, the two delay lines and their ramps.
    reuseOrReallocate (chainBInput, 2, internalBlock);
    const int lineB = powerOfTwoAtLeast ((int) (0.025 * sampleRate) + 516);
    for (auto& line : dualLineB)
        line.assign ((size_t) lineB, 0.0f);
    for (auto& line : dualLineA)
        line.assign (1024, 0.0f);
    dualLineBMask = lineB - 1;
    dualLineAMask = 1023;
    dualLineBWrite = dualLineAWrite = 0;
    dualDelayA.reset (sampleRate, 0.8);
    dualDelayA.setCurrentAndTargetValue (0.0f);
    for (auto* ramp : { &dualAmount, &dualGainA, &dualPanA, &dualGainB, &dualPanB, &dualPhaseB })
        snapRamp (*ramp, sampleRate, 0.03);
    snapRamp (dualDelayB, sampleRate, 0.8);
    dualAmount.setCurrentAndTargetValue (apvts.getRawParameterValue ("dualOn")->load() > 0.5f ? 1.0f : 0.0f);

    // Warmth saturator: one-pole pre-filter, high-pass and low-pass.
    const double twoPi = juce::MathConstants<double>::twoPi;
    warmthHp = (float) std::exp (-twoPi * 200.0 / sampleRate);
    warmthHpGain = (1.0f + warmthHp) / 2.0f;
    warmthPre = (float) std::exp (-twoPi * 1500.0 / sampleRate);
    warmthLp = (float) std::exp (-twoPi * 6000.0 / sampleRate);
    std::memset (warmthState, 0, sizeof (warmthState));
    warmthReady = false;
    postInPeak = 0.0f;

    rorevIri.prepare (sampleRate);  // its on/off fade starts at 0 with the others above
    // The violin bank is taken once; until then every preparation offers it again.
    dsp::voduru::loadViolinBank (voduru.violin, VornArt::voduru_violin_bin, (size_t) VornArt::voduru_violin_binSize);
    voduru.prepare (sampleRate);
    voduruBlend[0].prepare (sampleRate, -7.24f);
    voduruBlend[1].prepare (sampleRate, -20.0f); // the synth mixed before the amp sits lower
    VoduruStage::prepare (*this);

    // The snapshot the first fade-out reads, with the rig values the sync has published.
    ParameterFreeze::restart (*this);
    prepared = true;
}

//==============================================================================
void VornProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    const int n = buffer.getNumSamples();
    processedBlocks.fetch_add (1, std::memory_order_relaxed);

    BlockMeters::countHostBlock (*this, n);

    {
        const FloatModeScope floatMode;

        if (! prepared)
        {
            if (! buffer.hasBeenCleared())
                buffer.clear();
        }
        else
        {
            if (! isChainB && ! midi.isEmpty())
                MidiControl::produce (*this, midi);
            midi.clear(); // the processor produces no MIDI

            // Models the loader delivered while the multi-capture amp is not playing go live at
            // once (and the old ones retire), so switching it on later finds them in place.
            if (! isChainB && rizuvirurBankActive < 0 && raw (rp::anOn) <= 0.5f && rizuvirur.anyPending())
                rizuvirur.applyPending (true);

            if (auto* head = getPlayHead())
                if (const auto position = head->getPosition())
                {
                    if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm > 20.0 && *bpm < 400.0)
                        tempoBpm.store (*bpm);
                    const auto ppq = position->getPpqPosition();
                    hostPlaying.store (position->getIsPlaying() && ppq.hasValue());
                    if (ppq.hasValue())
                        hostPpq.store (*ppq);
                    const auto time = position->getTimeInSamples();
                    transportGuard (position->getIsPlaying(), time.hasValue(), time.orFallback (0), n);
                }

            const int request = juce::jlimit (0, 2, oversampleRequest.load());
            if (request != oversampleActive)
            {
                oversampleActive = request;
                builtInAmp.prepare (sampleRate * (double) (1 << request));
                builtInAmp.reset();
                if (request > 0)
                    oversamplers[(size_t) request]->reset();
            }

            const int numIn = std::min (buffer.getNumChannels(), getTotalNumInputChannels());
            const int numOut = std::min (buffer.getNumChannels(), getTotalNumOutputChannels());
            BlockMeters::scrubInput (*this, buffer, numIn, n);

            ParameterFreeze::freeze (*this);
            if (buffer.getNumChannels() > 0)
                forEachChunk (n, internalBlock, [&] (int start, int length)
                          { processChunk (buffer, start, length, numIn, numOut); });
            ParameterFreeze::release (*this);

            if (! isChainB)
                radioEgg.endBlock (buffer);

            BlockMeters::publishOutputPeak (*this, buffer, numOut, n);
        }
    }

    BlockMeters::publishLoad (*this, startMs, n);
}

//==============================================================================
void VornProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int length, int numIn, int numOut) noexcept
{
    swapWindow = isChainB ? swapWindowB : swapWindowA;

    const auto keys = KeysStage::begin (*this, buffer, start, length, numIn);

    float* io[2] {};
    int nCh = 1;
    if (numOut >= 2)
    {
        io[0] = buffer.getWritePointer (0, start);
        io[1] = buffer.getWritePointer (1, start);
        nCh = 2;
    }
    else if (numOut == 1)
    {
        // A mono device: the chain still runs in stereo and the device gets the average.
        io[0] = monoWorkBuffer.getWritePointer (0);
        io[1] = monoWorkBuffer.getWritePointer (1);
        juce::FloatVectorOperations::clear (io[0], length);
        juce::FloatVectorOperations::clear (io[1], length);
        nCh = 2;
    }
    else
    {
        io[0] = buffer.getWritePointer (0, start);
    }

    if (! KeysStage::holdChain (*this, keys, io, nCh, length))
        runGuitarChain (io, nCh, buffer, start, length, numIn);
    KeysStage::finish (*this, keys, io, nCh, length);
    PostStages::run (*this, io, nCh, length);

    if (! isChainB)
    {
        // The practice units, then the dual-cab analysis on what they leave.
        PracticeStage::run (*this, io, nCh, length, start);
        DualCabOutputAnalysis::run (*this, io, nCh, length, sampleRate);

        OutputClip::softClip (*this, io, nCh, length);

        SwapFade::run (*this, io, nCh, length);
        swapWindowA = swapGain <= 0.0f && ! swapFading;
    }

    OutputClip::clamp (*this, io, nCh, length);
    if (numOut == 1)
    {
        float* out = buffer.getWritePointer (0, start);
        for (int i = 0; i < length; ++i)
            out[i] = 0.5f * (io[0][i] + io[1][i]);
    }
    else if (! buffer.hasBeenCleared())
    {
        for (int c = nCh; c < numOut; ++c)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (c, start), length);
    }
}

void VornProcessor::runGuitarChain (float* const* io, int nCh, const juce::AudioBuffer<float>& buffer, int start,
                                    int length, int numIn) noexcept
{
    float* x = chainBuffer.getWritePointer (0);

    // Input selection and conditioning, then the gate.
    InputStage::run (*this, x, buffer, start, length, numIn);
    GateStage::run (*this, x, length);
    TransposeStage::run (*this, x, length, false);

    // Dual hand-off: chain B hears the conditioned guitar, nothing after it.
    dualAmount.setTargetValue (raw (rp::dualOn) > 0.5f ? 1.0f : 0.0f);
    const bool handsToChainB = chainB != nullptr
                            && (dualAmount.getTargetValue() > 0.0f || dualAmount.isSmoothing()
                                || dualAmount.getCurrentValue() > 0.0f);
    if (handsToChainB)
    {
        juce::FloatVectorOperations::copy (chainBInput.getWritePointer (0), x, length);
        juce::FloatVectorOperations::clear (chainBInput.getWritePointer (1), length);
    }

    // Two chains mixed together limit their capture hiss at one corner: the higher of the two.
    if (chainB != nullptr)
    {
        auto ownCorner = [] (const VornProcessor& p) -> float
        {
            const int m = p.ampModelActive;
            const int slot = m >= 0 && m <= 2 ? vadudaSlot + m : m == 3 ? (int) captureAmpSlot : -1;
            return slot >= 0 ? p.frontSlots[(size_t) slot].hissCornerHz : 0.0f;
        };
        const float a = ownCorner (*this);
        const float b = handsToChainB ? ownCorner (*chainB) : 0.0f;
        const float shared = a > 0.0f && b > 0.0f ? std::max (a, b) : -1.0f;
        for (auto* p : { this, chainB.get() })
            for (int s : { (int) captureAmpSlot, (int) vadudaSlot, (int) dozoSlot, (int) rivavovoraSlot, (int) vodoveSlot })
                p->frontSlots[(size_t) s].hissOverrideHz = shared;
    }

    BassSplitStage::run (*this, x, length, false);
    PedalBoardStage::run (*this, x, length, false);
    if (keysPedalCopy)
        juce::FloatVectorOperations::copy (keysPedalBuffer.getWritePointer (0), x, length);

    AmpStage::run (*this, x, length, handsToChainB);

    float* right = chainBuffer.getWritePointer (1);
    CabStage::run (*this, x, right, length);
    CabOutputCorrections::run (*this, x, chainStereo ? right : nullptr, length);
    dualCabActive = dualCabOn;

    PostCabStage::run (*this, io, nCh, length);

    // Dual rig mix: chain B plays its rig on the handed-off input, mixed in beside chain A.
    if (handsToChainB)
        DualRigMix::run (*this, io, nCh, std::min (buffer.getNumChannels(), getTotalNumOutputChannels()), length);
}

//==============================================================================
float VornProcessor::brightAmountDb (float gain) noexcept { return AmpGainTaper::brightAmountDb (gain); }

float VornProcessor::captureCutDb (float gain, float knee, float cutMax) noexcept
{
    return AmpGainTaper::captureCutDb (gain, knee, cutMax);
}

float VornProcessor::captureDriveDb (float gain, float taper) noexcept { return AmpGainTaper::captureDriveDb (gain, taper); }

float VornProcessor::ampLoadRatio() const noexcept
{
    // Through the table, so the parameter freeze of a swap holds the bass switch and cab B too.
    return dsp::SpeakerLoad::ratio ({ rawParams[rp::bassOn], ampTapRaw, cabOhmsRaw, rawParams[rp::cabBOn],
                                      rawParams[rp::cabBOhms], rawParams[rp::cabWiring] });
}

//==============================================================================
double VornProcessor::distanceCompensationDb (float inches) noexcept { return CabStage::distanceCompensationDb (inches); }

void VornProcessor::resetCabLevel (bool gainToo) noexcept { CabStage::resetLevel (*this, gainToo); }

//==============================================================================
void VornProcessor::resetGuitarChainState() noexcept { FaultRecovery::resetChainState (*this); }

void VornProcessor::serviceFaultReset() { FaultRecovery::service (*this); }

void VornProcessor::transportGuard (bool playing, bool timeKnown, juce::int64 time, int n) noexcept
{
    TransportGuard::run (*this, playing, timeKnown, time, n);
}

bool VornProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto monoOrStereo = [] (const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };
    return monoOrStereo (in) && monoOrStereo (out);
}

juce::AudioProcessorEditor* VornProcessor::createEditor()
{
    if (! isChainB)
    {
        cabLogEvent ("editor opened (RIZUVIRUR models preload in the background)");
        requestRizuvirurLoad();
    }
    auto& factory = editorFactory();
    return factory ? factory (*this) : nullptr;
}

bool VornProcessor::hasEditor() const
{
    return static_cast<bool> (editorFactory());
}

VornProcessor::EditorFactory& VornProcessor::editorFactory()
{
    static EditorFactory factory;
    return factory;
}

//==============================================================================
void VornProcessor::parameterChanged (const juce::String&, float)
{
    dualCabDirty.exchange (true);
    matchReset.exchange (true);
    if (selfDriven)
        triggerAsyncUpdate();
}

void VornProcessor::handleAsyncUpdate()
{
    serviceFaultReset();
    drainMidi();
    const int wanted = ampLatencyPublished.load();
    if (wanted != getLatencySamples())
        setLatencySamples (wanted);
    syncNonRealtimeState();
}

void VornProcessor::timerCallback()
{
    updateDualCabAnalysis (false);

    // Models the audio thread retired are freed here, never on the audio thread; a capture whose
    // output went non-finite (its slot plays silence meanwhile) is reset, front and bank slots alike.
    for (auto& slot : frontSlots)
        slot.collectGarbage();
    rizuvirur.collectGarbage();

    // Switching the multi-capture amp on by any road (interface, rig, MIDI, restored state)
    // starts its load within one tick.
    if (! isChainB && rizuvirurLoader.state() == 0 && apvts.getRawParameterValue ("anOn")->load() > 0.5f)
        requestRizuvirurLoad();

    // With the link off, forget what was mirrored, so that switching it on mirrors everything once.
    if (chainB != nullptr && apvts.getRawParameterValue ("dualLink")->load() >= 0.5f)
        syncDualLink();
    else
    {
        dualLinkHash = 0;
        dualLinkText = {};
    }
}

void VornProcessor::requestRizuvirurLoad()
{
    if (! isChainB)
        rizuvirurLoader.request();
}

void VornProcessor::runDeferredWork()
{
    for (auto* chain : { this, chainB.get() })
        if (chain != nullptr)
        {
            chain->cancelPendingUpdate();
            chain->handleAsyncUpdate();
        }
    updateDualCabAnalysis (false);
    if (! isChainB && rizuvirurLoader.state() == 0 && apvts.getRawParameterValue ("anOn")->load() > 0.5f)
        requestRizuvirurLoad();
}

//==============================================================================
juce::String VornProcessor::logStamp()
{
    const auto now = juce::Time::getCurrentTime();
    return now.formatted ("%Y-%m-%d %H:%M:%S.") + juce::String (now.getMilliseconds()).paddedLeft ('0', 3);
}

void VornProcessor::cabLogEvent (const juce::String& text)
{
    if (isChainB)
    {
        // Events of chain B before its owner is set (during its construction) are dropped.
        if (owner != nullptr)
            owner->cabLogEvent ("[chain B] " + text);
        return;
    }
    const auto line = logStamp() + "|EVENT " + text;
    const std::lock_guard<std::mutex> lock (eventLogLock);
    if (eventLog.size() > 400)
        eventLog.removeRange (0, 100);
    eventLog.add (line);
}

//==============================================================================
void VornProcessor::resetMidiMapToDefaults() { MidiControl::resetToDefaults (*this); }
int VornProcessor::codeOf (const juce::String& id, bool inChainB) const { return MidiControl::codeOf (*this, id, inChainB); }
void VornProcessor::readMidiMap (const juce::String& text) { MidiControl::readMapText (*this, text); }
void VornProcessor::drainMidi() { MidiControl::drain (*this); }

void VornProcessor::writeMidiMapToState()
{
    apvts.state.setProperty ("midiMap", MidiControl::mapText (*this), nullptr);
}

bool VornProcessor::isPedalLinkId (const juce::String& id) { return DualLink::isPedalLinkId (id); }
bool VornProcessor::isAmpLinkId (const juce::String& id) { return DualLink::isAmpLinkId (id); }
bool VornProcessor::isDualLinked() const { return DualLink::isDualLinked (*this); }
void VornProcessor::linkEdit (const juce::String& id, int phase, bool fromB) { DualLink::edit (*this, id, phase, fromB); }
void VornProcessor::syncDualLink() { DualLink::sync (*this); }
void VornProcessor::forceChainBRouting() { DualLink::forceChainBRouting (*this); }
void VornProcessor::resetChainBToFactory (int rig) { DualLink::resetChainBToFactory (*this, rig); }

void VornProcessor::clearPedalCapture (int slot) { DualLink::clearPedalCapture (*this, slot); }

juce::String VornProcessor::loadPedalCapture (int slot, const juce::File& file)
{
    return DualLink::loadPedalCapture (*this, slot, file);
}

//==============================================================================
bool VornProcessor::isCalibrated() const
{
    return (bool) apvts.state.getProperty ("calSet", false);
}

int VornProcessor::getShimStyle() const
{
    return (int) apvts.state.getProperty ("shimStyle", 0);
}

//==============================================================================
void VornProcessor::getStateInformation (juce::MemoryBlock& destData) { SessionChunk::save (*this, destData); }

void VornProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    SessionRestore::restore (*this, data, sizeInBytes);
}

//==============================================================================
bool VornProcessor::isMatchOn() const
{
    const auto on = apvts.state.getProperty ("matchOn");
    return on.isVoid() || static_cast<bool> (on);
}

float VornProcessor::getRigMatchDb() const
{
    return (float) doubleOr (apvts.state.getProperty ("matchDb"), 0.0);
}

juce::ValueTree VornProcessor::makeRigTree (const juce::String& name) const { return RigTree::make (*this, name); }
float VornProcessor::measureRigMatchDb (const juce::ValueTree& rig, double* loudness, float* peak)
{
    return RigMeasurement::measure (rig, loudness, peak);
}
bool VornProcessor::isSessionOnly (const juce::String& parameterId) { return RigTree::isSessionOnly (parameterId); }
juce::String VornProcessor::stateFingerprint() const { return StateFingerprint::of (*this); }

void VornProcessor::setRigMatchDb (float db)
{
    apvts.state.setProperty ("matchDb", (double) db, nullptr);
    syncNonRealtimeState();
}

//==============================================================================
void VornProcessor::readOrders() const
{
    // The pages and the header ask for both orders on every tick: their texts are parsed again
    // only once something changed since the last parse (the count moves before a change returns).
    const auto count = revision.count();
    if (ordersRead && count == ordersRevision)
        return;
    pedalOrderRead = pedalorder::parse (apvts.state.getProperty ("pedalOrder", juce::String()).toString());
    postOrderRead = postcaborder::parse (apvts.state.getProperty ("postOrder", juce::String()).toString());
    ordersRevision = count;
    ordersRead = true;
}

std::array<int, 13> VornProcessor::getPedalOrder() const
{
    readOrders();
    return pedalOrderRead;
}

std::array<int, 4> VornProcessor::getPostOrder() const
{
    readOrders();
    return postOrderRead;
}

void VornProcessor::setPedalOrder (const std::array<int, 13>& order)
{
    const auto text = pedalorder::toString (pedalorder::parse (pedalorder::toString (order)));
    if (apvts.state.getProperty ("pedalOrder", juce::String()).toString() == text)
        return;
    apvts.state.setProperty ("pedalOrder", text, nullptr);
    apvts.state.setProperty ("rigEdited", true, nullptr);
    syncNonRealtimeState();
}

void VornProcessor::placeAmpCaptureFirst (int n)
{
    const int unit = 7 + n;
    const auto order = getPedalOrder();
    const auto at = std::find (order.begin(), order.end(), unit);
    if (n < 0 || n > 3 || at == order.end())
        return;
    for (auto it = at + 1; it != order.end(); ++it)
        if (*it < 7 || *it > 10)
            return; // the player already placed it in front of a stock pedal
    setPedalOrder (pedalorder::withUnitAfterBoard (order, unit, 0));
}

//==============================================================================
void VornProcessor::syncNonRealtimeState() { StateSync::run (*this); }

void VornProcessor::setInputSetup (int mode, const juce::String& name, float trimDb, bool save)
{
    InputSetup::set (*this, mode, name, trimDb, save);
}
int VornProcessor::getInputSetupMode() const { return InputSetup::mode (*this); }
float VornProcessor::getInputTrimDb() const { return InputSetup::trimDb (*this); }

//==============================================================================
juce::String VornProcessor::loadAmpCapture (const juce::File& file, bool fromUser)
{
    return CaptureFiles::loadAmpCapture (*this, file, fromUser);
}
juce::String VornProcessor::finishAmpCaptureLoad (const juce::File& file, const juce::String& message, bool selectModel)
{
    return CaptureFiles::finishAmpCaptureLoad (*this, file, message, selectModel);
}
void VornProcessor::clearAmpCapture() { CaptureFiles::clearAmpCapture (*this); }
juce::String VornProcessor::fullRigChoiceKey (const juce::File& file) { return FullRigChoices::keyFor (file); }
void VornProcessor::setFullRigGuessChoice (bool isFullRig) { CaptureFiles::setFullRigGuessChoice (*this, isFullRig); }
VornProcessor::CaptureAuditionSnapshot VornProcessor::snapshotAmpCaptureState() const
{
    return CaptureFiles::snapshot (*this);
}
juce::String VornProcessor::restoreAmpCaptureState (const CaptureAuditionSnapshot& snapshot, NamSlot::Prepared&& prepared)
{
    return CaptureFiles::restore (*this, snapshot, std::move (prepared));
}
void VornProcessor::restoreCaptureFolder (const juce::String& folder, int index)
{
    CaptureFiles::restoreCaptureFolder (*this, folder, index);
}
juce::Array<juce::File> VornProcessor::scanCaptureFolder (const juce::File& folder, bool* cut)
{
    return CaptureFiles::scanCaptureFolder (folder, cut);
}
void VornProcessor::useModernCaptureGain() { CaptureFiles::useModernCaptureGain (*this); }
bool VornProcessor::pedalCaptureLite (int n) const { return CaptureFiles::pedalCaptureLite (*this, n); }
juce::Array<juce::File> VornProcessor::pedalCaptureSiblings (int n) const
{
    return CaptureFiles::pedalCaptureSiblings (*this, n);
}
int VornProcessor::closestBuiltinAmpFor (const juce::String& name) { return CaptureSearch::closestBuiltinAmpFor (name); }
juce::String VornProcessor::fallbackFromMissingCapture (const juce::String& storedPath)
{
    return CaptureSearch::fallbackFromMissingCapture (*this, storedPath);
}

//==============================================================================
juce::String VornProcessor::loadIr (int mic, const juce::File& file) { return IrFiles::loadIr (*this, mic, file); }
void VornProcessor::clearIr (int mic) { IrFiles::clearIr (*this, mic); }
juce::String VornProcessor::loadIrB (const juce::File& file, int mic) { return IrFiles::loadIrB (*this, file, mic); }
void VornProcessor::clearIrB (int mic) { IrFiles::clearIrB (*this, mic); }
bool VornProcessor::isBuiltInCabIr (const juce::String& path) { return IrFiles::isBuiltInCabIr (path); }
bool VornProcessor::loadDefaultCab (bool stashUser) { return IrFiles::loadDefaultCab (*this, stashUser); }
void VornProcessor::clearSpaceIr() { IrFiles::clearSpaceIr (*this); }
juce::String VornProcessor::restoreSpaceIr (const juce::File& file) { return IrFiles::restoreSpaceIr (*this, file); }

juce::String VornProcessor::applyRigTree (const juce::ValueTree& rig) { return RigTreeApply::apply (*this, rig); }

void VornProcessor::adoptBinaryVersion (const juce::var& stored, bool binaryOn)
{
    SessionMigrations::adoptBinaryVersion (*this, stored, binaryOn);
}

void VornProcessor::migrateLegacyShimmer (int fmtV) { SessionMigrations::migrateLegacyShimmer (*this, fmtV); }
void VornProcessor::migrateRizuvirurBassLeak() { SessionMigrations::migrateRizuvirurBassLeak (*this); }
juce::String VornProcessor::loadFactoryRigFull (int n) { return RigLoading::loadFactoryRigFull (*this, n); }
bool VornProcessor::loadStartupDefault() { return RigLoading::loadStartupDefault (*this); }
juce::String VornProcessor::defaultRigName() { return RigLoading::defaultRigName(); }
juce::String VornProcessor::loadUserRigTree (const juce::ValueTree& rig) { return RigLoading::loadUserRigTree (*this, rig); }
void VornProcessor::stashUserIrs() { IrFiles::stashUserIrs (*this); }
bool VornProcessor::restoreUserIrs() { return IrFiles::restoreUserIrs (*this); }
juce::String VornProcessor::loadSpaceIr (const juce::File& file) { return IrFiles::loadSpaceIr (*this, file); }

bool VornProcessor::cabArtIs4x10() const
{
    return RigFiles::cabArtIs4x10 (cabA);
}

bool VornProcessor::isBassCabIr (const juce::File& file)
{
    return RigFiles::isBassCabIr (file);
}

} // namespace vorn
