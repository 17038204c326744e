#include "VornProcessor.h"

#include "VornArt.h"
#include "dsp/amp/BuiltinGainTaper.h"
#include "AudioThreadNews.h"
#include "engine/stages/BassSplitStage.h"
#include "BuiltInCaptures.h"
#include "CabLogger.h"
#include "engine/stages/CabOutputCorrections.h"
#include "engine/stages/DoublerStage.h"
#include "DualCabOutputAnalysis.h"
#include "engine/stages/DualCabStage.h"
#include "DualLink.h"
#include "engine/stages/DualRigMix.h"
#include "engine/stages/KeysStage.h"
#include "MidiControl.h"
#include "ParameterFreeze.h"
#include "Params.h"
#include "UpdateWorkerHooks.h"
#include "engine/stages/PedalBoardStage.h"
#include "engine/stages/PostCabStage.h"
#include "engine/stages/PostEqStage.h"
#include "engine/stages/PracticeStage.h"
#include "engine/factory/RigApply.h"
#include "engine/factory/RigCatalog.h"
#include "engine/rig/CaptureFiles.h"
#include "engine/rig/CaptureSearch.h"
#include "engine/rig/FullRigChoices.h"
#include "engine/rig/InputSetup.h"
#include "engine/rig/IrFiles.h"
#include "engine/rig/PedalOrder.h"
#include "engine/rig/PostCabOrder.h"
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
#include "FaultRecovery.h"
#include "engine/stages/RorevIriStage.h"
#include "engine/stages/SpaceLabStage.h"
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
        cabLogger->startTimer (1000);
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

constexpr float kMatchKeyFloor = 0.0039811f; // -48 dB: quieter playing does not teach the loudness match
constexpr float kScrubLimit = 31.6f;   // +30 dBFS: anything hotter is a broken driver, not a guitar
constexpr float kHotRise = 31.6f;     // +30 dB over the post stages' input: a stage running away
} // namespace

void VornProcessor::prepareToPlay (double newSampleRate, int blockSize)
{
    // Publish: the request makes the first chunk after a preparation fade in.
    ++prepareCount;
    sampleRateAtomic.store (newSampleRate);
    hostBlockAtomic.store (blockSize);
    requestReprepareBothChains();

    sampleRate = newSampleRate;
    hostBlock = blockSize;
    swapMuteCount = 0;
    swapForced = false;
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
    graphicEq.prepare (sampleRate);
    peakBands.prepare (sampleRate);
    tenEq.prepare (sampleRate);
    spaceLab.prepare (sampleRate, internalBlock);
    legacySpaceLab.prepare (sampleRate, internalBlock);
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

    prepared = true;
}

//==============================================================================
void VornProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    const int n = buffer.getNumSamples();
    processedBlocks.fetch_add (1, std::memory_order_relaxed);

    hostBlockPeak = std::max (hostBlockPeak, n);
    hostBlockWindow += n;
    if (hostBlockWindow >= (int) sampleRate || hostBlockSize.load() == 0)
    {
        hostBlockSize.store (hostBlockPeak);
        hostBlockPeak = hostBlockWindow = 0;
    }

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
            float peak = 0.0f;
            for (int c = 0; c < numIn; ++c)
            {
                float* x = buffer.getWritePointer (c);
                for (int i = 0; i < n; ++i)
                {
                    const float v = x[i];
                    if (std::abs (v) <= kScrubLimit)
                        continue;
                    x[i] = std::isfinite (v) ? std::copysign (kScrubLimit, v) : 0.0f;
                    ++inputScrubs;
                }
                peak = std::max (peak, buffer.getMagnitude (c, 0, n));
            }
            inputPeak.store (std::max (0.9f * inputPeak.load(), peak));

            ParameterFreeze::freeze (*this);
            if (buffer.getNumChannels() > 0)
                forEachChunk (n, internalBlock, [&] (int start, int length)
                          { processChunk (buffer, start, length, numIn, numOut); });
            ParameterFreeze::release (*this);

            if (! isChainB)
                radioEgg.endBlock (buffer);

            if (! buffer.hasBeenCleared())
            {
                float outPeak = 0.0f;
                for (int c = 0; c < numOut; ++c)
                    outPeak = std::max (outPeak, buffer.getMagnitude (c, 0, n));
                outputPeak.store (std::max (0.9f * outputPeak.load(), outPeak));
            }
        }
    }

    if (n > 0 && ! isChainB && sampleRate > 0.0)
    {
        const double load = (juce::Time::getMillisecondCounterHiRes() - startMs) / (n * 1000.0 / sampleRate);
        cpuLoadSmoothed = 0.97 * cpuLoadSmoothed + 0.03 * load;
        cpuLoadHistory[(size_t) cpuLoadIndex] = (float) load;
        cpuLoadIndex = (cpuLoadIndex + 1) % (int) cpuLoadHistory.size();
        cpuLoadPeak = std::max (0.0f, *std::max_element (cpuLoadHistory.begin(), cpuLoadHistory.end()));
        cpuLoad.store ((float) cpuLoadSmoothed);
    }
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
    postStages (io, nCh, length);

    if (! isChainB)
    {
        // The practice units, then the dual-cab analysis on what they leave.
        PracticeStage::run (*this, io, nCh, length, start);
        DualCabOutputAnalysis::run (*this, io, nCh, length, sampleRate);

        // Safety soft clip: keeps overs round instead of hard-clipped at the converter.
        const bool legacy = legacySpaceActive;
        const float threshold = legacy ? 0.944f : 0.841f, knee = legacy ? 0.0555f : 0.05f;
        for (int c = 0; c < nCh; ++c)
            for (int i = 0; i < length; ++i)
            {
                const float x = io[c][i];
                const float mag = std::abs (x);
                if (mag > threshold)
                {
                    io[c][i] = std::copysign (threshold + knee * std::tanh ((mag - threshold) / knee), x);
                    ++softClips;
                }
            }
        samplesOut += (std::uint64_t) length;

        swapFade (io, nCh, length);
        swapWindowA = swapGain <= 0.0f && ! swapFading;
    }

    // Output clean-up and clamp.
    for (int c = 0; c < nCh; ++c)
    {
        float* x = io[c];
        for (int i = 0; i < length; ++i)
        {
            float v = x[i];
            const float mag = std::abs (v);
            if (mag < 1.0e-15f || ! std::isfinite (v))
                v = 0.0f;
            outPeakHold = std::max (outPeakHold, std::abs (v));
            if (std::abs (v) > 1.0f)
                ++clipCount;
            x[i] = juce::jlimit (-1.0f, 1.0f, v);
        }
        clampedSamples += (std::uint64_t) length;
    }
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
    inputStage (x, buffer, start, length, numIn);
    gateStage (x, length);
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

    ampStage (x, length, handsToChainB);

    float* right = chainBuffer.getWritePointer (1);
    cabStage (x, right, length);
    CabOutputCorrections::run (*this, x, chainStereo ? right : nullptr, length);
    dualCabActive = dualCabOn;

    PostCabStage::run (*this, io, nCh, length);

    // Dual rig mix: chain B plays its rig on the handed-off input, mixed in beside chain A.
    if (handsToChainB)
        DualRigMix::run (*this, io, nCh, std::min (buffer.getNumChannels(), getTotalNumOutputChannels()), length);
}

void VornProcessor::inputStage (float* x, const juce::AudioBuffer<float>& buffer, int start, int n, int numIn) noexcept
{
    // 1. Input selection: the guitar is followed to whichever input carries it.
    if (numIn <= 0)
    {
        juce::FloatVectorOperations::clear (x, n);
    }
    else
    {
        const float* a = buffer.getReadPointer (0, start);
        const float* b = numIn >= 2 ? buffer.getReadPointer (1, start) : nullptr;
        const bool cleared = buffer.hasBeenCleared();
        const float pa = cleared ? 0.0f : buffer.getMagnitude (0, start, n);
        const float pb = (b == nullptr || cleared) ? 0.0f : buffer.getMagnitude (1, start, n);
        const float d = std::pow (10.0f, -0.0125f * (float) n / (float) sampleRate);
        inputPeakHold[0] = std::max (d * inputPeakHold[0], pa);
        inputPeakHold[1] = std::max (d * inputPeakHold[1], pb);
        const float ha = inputPeakHold[0], hb = inputPeakHold[1];

        if (pb <= 0.00001f)
            inputChannelMode = 0;
        else if (ha <= 0.00001f && hb > 0.001f)
            inputChannelMode = 2;
        else
        {
            const float r = 20.0f * std::log10 (std::max (hb, 0.0031623f) / std::max (ha, 0.0031623f));
            if (r < -12.0f)
                inputChannelMode = 0;
            else if (r > 12.0f)
                inputChannelMode = 2;
            else if (hb > 0.0031623f && ha > 0.0031623f && std::abs (r) < 6.0f)
                inputChannelMode = 1;
        }
        const float w = inputChannelMode == 0 ? 1.0f : inputChannelMode == 1 ? 0.5f : 0.0f;

        if (b == nullptr)
            juce::FloatVectorOperations::copy (x, a, n);
        else if (std::memcmp (a, b, sizeof (float) * (size_t) n) == 0)
        {
            inputChannelWeight = w;
            juce::FloatVectorOperations::copy (x, a, n);
        }
        else if (w == 1.0f && inputChannelWeight == 1.0f)
            juce::FloatVectorOperations::copy (x, a, n);
        else if (inputChannelWeight != w)
        {
            const float step = 1.0f / (0.01f * (float) sampleRate);
            float g = inputChannelWeight;
            for (int i = 0; i < n; ++i)
            {
                g = g < w ? std::min (w, g + step) : std::max (w, g - step);
                x[i] = g * a[i] + (1.0f - g) * b[i];
            }
            inputChannelWeight = g;
        }
        else if (w == 0.0f)
            juce::FloatVectorOperations::copy (x, b, n);
        else
            for (int i = 0; i < n; ++i)
                x[i] = (a[i] + b[i]) * 0.5f;
    }

    // 2. The interface's level test records 20 ms peaks.
    if (levelTestArmed.load())
    {
        if (levelTestReset.exchange (false))
            levelTestPeak = 0.0f, levelTestFill = 0;
        for (int i = 0; i < n; ++i)
        {
            levelTestPeak = std::max (levelTestPeak, std::abs (x[i]));
            if (++levelTestFill < levelTestWindow)
                continue;
            const int count = levelTestCount.load();
            if (count < (int) levelTestPeaks.size())
            {
                levelTestPeaks[(size_t) count] = levelTestPeak;
                levelTestCount.store (count + 1);
            }
            levelTestPeak = 0.0f;
            levelTestFill = 0;
            if (levelTestCount.load() >= levelTestLength.load())
            {
                levelTestArmed.store (false);
                break;
            }
        }
    }

    // 3. Interface trim (80 ms multiplicative ramp); 0 dB at rest costs nothing.
    const float trimDb = interfaceTrimDb.load();
    if (! (trimDb == 0.0f && ! interfaceTrim.isSmoothing() && interfaceTrim.getCurrentValue() == 1.0f))
    {
        interfaceTrim.setTargetValue (trimDb == 0.0f ? 1.0f : std::pow (10.0f, trimDb / 20.0f));
        if (interfaceTrim.isSmoothing())
            for (int i = 0; i < n; ++i)
                x[i] *= interfaceTrim.getNextValue();
        else
            juce::FloatVectorOperations::multiply (x, interfaceTrim.getTargetValue(), n);
    }
    interfaceTrimGain.store (interfaceTrim.getCurrentValue());

    // 4. Input gain; chain A adds the rig's capture trim.
    const float gainDb = raw (rp::inGain) + (isChainB ? 0.0f : capTrimDb.load());
    inputGain.setTargetValue (std::pow (10.0f, gainDb / 20.0f));
    if (inputGain.isSmoothing())
        for (int i = 0; i < n; ++i)
            x[i] *= inputGain.getNextValue();
    else
        juce::FloatVectorOperations::multiply (x, inputGain.getTargetValue(), n);

    // 5. The synth's input, 6. the tuner's.
    juce::FloatVectorOperations::copy (conditionedInput.getWritePointer (0), x, n);
    if (raw (rp::tunerOn) > 0.5f)
        writeTunerRing (n, [x] (int i) { return x[i]; });
}

void VornProcessor::gateStage (float* x, int n) noexcept
{
    const bool on = raw (rp::gateOn) > 0.5f;
    const bool tracking = raw (rp::gateTrack) > 0.5f;
    const float threshold = raw (rp::gateThresh);
    if (swapGain <= 0.0f && ! swapFading)
        gateFade = on ? 1.0f : 0.0f; // nothing is heard: switch at once

    bool ran = false;
    if (on && gateFade >= 1.0f)
    {
        inputGate.process (x, n, threshold, tracking);
        ran = true;
    }
    else if (on || gateFade > 0.0f)
    {
        float* dry = dryBuffer.getWritePointer (0);
        juce::FloatVectorOperations::copy (dry, x, n);
        inputGate.process (x, n, threshold, tracking);
        ran = true;
        float m = gateFade;
        for (int i = 0; i < n; ++i)
        {
            m = juce::jlimit (0.0f, 1.0f, m + (on ? fadeStep : -fadeStep));
            const float w = m * m * (3.0f - 2.0f * m);
            x[i] = dry[i] + w * (x[i] - dry[i]);
        }
        gateFade = m;
    }
    gateLevel.store (ran ? (tracking ? inputGate.trackGain : inputGate.plainGain) : 1.0f);
}

//==============================================================================
float VornProcessor::brightAmountDb (float gain) noexcept
{
    const float x = gain / 10.0f;
    return x < 0.0f ? 10.0f : 1.0f + 9.0f * std::pow (1.0f - std::min (x, 1.0f), 1.3f);
}

float VornProcessor::captureCutDb (float gain, float knee, float cutMax) noexcept
{
    if (gain < knee && knee > 0.0f && cutMax > 0.0f)
        return cutMax * (1.0f - (gain / knee) * (gain / knee));
    return 0.0f;
}

float VornProcessor::captureDriveDb (float gain, float taper) noexcept
{
    if (taper < 2.0f)
        return (gain - 5.0f) * 2.4f;
    const float g = juce::jlimit (0.0f, 10.0f, gain);
    return (g - 5.0f) * (g < 5.0f ? 3.6f : 2.4f);
}

float VornProcessor::ampLoadRatio() const noexcept
{
    if (raw (rp::bassOn) > 0.5f || ampTapRaw == nullptr || cabOhmsRaw == nullptr)
        return 1.0f;
    auto ohms = [] (float v)
    {
        const int k = (int) (v + 0.5f);
        return k <= 0 ? 4.0f : k == 1 ? 8.0f : 16.0f;
    };
    float load = ohms (cabOhmsRaw->load (std::memory_order_relaxed));
    if (raw (rp::cabBOn) > 0.5f)
    {
        const float a = load, b = ohms (raw (rp::cabBOhms));
        load = raw (rp::cabWiring) > 0.5f ? a + b : a * b / (a + b);
    }
    return load / ohms (ampTapRaw->load (std::memory_order_relaxed));
}

float VornProcessor::glideLoad (int numSamples) noexcept
{
    const float t = ampLoadRatio();
    if (loadGlide != t)
    {
        const float step = std::min ((float) numSamples / (0.03f * (float) sampleRate), 1.0f);
        loadGlide += step * (t - loadGlide);
        if (std::abs (loadGlide - t) < 0.001f)
            loadGlide = t;
    }
    return loadGlide;
}

void VornProcessor::clearAmpFilters() noexcept
{
    brightPeak.reset();
    inputHp70.reset();
    inputHp35.reset();
    brightCap.reset(); // filters cleared, faded out, no amounts: inactive until it begins again
    qbTone.reset();
}

void VornProcessor::ampStage (float* x, int n, bool handsToChainB) noexcept
{
    const double rate = sampleRate;
    auto slotHasModel = [this] (int s) { return frontSlots[(size_t) s].liveLoaded.load(); };
    auto slotOf = [] (int model) -> int
    {
        return model <= 2 ? vadudaSlot + model : model == 3 ? (int) captureAmpSlot : (int) vodoveSlot;
    };
    auto pedalLatency = [this, &slotHasModel]
    {
        int sum = 0;
        for (int k = 0; k < 4; ++k)
            if (raw (rp::pcapOn + k) > 0.5f && slotHasModel (firstPedalSlot + k))
                sum += frontSlots[(size_t) (firstPedalSlot + k)].liveLatency.load();
        return sum;
    };
    // The message thread's news poll reports a changed latency to the host.
    auto publishLatency = [this, handsToChainB] (int total)
    {
        ampLatency = total;
        if (! isChainB && ! handsToChainB)
            ampLatencyPublished.store (total);
    };
    constexpr int kAmpSlots[5] = { vadudaSlot, dozoSlot, rivavovoraSlot, vodoveSlot, captureAmpSlot };

    // 1. Amp on or off.
    const bool on = raw (rp::ampOn) > 0.5f;
    if (! on)
        ampBypassing = true;
    else if (ampBypassed)
    {
        ampBypassed = false;
        ampMix = 0.0f;
        clearAmpFilters();
        ampHold = (int) (0.015 * rate);
        ampFresh = ampOutFresh = true;
    }
    if (ampBypassing)
        juce::FloatVectorOperations::copy (ampDryBuffer.getWritePointer (0), x, n);
    if (ampBypassed)
    {
        for (int s : kAmpSlots)
            frontSlots[(size_t) s].tryAdoptPending();
        publishLatency (pedalLatency());
        return;
    }

    // 2. Model and bank.
    const int model = juce::jlimit (0, 4, (int) raw (rp::ampModel));
    int bank = -1;
    if (! isChainB && raw (rp::anOn) > 0.5f && rizuvirur.loadedCount.load() > 0)
        bank = rizuvirur.resolveBank ((int) std::lround (raw (rp::anChannel)), (int) std::lround (raw (rp::anVoicing)));
    if (ampModelActive < 0)
    {
        ampModelActive = model;
        rizuvirurBankActive = bank;
    }
    const bool same = model == ampModelActive && bank == rizuvirurBankActive;
    const bool fadeOut = (! on || ! same) && ampMix > 0.0f;
    if (! same && ampMix <= 0.0f)
    {
        ampModelActive = model;
        rizuvirurBankActive = bank;
        frontSlots[(size_t) slotOf (model)].tryRestartMuted();
        clearAmpFilters();
        ampHold = (int) (0.015 * rate);
        ampFresh = ampOutFresh = true;
    }
    const int m = ampModelActive;
    const int b = rizuvirurBankActive;

    // 3. Settings.
    dsp::AmpSettings settings;
    settings.model = m;
    settings.gain = raw (rp::ampGain);
    settings.bass = raw (rp::ampBass);
    settings.mid = raw (rp::ampMid);
    settings.treble = raw (rp::ampTreble);
    settings.master = raw (rp::ampMaster);
    settings.presence = raw (rp::ampPresence);
    settings.bright = raw (rp::ampBright) > 0.5f;
    float outGain = std::pow (10.0f, (raw (rp::ampOutput) - 5.0f) * 2.4f / 20.0f);

    // 4. Swap window: pending captures go live only while the output is silent.
    if (swapWindow)
        for (int s : kAmpSlots)
            frontSlots[(size_t) s].tryAdoptPending();
    if (! isChainB)
        rizuvirur.applyPending (swapWindow);

    // 5.-6. The path.
    int latency = 0;
    const bool silent = swapWindow || ampMix <= 0.0f;
    if (b >= 0)
    {
        const float amount = brightAmountDb (settings.gain);
        const bool capRuns = brightCap.begin (settings.bright, n, amount, 1.0f);
        if (capRuns)
            brightCap.runPre (x, n);
        rizuvirur.process (x, n, settings, b, swapWindow);
        if (capRuns)
            brightCap.run (brightCap.voicePeak, brightCap.useVoiceShelf ? &brightCap.voiceShelf : nullptr, x, n,
                           brightCap.mixStart, brightCap.mix);
        outGain = std::pow (10.0f, (settings.master - 5.0f) * 1.2f / 20.0f);
        ampFresh = false;
        ampDriveSnapped = true;

        // The latency of the first loaded rung of the bank (the voicing preset never counts).
        const int lb = rizuvirur.bankComplete (b) ? b : 3;
        for (int step : kRizuvirurLadderStep)
            if (rizuvirur.loaded[lb][step].load())
            {
                latency = rizuvirur.slots[lb][step].liveLatency.load();
                break;
            }
    }
    else if (m <= 2 && slotHasModel (slotOf (m)))
    {
        auto& slot = frontSlots[(size_t) slotOf (m)];
        if (brightPeakReady < 0.0f)
        {
            brightPeak.peak (rate, 3200.0, 0.6, 6.0);
            brightPeakReady = 1.0f;
        }
        brightBlend.setTargetValue (settings.bright ? 1.0f : 0.0f);
        const float cut = builtinGainCutDb (m, settings.gain);
        const float driveTarget = std::pow (10.0f, (kDriveDb[m] + 2.6f * (settings.gain - 5.0f) - cut) / 20.0f);
        driveGain.setTargetValue (driveTarget);
        if (silent && (ampFresh || ! ampDriveSnapped))
            driveGain.setCurrentAndTargetValue (driveTarget);
        ampFresh = false;
        ampDriveSnapped = true;

        auto& hp = m == 0 ? inputHp35 : inputHp70;
        for (int i = 0; i < n; ++i)
        {
            const double y = hp.process ((double) x[i]);
            const double p = brightPeak.process (y);
            const float blend = brightBlend.getNextValue();
            x[i] = (float) (y + (p - y) * (double) blend) * driveGain.getNextValue();
        }
        slot.driveDb = driveTarget > 0.0f ? std::max (20.0f * std::log10 (driveTarget), -100.0f) : -100.0f;
        slot.process (x, n, swapWindow);
        juce::FloatVectorOperations::multiply (x, std::pow (10.0f, kOutDb[m] / 20.0f), n);
        captureToneStack.setPresenceHz (5000.0);
        captureToneStack.process (x, n, settings);
        loadReflect.process (x, n, glideLoad (n), kLoadDepth[m]);
        if (brightCap.begin (settings.bright, n, 0.0f, juce::jlimit (0.0f, 1.0f, (settings.gain - 4.5f) / 3.5f)))
            brightCap.run (brightCap.voicePeak, brightCap.useVoiceShelf ? &brightCap.voiceShelf : nullptr, x, n,
                           brightCap.mixStart, brightCap.mix);
        outGain *= std::pow (10.0f, (settings.master - 5.0f) * 1.2f / 20.0f);
        if (cut > 0.0f)
            outGain *= std::pow (10.0f, cut * gainMakeup[m] / 20.0f);
        latency = latencySamples;
    }
    else if (m == 4 && slotHasModel (vodoveSlot))
    {
        diveziPath (x, n, settings, outGain);
        if (qbChannelTarget != 0 || qbMix > 0.0f)
            latency = latencySamples; // the capture is heard (or about to be)
    }
    else if (m <= 2 || m == 4)
    {
        // The parametric amp: a built-in amp without its capture, DIVEZI DO without its
        // capture in the VADUDA voicing.
        auto copy = settings;
        if (copy.model == 4)
            copy.model = 0;
        builtInAmp.loadExponent = copy.model == 0 ? 0.25f : 0.5f;
        builtInAmp.loadRatio = glideLoad (n);
        if (oversampleActive <= 0)
            builtInAmp.process (x, n, copy);
        else
        {
            auto& os = *oversamplers[(size_t) oversampleActive];
            float* channels[1] = { x };
            juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
            auto up = os.processSamplesUp (block);
            builtInAmp.process (up.getChannelPointer (0), (int) up.getNumSamples(), copy);
            os.processSamplesDown (block);
            latency = (int) std::lround (os.getLatencyInSamples());
        }
        ampDriveSnapped = false;
    }
    else if (slotHasModel (captureAmpSlot))
    {
        auto& slot = frontSlots[captureAmpSlot];
        const float taper = capTaper.load();
        const float cut = captureCutDb (settings.gain, capKnee.load(), capCutDb.load());
        const float driveDb = captureDriveDb (settings.gain, taper);
        float inGain = 1.0f;
        if (slot.liveHasInputLevel.load())
        {
            const float d = raw (rp::inCal) - slot.liveInputLevel.load();
            inGain = d <= -100.0f ? 0.0f : std::pow (10.0f, d / 20.0f);
        }
        const float driveTarget = std::pow (10.0f, (driveDb - cut) / 20.0f) * inGain;
        driveGain.setTargetValue (driveTarget);
        if (silent && (ampFresh || ! ampDriveSnapped || slot.liveSerial != ampDriveSnapCount))
            driveGain.setCurrentAndTargetValue (driveTarget);
        ampFresh = false;
        ampDriveSnapped = true;
        ampDriveSnapCount = slot.liveSerial;

        const bool capRuns = brightCap.begin (settings.bright, n, brightAmountDb (settings.gain), 1.0f);
        if (capRuns)
            brightCap.runPre (x, n);
        if (driveGain.isSmoothing())
            for (int i = 0; i < n; ++i)
                x[i] *= driveGain.getNextValue();
        else
            juce::FloatVectorOperations::multiply (x, driveGain.getTargetValue(), n);
        slot.driveDb = driveTarget > 0.0f ? std::max (20.0f * std::log10 (driveTarget), -100.0f) : -100.0f;
        slot.process (x, n, swapWindow);
        juce::FloatVectorOperations::multiply (x, slot.liveGain.load(), n);
        // The presence corner follows the capture playing: its name was read when it loaded.
        captureToneStack.setPresenceHz (slot.liveToneCornerHz.load());
        captureToneStack.process (x, n, settings);
        if (capRuns)
            brightCap.run (brightCap.voicePeak, brightCap.useVoiceShelf ? &brightCap.voiceShelf : nullptr, x, n,
                           brightCap.mixStart, brightCap.mix);
        float makeupDb = 0.5f * cut + 1.2f * (settings.master - 5.0f);
        if (taper >= 2.0f)
            makeupDb += slot.driveCompDb (driveDb);
        outGain *= std::pow (10.0f, makeupDb / 20.0f);
        latency = latencySamples;
    }
    else
    {
        outGain *= 0.25f; // no capture to play: the dry guitar, 12 dB down
        ampDriveSnapped = false;
    }

    // 7. DOZO voicing.
    if (m == 1 && b < 0)
    {
        if (dozoEqRate != rate)
        {
            auto design = [rate] (dsp::Biquad& f, bool shelf, double f0, double q, double a)
            {
                const double w = juce::MathConstants<double>::twoPi * f0 / rate, cw = std::cos (w);
                const double alpha = std::sin (w) / (2.0 * q);
                double b0, b1, b2, a0, a1, a2;
                if (shelf)
                {
                    const double sa = 2.0 * std::sqrt (a) * alpha;
                    b0 = a * ((a + 1) - (a - 1) * cw + sa);
                    b1 = 2 * a * ((a - 1) - (a + 1) * cw);
                    b2 = a * ((a + 1) - (a - 1) * cw - sa);
                    a0 = (a + 1) + (a - 1) * cw + sa;
                    a1 = -2 * ((a - 1) + (a + 1) * cw);
                    a2 = (a + 1) + (a - 1) * cw - sa;
                }
                else
                {
                    b0 = 1 + alpha * a;
                    b1 = -2 * cw;
                    b2 = 1 - alpha * a;
                    a0 = 1 + alpha / a;
                    a1 = -2 * cw;
                    a2 = 1 - alpha / a;
                }
                f.b0 = b0 / a0, f.b1 = b1 / a0, f.b2 = b2 / a0, f.a1 = a1 / a0, f.a2 = a2 / a0;
                f.reset();
            };
            design (dozoShelf, true, 220.0, 0.8, 0.89639618594995);
            design (dozoPeak, false, 2000.0, 0.9, 1.0592537251772889);
            dozoEqRate = rate;
        }
        for (int i = 0; i < n; ++i)
            x[i] = (float) dozoPeak.process (dozoShelf.process ((double) x[i]));
    }
    else
    {
        dozoShelf.reset();
        dozoPeak.reset();
    }

    // 8. Latency.
    publishLatency (latency + pedalLatency());

    // 9. Output gain.
    ampOutGain.setTargetValue (outGain);
    const bool capLoaded = slotHasModel (captureAmpSlot);
    const int capCount = frontSlots[captureAmpSlot].liveSerial;
    if (silent && (ampOutFresh || (m == 3 && (capLoaded != ampOutCapLoaded || (capLoaded && capCount != ampOutCapCount)))))
        ampOutGain.setCurrentAndTargetValue (outGain);
    ampOutFresh = false;
    ampOutCapLoaded = capLoaded;
    ampOutCapCount = capCount;
    if (ampOutGain.isSmoothing())
        for (int i = 0; i < n; ++i)
            x[i] *= ampOutGain.getNextValue();
    else
        juce::FloatVectorOperations::multiply (x, ampOutGain.getTargetValue(), n);

    // 10. Bass follow: the split-off low end follows the clean channel's gain law, fading out of
    // it as the drive channel comes in.
    bassFollowOn = m == 4 && raw (rp::bxLink) > 0.5f;
    if (bassFollowOn)
    {
        const float w = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * qbMix);
        bassFollowGain = std::pow (10.0f, (1.6f * (settings.gain - 5.0f) * (1.0f - w) + 11.54f) / 20.0f) * outGain;
    }
    else
        bassFollowGain = 1.0f;

    // 11. Amp crossfade.
    if (ampMix < 1.0f || fadeOut || ampHold > 0)
    {
        const float step = 1.0f / (float) (0.02 * rate);
        const float* dry = ampDryBuffer.getReadPointer (0);
        for (int i = 0; i < n; ++i)
        {
            if (fadeOut || ! on)
                ampMix = std::max (ampMix - step, 0.0f);
            else if (ampHold > 0)
            {
                --ampHold;
                ampMix = 0.0f;
            }
            else
                ampMix = std::min (ampMix + step, 1.0f);
            x[i] = ampMix * x[i] + (ampBypassing ? (1.0f - ampMix) * dry[i] : 0.0f);
        }
    }
    if (! on && ampMix <= 0.0f)
        ampBypassed = true;
    if (on && ampMix >= 1.0f && ampHold <= 0)
        ampBypassing = false;

    // 12. Non-finite guard: a capture or filter that blew up is silenced and the chain re-prepared.
    bool nonFinite = false;
    for (int i = 0; i < n; ++i)
        if (! std::isfinite (x[i]))
        {
            x[i] = 0.0f;
            nonFinite = true;
        }
    if (nonFinite)
    {
        resetGuitarChainState();
        brightPeak.reset();
        inputHp70.reset();
        publishFault();
        ++heals;
        requestReprepareBothChains();
    }
}

void VornProcessor::diveziPath (float* x, int n, const dsp::AmpSettings& settings, float& outGain) noexcept
{
    const double rate = sampleRate;
    const bool silent = swapWindow || ampMix <= 0.0f;

    // 1. Channel target. Coming from pure CLEAN, DRIVE waits 100 ms so the capture, idle while
    // only the clean channel played, settles before it is heard.
    const int drive = raw (rp::qbChannel) >= 0.5f ? 1 : 0;
    if (silent && ampFresh)
    {
        qbChannelTarget = drive;
        qbMix = (float) drive;
        qbHold = 0;
    }
    else if (drive != qbChannelTarget)
    {
        qbChannelTarget = drive;
        qbHold = drive == 1 && qbMix <= 0.0f ? (int) std::floor (0.1 * rate) : 0;
    }

    // 2. Clean channel, while it is heard or fading.
    const bool crossfading = qbMix < 1.0f || qbChannelTarget == 0;
    bool cleanOnly = false;
    if (crossfading)
    {
        if (! qbCleanReady)
            qbClean.startAt (settings.gain);
        float* clean = qbCleanBuffer.data();
        juce::FloatVectorOperations::copy (clean, x, n);
        qbClean.process (clean, n, settings.gain);
        qbCleanReady = true;
        if (qbMix <= 0.0f && qbChannelTarget == 0)
        {
            juce::FloatVectorOperations::copy (x, clean, n);
            ampFresh = false;
            ampDriveSnapped = false;
            cleanOnly = true;
        }
    }
    else
        qbCleanReady = false;

    if (! cleanOnly)
    {
        // 3. Drive channel: the capture.
        const float target = std::pow (10.0f, (settings.gain - 5.0f) * 2.6f / 20.0f);
        qbDriveGain.setTargetValue (target);
        if ((silent && (ampFresh || ! ampDriveSnapped)) || (qbMix <= 0.0f && qbHold > 0 && ! ampDriveSnapped))
            qbDriveGain.setCurrentAndTargetValue (target);
        ampFresh = false;
        ampDriveSnapped = true;
        if (qbDriveGain.isSmoothing())
            for (int i = 0; i < n; ++i)
                x[i] *= qbDriveGain.getNextValue();
        else
            juce::FloatVectorOperations::multiply (x, qbDriveGain.getTargetValue(), n);
        frontSlots[vodoveSlot].process (x, n, swapWindow);

        // 4. Crossfade, a raised cosine over 30 ms.
        if (crossfading)
        {
            const float step = 1.0f / (float) (0.03 * rate);
            const float* clean = qbCleanBuffer.data();
            for (int i = 0; i < n; ++i)
            {
                if (qbHold > 0)
                    --qbHold;
                else
                    qbMix = qbChannelTarget == 1 ? std::min (qbMix + step, 1.0f) : std::max (qbMix - step, 0.0f);
                const float w = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * qbMix);
                x[i] = clean[i] + (x[i] - clean[i]) * w;
            }
        }
    }

    // 5.-9. Tone section.
    float bands[dsp::VodoveBxTone::numBands];
    for (int b = 0; b < dsp::VodoveBxTone::numBands; ++b)
        bands[b] = raw (rp::qbEq + b);
    qbTone.setTargets (settings.bass, settings.mid, settings.treble, (int) raw (rp::qbFreq),
                       raw (rp::qbEqOn) > 0.5f, bands);
    qbTone.process (x, n);

    // 10. Level.
    outGain *= std::pow (10.0f, (settings.master - 5.0f) * 1.2f / 20.0f);
}

//==============================================================================
double VornProcessor::distanceCompensationDb (float inches) noexcept
{
    // A mic closer than the 1-inch reference hears more proximity and level; farther, less.
    if (std::abs (inches - 1.0f) <= 0.001f)
        return 0.0;
    const double d = juce::jlimit (0.0, 12.0, (double) inches);
    return 20.0 * std::log10 (101.4 / (25.4 * d + 76.0));
}

void VornProcessor::resetCabLevel (bool gainToo) noexcept
{
    matchDryPower = matchWetPower = 0.0;
    matchKeyEnv = 0.0f;
    matchFastCount = (int) (4.0 * sampleRate);
    if (gainToo)
        matchGain = 1.0f;
}

void VornProcessor::cabStage (float* left, float* right, int n) noexcept
{
    const double sr = sampleRate;
    const bool bassMode = raw (rp::bassOn) > 0.5f;
    dualCabOn = false;

    // A capture that already holds a cabinet needs none of ours (unless the multi-capture amp,
    // which never does, is what plays).
    const auto& capture = frontSlots[(size_t) captureAmpSlot];
    const bool fullRig = capture.liveLoaded.load (std::memory_order_relaxed)
                      && (capture.liveFullRigDeclared.load (std::memory_order_relaxed)
                          || (capture.liveFullRigGuessed.load (std::memory_order_relaxed)
                              && fullRigAnswer.load (std::memory_order_relaxed) == 1));
    bool wanted = raw (rp::cabOn) > 0.5f;
    if (raw (rp::cabAuto) > 0.5f && ampModelActive == 3 && fullRig)
        wanted = rizuvirurBankActive >= 0;

    cabDiag.fade.store (cabMix, std::memory_order_relaxed);
    cabDiag.levelMatch.store (matchGain, std::memory_order_relaxed);
    cabDiag.ampRunning.store (ampModelActive, std::memory_order_relaxed);
    cabDiag.playingBank.store (rizuvirurBankActive, std::memory_order_relaxed);
    cabDiag.cabWanted.store (wanted ? 1 : 0, std::memory_order_relaxed);
    cabDiag.cabRunning.store (wanted || cabMix > 0.0f ? 1 : 0, std::memory_order_relaxed);

    if (! wanted && cabMix <= 0.0f)
    {
        chainStereo = false;
        highGainVoicing (left, right, n);
        return;
    }
    chainStereo = true;

    float* dry = dryBuffer.getWritePointer (0);
    juce::FloatVectorOperations::copy (dry, left, n);

    // Cab A with its two mics; a mic nearer or farther than the reference inch is levelled here.
    const bool micOn[2] { raw (rp::micOn) > 0.5f, raw (rp::micOn + 1) > 0.5f };
    float levels[2] { raw (rp::micLevel), raw (rp::micLevel + 1) };
    const float positions[2] { raw (rp::micPos), raw (rp::micPos + 1) };
    const bool irOn[2] { raw (rp::micIrOn) > 0.5f, raw (rp::micIrOn + 1) > 0.5f };
    const bool stereo = raw (rp::cabStereo) > 0.5f;
    dsp::CabSim::MicExtras extras;
    double comp[2] {};
    for (int m = 0; m < 2; ++m)
    {
        const float inches = raw (rp::micDist + m);
        extras.pan[m] = raw (rp::micPan + m);
        extras.invert[m] = raw (rp::micInv + m) > 0.5f;
        extras.alignMs[m] = raw (rp::micAlign + m);
        extras.distanceMs[m] = std::max (inches, 0.0f) * 0.0254f / 343.0f * 1000.0f;
        comp[m] = distanceCompensationDb (inches);
    }
    extras.timeAligned = raw (rp::cabTimeAlign) > 0.5f;
    double commonComp = micOn[1] ? comp[1] : comp[0];
    if (micOn[0] && micOn[1])
    {
        commonComp = std::max (comp[0], comp[1]);
        if (comp[0] != comp[1])
            for (int m = 0; m < 2; ++m)
                levels[m] += (float) (comp[m] - commonComp);
    }
    cabA.lowsFromMic1 = bassMode ? false : ! cabSumLows.load (std::memory_order_relaxed);
    cabA.process (left, n, micOn, levels, positions, irOn, raw (rp::micBlend), right, stereo, &extras);

    // Cab log: how much of the input's level and top end the cabinet passes.
    if (sr != cabTopHpRate)
    {
        for (auto& f : cabTopHp)
        {
            f.highPass (sr, std::min (0.4 * sr, 7000.0), 0.7071067811865476);
            f.reset();
        }
        cabTopHpRate = sr;
    }
    {
        double inE = 0.0, outE = 0.0, inTop = 0.0, outTop = 0.0, cross = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double d = dry[i], w = 0.5 * ((double) left[i] + (double) right[i]);
            const double hd = cabTopHp[1].process (cabTopHp[0].process (d));
            const double hw = cabTopHp[3].process (cabTopHp[2].process (w));
            inE += d * d;
            outE += w * w;
            inTop += hd * hd;
            outTop += hw * hw;
            cross += d * w;
        }
        auto add = [] (std::atomic<double>& a, double v)
        { a.store (a.load (std::memory_order_relaxed) + v, std::memory_order_relaxed); };
        add (cabDiag.inEnergy, inE);
        add (cabDiag.outEnergy, outE);
        add (cabDiag.inTopEnergy, inTop);
        add (cabDiag.outTopEnergy, outTop);
        add (cabDiag.inOutCross, cross);
        cabDiag.samples.store (cabDiag.samples.load (std::memory_order_relaxed) + n, std::memory_order_relaxed);
    }

    // Cab A polarity: a flip passes through silence over 20 ms instead of clicking.
    const bool invert = raw (rp::cabAInv) > 0.5f;
    if (invert || cabAInvFade > 0.0f)
    {
        const float step = (invert ? 1.0f : -1.0f) / (float) (0.02 * sr);
        for (int i = 0; i < n; ++i)
        {
            cabAInvFade = juce::jlimit (0.0f, 1.0f, cabAInvFade + step);
            const float g = std::cos (juce::MathConstants<float>::pi * cabAInvFade);
            left[i] *= g;
            right[i] *= g;
        }
    }

    // The dual cab: its mix replaces both channels by the blend of cab A and cab B and leaves
    // two gain traces for the loudness match below.
    DualCabStage::run (*this, left, right, n);

    // Low-end clean-up: a gentle 40 Hz high-pass that gives back the cabinet's own low corner.
    const bool cleanOn = cabCleanLows.load (std::memory_order_relaxed);
    if (cleanOn || cleanLowsMix > 0.0f)
    {
        const int k = juce::jlimit (0, 2, (int) raw (rp::cabType));
        if (k != cleanLowsType)
        {
            static constexpr double cornerHz[3] { 70.0, 80.0, 95.0 };
            const double wc = juce::MathConstants<double>::twoPi * cornerHz[k];
            const double w40 = juce::MathConstants<double>::twoPi * 40.0;
            const double K = 2.0 * sr, K2 = K * K;
            const double nb1 = wc / 0.9, nb0 = wc * wc, da1 = w40 * std::sqrt (2.0), da0 = w40 * w40;
            const double a0 = K2 + da1 * K + da0;
            for (auto& f : cleanLows)
            {
                f.b0 = (K2 + nb1 * K + nb0) / a0;
                f.b1 = (2.0 * nb0 - 2.0 * K2) / a0;
                f.b2 = (K2 - nb1 * K + nb0) / a0;
                f.a1 = (2.0 * da0 - 2.0 * K2) / a0;
                f.a2 = (K2 - da1 * K + da0) / a0;
            }
            cleanLowsType = k;
        }
        const float step = cleanOn ? fadeStep : -fadeStep;
        for (int i = 0; i < n; ++i)
        {
            cleanLowsMix = juce::jlimit (0.0f, 1.0f, cleanLowsMix + step);
            const double w = (double) (cleanLowsMix * cleanLowsMix * (3.0f - 2.0f * cleanLowsMix));
            const double l = left[i], r = right[i];
            left[i] = (float) (l + (cleanLows[0].process (l) - l) * w);
            right[i] = (float) (r + (cleanLows[1].process (r) - r) * w);
        }
        if (! cleanOn && cleanLowsMix <= 0.0f)
            for (auto& f : cleanLows)
                f.reset();
    }

    // Loudness match: the cabinet settles to its input's level, learning only while the guitar
    // plays, slowly except for the first seconds after a change.
    if (matchReset.exchange (false))
        matchFastCount = (int) (4.0 * sr);
    DualCabStage::beforeMatch (*this, left, right, n);
    {
        const bool legacy = cabMatchV.load (std::memory_order_relaxed) < 2;
        const float* key = conditionedInput.getReadPointer (0);
        for (int i = 0; i < n; ++i)
        {
            const double d = dry[i];
            const double l = left[i], r = right[i];
            const double p = stereo ? 0.5 * (l * l + r * r) : l * l;
            const float k = std::abs (key[i]);
            const float c = k > matchKeyEnv ? matchKeyAttack : matchKeyRelease;
            matchKeyEnv = matchKeyEnv * c + k * (1.0f - c);
            if (matchKeyEnv > kMatchKeyFloor)
            {
                double alpha = matchSlowCoef;
                if (legacy)
                    alpha = matchFastCoef;
                else if (matchFastCount > 0)
                {
                    alpha = matchFastCoef;
                    --matchFastCount;
                }
                matchDryPower = alpha * matchDryPower + (1.0 - alpha) * d * d;
                matchWetPower = alpha * matchWetPower + (1.0 - alpha) * p;
                if (matchDryPower > 1.0e-9 && matchWetPower > 1.0e-12)
                {
                    const float target = juce::jlimit (0.25f, 4.0f, (float) std::sqrt (matchDryPower / matchWetPower));
                    matchGain += (target - matchGain) * (1.0f - matchGlideCoef);
                }
            }
            left[i] *= matchGain;
            right[i] *= matchGain;
        }
    }
    DualCabStage::afterMatch (*this, left, right, n);

    // Distance compensation, glided so that moving a mic never clicks.
    const float compGain = (float) std::pow (10.0, commonComp / 20.0);
    if (! (commonComp == 0.0 && distCompGain == 1.0f))
    {
        const float c = (float) std::exp (-1.0 / (0.015 * sr));
        for (int i = 0; i < n; ++i)
        {
            distCompGain = distCompGain * c + compGain * (1.0f - c);
            if (std::abs (distCompGain - compGain) <= 1.0e-6f)
                distCompGain = compGain;
            left[i] *= distCompGain;
            right[i] *= distCompGain;
        }
    }

    // Cabinet on/off crossfade against the stage's input.
    if (! (wanted && cabMix >= 1.0f))
    {
        const float step = wanted ? fadeStep : -fadeStep;
        for (int i = 0; i < n; ++i)
        {
            cabMix = juce::jlimit (0.0f, 1.0f, cabMix + step);
            const float w = cabMix * cabMix * (3.0f - 2.0f * cabMix);
            left[i] = dry[i] + (left[i] - dry[i]) * w;
            right[i] = dry[i] + (right[i] - dry[i]) * w;
        }
    }

    cabVoicing (left, right, n);
    highGainVoicing (left, right, n);
}

void VornProcessor::cabVoicing (float* left, float* right, int n) noexcept
{
    // The clean speaker voicing: changed at once while the output is silent, else after a
    // quarter second of audio (chain B follows at once) and then ramped.
    const bool target = cabVoice.load (std::memory_order_relaxed);
    if (voiceCurrent == target)
        voiceWait = 0;
    else if (! isChainB && swapGain <= 0.0f)
    {
        voiceCurrent = target;
        voiceMix = target ? 1.0f : 0.0f;
        voiceWait = 0;
        if (! target)
            for (auto& bank : cleanVoice)
                for (auto& section : bank)
                    section.reset();
    }
    else
    {
        voiceWait += n;
        if (isChainB || voiceWait > (int) (0.25 * sampleRate))
        {
            voiceCurrent = target;
            voiceWait = 0;
        }
    }

    if (! voiceCurrent && voiceMix <= 0.0f)
        return;
    const float step = voiceCurrent ? fadeStep : -fadeStep;
    for (int i = 0; i < n; ++i)
    {
        voiceMix = juce::jlimit (0.0f, 1.0f, voiceMix + step);
        const double w = (double) (voiceMix * voiceMix * (3.0f - 2.0f * voiceMix));
        float* channels[2] { left, right };
        for (int c = 0; c < 2; ++c)
        {
            const double x = channels[c][i];
            double y = x;
            for (auto& section : cleanVoice[c])
                y = section.process (y);
            channels[c][i] = (float) (x + (y - x) * w);
        }
    }
}

void VornProcessor::highGainVoicing (float* left, float* right, int n) noexcept
{
    // The high-gain rigs' speaker voicing: like the clean one, a change waits for silence or a
    // quarter second of audio, then ramps. Runs with the cabinet off too (on the mono chain).
    const int target = juce::jlimit (0, dsp::HighGainVoice::numVariants, hgVoice.load (std::memory_order_relaxed));
    auto adopt = [this, target]
    {
        for (auto& bank : highGainVoice)
            dsp::HighGainVoice::design (bank, sampleRate, target);
        hgCount = dsp::HighGainVoice::usesAllSections (target) ? dsp::HighGainVoice::numSections : 6;
        hgVariant = target;
    };
    if (hgVariant == target)
        hgWait = 0;
    else if ((! isChainB && swapGain <= 0.0f) || (isChainB && owner != nullptr && owner->swapWindowA))
    {
        if (target != 0)
            adopt();
        else
            for (auto& bank : highGainVoice)
                dsp::HighGainVoice::design (bank, sampleRate, 0);
        hgVariant = target;
        hgMix = target != 0 ? 1.0f : 0.0f;
        hgWait = 0;
    }
    else
    {
        hgWait += n;
        if (hgWait > (int) (0.25 * sampleRate))
        {
            if (target == 0)
                hgVariant = 0;
            else
                adopt();
            hgWait = 0;
        }
    }

    if (hgVariant == 0 && hgMix <= 0.0f)
        return;
    const float step = hgVariant != 0 ? fadeStep : -fadeStep;
    const int channels = chainStereo ? 2 : 1;
    float* io[2] { left, right };
    for (int i = 0; i < n; ++i)
    {
        hgMix = juce::jlimit (0.0f, 1.0f, hgMix + step);
        const double w = (double) (hgMix * hgMix * (3.0f - 2.0f * hgMix));
        for (int c = 0; c < channels; ++c)
        {
            const double x = io[c][i];
            double y = x;
            for (int s = 0; s < hgCount; ++s)
                y = highGainVoice[c][s].process (y);
            io[c][i] = (float) (x + (y - x) * w);
        }
    }
    if (hgVariant == 0 && hgMix <= 0.0f)
        for (auto& bank : highGainVoice)
            for (auto& section : bank)
                section.reset();
}

void VornProcessor::postStages (float* const* io, int nCh, int length) noexcept
{
    // What the chain hands the post stages, held for a couple of seconds of tails: a post stage is
    // hot when it goes far beyond it, not when a player's knob made the chain itself loud.
    {
        float peak = 0.0f;
        for (int c = 0; c < nCh; ++c)
            for (int i = 0; i < length; ++i)
                peak = std::max (peak, std::abs (io[c][i]));   // a NaN never wins here
        postInPeak = std::max (peak, postInPeak * std::exp (-(float) length / (2.0f * (float) sampleRate)));
    }

    PostEqStage::run (*this, io, nCh, length);

    // Heal: non-finite samples are silenced and the whole processor is re-prepared on the
    // message thread (a filter that produced one is in a state nothing else clears).
    bool nonFinite = false;
    for (int c = 0; c < nCh; ++c)
        for (int i = 0; i < length; ++i)
            if (! std::isfinite (io[c][i]))
            {
                io[c][i] = 0.0f;
                nonFinite = true;
            }
    if (nonFinite)
    {
        warmthReady = false;   // the saturator restarts from rest, so the silenced chunk stays silent
        graphicEq.prepare (sampleRate);
        tenEq.clearStates();
        resetGuitarChainState();
        publishFault();
        ++heals;
        requestReprepareBothChains();
    }

    SpaceLabStage::switchEngine (*this);
    DoublerStage::run (*this, io, nCh, length);
    timeLabStage.run (*this, io, nCh, length);
    SpaceLabStage::feed (*this, nCh);
    SpaceLabStage::run (*this, io, nCh, length);
    RorevIriStage::run (*this, io, nCh, length);

    // Heal: a hot or broken post stage silences the chunk and asks for a swap cycle. Hot means
    // above +30 dBFS and 30 dB above anything that came in lately: a chain that a control move made
    // loud (a mic level thrown up while the loudness match still lifts the quiet mic) is played,
    // and the soft clip and clamp below keep the output in range.
    const float hotLimit = std::max (kScrubLimit, kHotRise * postInPeak);
    bool broken = false;
    for (int c = 0; c < nCh && ! broken; ++c)
        for (int i = 0; i < length; ++i)
            if (std::abs (io[c][i]) > hotLimit || std::isnan (io[c][i]))
            {
                broken = true;
                break;
            }
    if (broken)
    {
        for (int c = 0; c < nCh; ++c)
            juce::FloatVectorOperations::clear (io[c], length);
        warmthReady = false;   // the saturator restarts from rest, so the silenced chunk stays silent
        rorevIri.reset();
        spaceLab.reset();
        legacySpaceLab.reset();
        doubler.reset();
        timeLab.reset();
        ++heals;
        requestReprepareBothChains();
    }

    // Mono collapse.
    if (nCh == 2)
    {
        monoAmount.setTargetValue (raw (rp::stereo) <= 0.5f ? 1.0f : 0.0f);
        if (monoAmount.isSmoothing() || monoAmount.getTargetValue() > 0.5f)
            for (int i = 0; i < length; ++i)
            {
                const float a = monoAmount.getNextValue();
                const float mid = 0.5f * (io[0][i] + io[1][i]);
                io[0][i] += a * (mid - io[0][i]);
                io[1][i] += a * (mid - io[1][i]);
            }
    }

    transpositionLowEnd (io, nCh, length);
    warmthSaturator (io, nCh, length);

    // Output gain, with the transposition's level correction and the rig's trims.
    const int t = (int) std::lround (raw (rp::transpose));
    const float x = (! isChainB && t < 0) ? (float) -t / 12.0f : 0.0f;
    const bool frozen = paramsFrozen;
    float db = raw (rp::outGain) + (frozen ? frozenRigTrimDb : rigTrimDb.load());
    if (! isChainB && t < 0)
        db -= 0.87f * x * x + 1.53f * x * x * x;
    if (raw (rp::ampOn) <= 0.5f)
        db += 2.0f;
    const float match = frozen ? frozenMatchDb : matchDb.load();
    if ((frozen ? frozenMatchOn : matchOn.load()) && match != 0.0f)
        db += match;
    outputGain.setTargetValue (std::pow (10.0f, db / 20.0f));
    if (nCh == 2)
    {
        const bool dualTarget = dualAmount.getTargetValue() > 0.0f;
        const float lr = lrTrim.load (std::memory_order_relaxed);
        const float targetL = dualTarget ? 1.0f : std::pow (10.0f, -lr / 40.0f);
        const float targetR = dualTarget ? 1.0f : std::pow (10.0f, lr / 40.0f);
        const float k = 1.0f - std::exp (-1.0f / (0.05f * (float) sampleRate));
        for (int i = 0; i < length; ++i)
        {
            const float g = outputGain.getNextValue();
            for (int c = 0; c < 2; ++c)
            {
                const float target = c == 0 ? targetL : targetR;
                auto& trim = balanceTrim[(size_t) c];
                trim += k * (target - trim);
                if (std::abs (target - trim) < 1.0e-6f)
                    trim = target;
                io[c][i] *= g * trim;
            }
        }
    }
    else
    {
        for (int i = 0; i < length; ++i)
            io[0][i] *= outputGain.getNextValue();
    }

    // Tuner mute.
    tunerMuteGain.setTargetValue (raw (rp::tunerOn) > 0.5f && raw (rp::tunerMute) > 0.5f ? 0.0f : 1.0f);
    if (tunerMuteGain.isSmoothing() || tunerMuteGain.getTargetValue() < 1.0f)
        for (int i = 0; i < length; ++i)
        {
            const float g = tunerMuteGain.getNextValue();
            for (int c = 0; c < nCh; ++c)
                io[c][i] *= g;
        }
}

void VornProcessor::transpositionLowEnd (float* const* io, int nCh, int length) noexcept
{
    // Shifting down thins the low end; a gentle peak and shelf put the body back.
    const int t = (int) std::lround (raw (rp::transpose));
    const double x = (! isChainB && t < 0) ? -t / 12.0 : 0.0;
    const double target = 2.5 * x * x;
    if (target == 0.0 && transposeLowDb == 0.0)
        return;

    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    transposeLowDb += (target - transposeLowDb) * (1.0 - std::exp (-length / (0.05 * rate)));
    if (std::abs (target - transposeLowDb) < 0.001)
        transposeLowDb = target;
    if (transposeLowDb == 0.0)
    {
        std::memset (transposeLowState, 0, sizeof (transposeLowState));
        return;
    }

    // RBJ peak (200 Hz, Q 1) and low shelf (150 Hz, slope 1, 1.6 times the gain).
    struct Coeffs { double b0, b1, b2, a1, a2; };
    Coeffs sections[2];
    {
        const double a = std::pow (10.0, transposeLowDb / 40.0);
        const double w = juce::MathConstants<double>::twoPi * 200.0 / rate;
        const double alpha = std::sin (w) / 2.0, cw = std::cos (w);
        const double a0 = 1.0 + alpha / a;
        sections[0] = { (1.0 + alpha * a) / a0, -2.0 * cw / a0, (1.0 - alpha * a) / a0, -2.0 * cw / a0, (1.0 - alpha / a) / a0 };
    }
    {
        const double a = std::pow (10.0, 1.6 * transposeLowDb / 40.0);
        const double w = juce::MathConstants<double>::twoPi * 150.0 / rate;
        const double cw = std::cos (w);
        const double alpha = std::sin (w) / 2.0 * std::sqrt ((a + 1.0 / a) * (1.0 / 1.0 - 1.0) + 2.0);
        const double sa = 2.0 * std::sqrt (a) * alpha;
        const double a0 = (a + 1.0) + (a - 1.0) * cw + sa;
        sections[1] = { a * ((a + 1.0) - (a - 1.0) * cw + sa) / a0, 2.0 * a * ((a - 1.0) - (a + 1.0) * cw) / a0,
                        a * ((a + 1.0) - (a - 1.0) * cw - sa) / a0, -2.0 * ((a - 1.0) + (a + 1.0) * cw) / a0,
                        ((a + 1.0) + (a - 1.0) * cw - sa) / a0 };
    }
    for (int c = 0; c < std::min (nCh, 2); ++c)
        for (int i = 0; i < length; ++i)
        {
            double v = io[c][i];
            for (int k = 0; k < 2; ++k)
            {
                auto& s = transposeLowState[c][k];
                const auto& f = sections[k];
                const double y = f.b0 * v + s[0];
                s[0] = f.b1 * v - f.a1 * y + s[1];
                s[1] = f.b2 * v - f.a2 * y;
                v = y;
            }
            io[c][i] = (float) v;
        }
}

void VornProcessor::warmthSaturator (float* const* io, int nCh, int length) noexcept
{
    // A touch of even and odd harmonics that follows the rig's gain but never its level.
    if (isChainB || ! harmWarmth)
    {
        warmthReady = false;
        return;
    }
    const bool frozen = paramsFrozen;
    float db = frozen ? frozenRigTrimDb : rigTrimDb.load();
    if (raw (rp::ampOn) <= 0.5f)
        db += 2.0f;
    if (frozen ? frozenMatchOn : matchOn.load())
        db += frozen ? frozenMatchDb : matchDb.load();
    const float target = db < -40.0f ? 0.01f : std::pow (10.0f, std::min (db, 40.0f) / 20.0f);

    float g0 = warmthGain;
    if (! warmthReady)
    {
        std::memset (warmthState, 0, sizeof (warmthState));
        warmthReady = true;
        g0 = target;
    }
    const float g1 = g0 + (target - g0) * (1.0f - std::exp (-(float) length / (0.05f * (float) sampleRate)));
    warmthGain = g1;

    const float a = warmthPre, c = warmthHp, b = warmthLp;
    for (int ch = 0; ch < std::min (nCh, 2); ++ch)
    {
        float& xPrev = warmthState[ch][0];
        float& p = warmthState[ch][1];
        float& yPrev = warmthState[ch][2];
        float& hPrev = warmthState[ch][3];
        float& lPrev = warmthState[ch][4];
        for (int j = 0; j < length; ++j)
        {
            const float in = io[ch][j];
            const float xf = (1.0f - a) * in + a * xPrev;
            const float g = g0 + (float) (j + 1) * (g1 - g0) / (float) length;
            const float u = juce::jlimit (-1.25f, 1.25f, g * xf);
            // (F(u) - F(p)) / (u - p) for F(u) = 0.16u^3 - 0.12u^4 + 0.032u^5 - (0.08/6)u^6,
            // written with the power sums S_k = sum u^i p^(k-i), so u == p needs no special case.
            const float s2 = u * u + u * p + p * p;
            const float s3 = u * s2 + p * p * p;
            const float s4 = u * s3 + p * p * p * p;
            const float s5 = u * s4 + p * p * p * p * p;
            const float y = 0.16f * s2 - 0.12f * s3 + 0.032f * s4 - (0.08f / 6.0f) * s5;
            const float h = c * hPrev + warmthHpGain * (y - yPrev);
            const float l = (1.0f - b) * h + b * lPrev;
            io[ch][j] = in + l / g;
            xPrev = xf;
            p = u;
            yPrev = y;
            hPrev = h;
            lPrev = l;
        }
    }
}

bool VornProcessor::anyFrontSlotPending() const noexcept
{
    for (const auto& slot : frontSlots)
        if (slot.swapPending.load() || slot.litePending.load())
            return true;
    return false;
}

void VornProcessor::swapFade (float* const* io, int nCh, int length) noexcept
{
    const double rate = sampleRate;
    if (reprepareRequest.exchange (false))
    {
        if (swapGain > 0.0f)
        {
            swapHold = (int) (rate * (transportFadeFlag ? 0.12 : 0.03));
            swapHoldArmed = true;
            swapResetPending = ! transportFadeFlag;
        }
        transportFadeFlag = false;
        swapFading = true;
    }

    // A model change waits for silence; chain B counts only while it can be heard.
    bool needed = anyFrontSlotPending();
    if (! needed && chainB != nullptr && (dualAmount.getCurrentValue() > 0.0f || dualAmount.isSmoothing()))
        needed = chainB->anyFrontSlotPending();
    // The multi-capture amp's pending models count while it plays or is switched on (chain B
    // never loads any).
    if (! needed && rizuvirur.anyPending() && (rizuvirurBankActive >= 0 || raw (rp::anOn) > 0.5f))
        needed = true;

    if (needed && ! swapFading && swapGain > 0.0f && ! swapForced)
        swapFading = true;

    if (! (swapGain < 1.0f || swapFading))
        return;

    const float outStep = 1.0f / (float) (rate * (swapHoldArmed ? 0.015 : 0.004));
    const float inStep = 1.0f / (float) (0.05 * rate);
    bool reprimedThisChunk = false;
    for (int i = 0; i < length; ++i)
    {
        swapMuteCount = swapGain <= 0.0f ? swapMuteCount + 1 : 0;
        if (swapMuteCount > 1.5 * rate)
        {
            // Watchdog: a model that never arrives must not keep the player in silence.
            swapFading = swapHoldArmed = false;
            swapHold = 0;
            swapForced = true;
            swapMuteCount = 0;
            ++muteWatchdog;
        }

        if (swapFading)
        {
            swapGain = std::max (0.0f, swapGain - outStep);
            if (swapGain <= 0.0f)
            {
                swapFading = swapHoldArmed = false;
                if (swapResetPending)
                {
                    // The post effects restart clean after a swap, and the cabinet's level
                    // followers forget the sound that was there before it.
                    timeLabResetRequest = spaceLabResetRequest = true;
                    cabA.energyL = cabA.energyR = 0.0f;
                    cabA.balance = 1.0f;
                    resetCabLevel (true);
                    cabB.restLevels();
                    if (chainB != nullptr)
                    {
                        chainB->resetCabLevel (true);
                        chainB->cabB.restLevels();
                    }
                    dualCabDirty = true;
                    bandPower.fill (0.0);
                    dualCabOutPower.fill (0.0);
                    swapReprime = true;
                    swapResetPending = false;
                }
            }
        }
        else if (swapHold > 0 && swapGain <= 0.0f)
        {
            --swapHold;
        }
        else if (needed && ! swapForced)
        {
            // stay silent until the models are in place
        }
        else if (swapReprime && swapGain <= 0.0f)
        {
            // Whatever played into the silence (a tail, a new model settling) must not have
            // taught the loudness match: it starts over once more before the fade-in.
            swapReprime = false;
            timeLabResetRequest = spaceLabResetRequest = true;
            if (matchKeyEnv > kMatchKeyFloor)
            {
                resetCabLevel (false);
                if (chainB != nullptr)
                    chainB->resetCabLevel (false);
            }
            reprimedThisChunk = true;
        }
        else if (! reprimedThisChunk)
        {
            swapGain = std::min (1.0f, swapGain + inStep);
            if (swapGain >= 1.0f)
                swapForced = false;
        }

        const float g = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * swapGain);
        for (int c = 0; c < nCh; ++c)
            io[c][i] *= g;
    }
}

void VornProcessor::publishFault() noexcept { FaultRecovery::publish (*this); }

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
    return (float) (double) apvts.state.getProperty ("matchDb", 0.0);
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
std::array<int, 13> VornProcessor::getPedalOrder() const
{
    return pedalorder::parse (apvts.state.getProperty ("pedalOrder", juce::String()).toString());
}

std::array<int, 4> VornProcessor::getPostOrder() const
{
    return postcaborder::parse (apvts.state.getProperty ("postOrder", juce::String()).toString());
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
