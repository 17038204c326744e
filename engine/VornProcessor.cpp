#include "engine/VornProcessor.h"

#include "VornArt.h"
#include "dsp/BuiltinGainTaper.h"
#include "engine/Params.h"
#include "platform/PrivateTemp.h"

namespace vorn
{

std::atomic<int> liveTopInstances { 0 };

namespace
{
struct BuiltInCapture
{
    const char* name;
    const char* const* data;   // the embedded resource's data pointer
    int size;
    int slot;
};

/** The four built-in amp captures, in load order, with the front slot each one plays in. */
const std::array<BuiltInCapture, 4>& builtInCaptures()
{
    static const std::array<BuiltInCapture, 4> table { {
        { "vaduda", &VornArt::ampcap_vaduda_nam, VornArt::ampcap_vaduda_namSize, VornProcessor::vadudaSlot },
        { "dozo", &VornArt::ampcap_dozo_nam, VornArt::ampcap_dozo_namSize, VornProcessor::dozoSlot },
        { "rivavovora", &VornArt::ampcap_rivavovora_nam, VornArt::ampcap_rivavovora_namSize, VornProcessor::rivavovoraSlot },
        { "vodove", &VornArt::ampcap_vodove_nam, VornArt::ampcap_vodove_namSize, VornProcessor::vodoveSlot },
    } };
    return table;
}
} // namespace

//==============================================================================
VornProcessor::VornProcessor (bool isChainBInstance)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "VORN", createParameterLayout()),
      isChainB (isChainBInstance)
{
    // The amp capture listens for drive compression; the capture amp and the three built-in amps
    // that saturate measure their saturation and run the hiss limiter. Pedal captures and the
    // bass amp's capture keep both off.
    frontSlots[captureAmpSlot].driveCompProbe = true;
    for (int s : { (int) captureAmpSlot, (int) vadudaSlot, (int) dozoSlot, (int) rivavovoraSlot })
        frontSlots[(size_t) s].hissLimit = true;

    if (! isChainB)
        ++liveTopInstances;
    // The update check's stop flag is cleared here for the first live main instance once the
    // editor shell (which owns the update check) exists.

    loadBuiltInCaptures();

    // To come with their subsystems, in this order: the default cabinet into cab A; the first rig
    // (the factory start rig, or the base rig in chain B); after the stamps below, the input
    // setup from the settings file (main instance in the standalone application only).

    auto& state = apvts.state;
    state.setProperty ("rigName", isChainB ? "CHUGS" : "BLUES CRUNCH", nullptr);
    state.setProperty ("rigKind", "factory", nullptr);
    state.setProperty ("dbVer", 2, nullptr);
    state.setProperty ("brightV", 2, nullptr);

    fillParameterTable();
    // The default MIDI CC map is set here once the MIDI map exists.

    registerParameterListeners();
    createOversamplers();

    if (! isChainB)
        startMainInstance();
}

void VornProcessor::loadBuiltInCaptures()
{
    // Written to the private per-user folder, loaded and deleted at once. A file is loaded only when
    // it holds exactly the embedded bytes: a size check alone would accept a file changed in between.
    const auto folder = platform::privateTempSubDir ("VORN-builtin");
    for (const auto& capture : builtInCaptures())
    {
        if (folder == juce::File())
            break; // no safe folder: the built-in amps play their parametric models
        const auto target = folder.getNonexistentChildFile ("vorn-" + juce::String (capture.name) + "-", ".nam");
        const auto file = platform::writePrivateCopy (folder, target.getFileName(), *capture.data, (size_t) capture.size);
        if (file != juce::File() && platform::fileHoldsBytes (file, *capture.data, (size_t) capture.size))
            frontSlots[(size_t) capture.slot].load (file); // a capture that fails leaves its slot empty
        target.deleteFile();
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
    chainB = std::make_unique<VornProcessor> (true);
    chainB->owner = this;
    startTimer (kTimerMs);

    chainB->apvts.state.removeProperty ("rigName", nullptr);
    if (auto* model = chainB->apvts.getParameter ("ampModel"))
        model->setValueNotifyingHost (model->convertTo0to1 (1.0f)); // DOZO

    // To come with their subsystems, in this order: the forced chain-B routing; the factory start
    // rig (which also resets chain B to the rig's chain-B settings); then, after the name stamp
    // below, the user's default rig; and the cab diagnostic logger unless VORN_NO_CABLOG is set.
    apvts.state.setProperty ("rigName", "BLUES CRUNCH", nullptr);
}

VornProcessor::~VornProcessor()
{
    // The cab logger, once it exists, is released first.
    alive->store (false);
    if (matchPool != nullptr)
        matchPool->removeAllJobs (true, 20000);
    stopTimer();
    if (rizuvirurLoader.joinable())
        rizuvirurLoader.join();
    cancelPendingUpdate();
    for (auto* p : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            apvts.removeParameterListener (withId->getParameterID(), this);

    if (! isChainB)
        --liveTopInstances;
    // When the last main instance goes, the update check is stopped here once it exists.
}

//==============================================================================
float VornProcessor::builtinGainCutDb (int model, float gain) noexcept
{
    return dsp::BuiltinGainTaper::cutDb (model, gain);
}

void VornProcessor::prepareToPlay (double newSampleRate, int blockSize)
{
    // The least the pass-through needs; the full preparation of every unit comes with the chain.
    sampleRate = newSampleRate;
    hostBlock = blockSize;
    internalBlock = std::max (blockSize, 32);
    sampleRateAtomic.store (newSampleRate);
    hostBlockAtomic.store (blockSize);
    ++prepareCount;
    prepared = true;
}

void VornProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (! prepared)
    {
        buffer.clear();
        return;
    }

    freezeParameters();

    // A mono input feeds both output channels; with a stereo input the buffer already holds both.
    if (getTotalNumInputChannels() == 1 && buffer.getNumChannels() > 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());

    releaseParameterFreeze();
}

void VornProcessor::freezeParameters() noexcept
{
    if (isChainB && owner == nullptr)
        return;
    if (! rawParamsReady)
    {
        rawParamsLive = rawParams;
        for (size_t i = 0; i < rawParams.size(); ++i)
            rawParamsFrozen[i] = rawParamsLive[i] != nullptr ? &frozenValues[i] : nullptr;
        rawParamsReady = true;
    }

    if (isChainB)
        paramsFrozen = owner->paramsFrozen;     // chain B follows its owner block by block
    else if (! paramsFrozen && reprepareRequest.load() && swapGain > 0.0f)
        paramsFrozen = true;                    // a swap is about to fade out: hold the values

    if (! paramsFrozen)
    {
        for (size_t i = 0; i < rawParams.size(); ++i)
            frozenValues[i].store (rawParamsLive[i] != nullptr ? rawParamsLive[i]->load (std::memory_order_relaxed) : 0.0f,
                                   std::memory_order_relaxed);
        rawParams = rawParamsLive;
    }
    else
    {
        rawParams = rawParamsFrozen;            // the snapshot of the last unfrozen block
    }
}

void VornProcessor::releaseParameterFreeze() noexcept
{
    if (! isChainB && paramsFrozen && swapGain <= 0.0f && ! swapFading)
    {
        paramsFrozen = false;
        rawParams = rawParamsLive;
    }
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
    // The editor window is created here once the editor shell exists.
    return nullptr;
}

bool VornProcessor::hasEditor() const
{
    // False until the editor exists: the standalone holder then shows its generic parameter editor.
    return false;
}

//==============================================================================
void VornProcessor::parameterChanged (const juce::String&, float)
{
    dualCabDirty.exchange (true);
    matchReset.exchange (true);
    triggerAsyncUpdate();
}

void VornProcessor::handleAsyncUpdate()
{
    // Before the latency report come fault recovery and the MIDI drain, and after it the
    // non-realtime state sync, each with the part of the engine it serves.
    const int wanted = ampLatencyPublished.load();
    if (wanted != getLatencySamples())
        setLatencySamples (wanted);
}

void VornProcessor::timerCallback()
{
    // The dual-cab analysis runs first here once the cabinet stage exists.

    // Models the audio thread retired are freed here, never on the audio thread.
    for (auto& slot : frontSlots)
        slot.collectGarbage();

    // Switching the multi-capture amp on by any road (interface, rig, MIDI, restored state)
    // starts its load within one tick.
    if (! isChainB && rizuvirurLoadState.load() == 0 && apvts.getRawParameterValue ("anOn")->load() > 0.5f)
        requestRizuvirurLoad();

    // With the link off, forget what was mirrored, so that switching it on mirrors everything once.
    // (The mirroring itself comes with the A-to-B link.)
    if (chainB == nullptr || apvts.getRawParameterValue ("dualLink")->load() < 0.5f)
    {
        dualLinkHash = 0;
        dualLinkText = {};
    }
}

void VornProcessor::requestRizuvirurLoad()
{
    if (isChainB)
        return;
    int expected = 0;
    if (! rizuvirurLoadState.compare_exchange_strong (expected, 1))
        return; // running or done: the captures are loaded at most once
    cabLogEvent ("RIZUVIRUR model load started");
    if (rizuvirurLoader.joinable())
        rizuvirurLoader.join();
    rizuvirurLoader = std::thread ([this] { loadRizuvirurModels(); });
}

void VornProcessor::loadRizuvirurModels()
{
    // Loader thread. The multi-capture amp fills its 30 capture slots here once it exists; until
    // then there is nothing to load and the load ends at once.
    rizuvirurLoadState.store (2);
    cabLogEvent ("RIZUVIRUR models loaded: none (no multi-capture amp in this build)");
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

bool VornProcessor::isCalibrated() const
{
    return (bool) apvts.state.getProperty ("calSet", false);
}

int VornProcessor::getShimStyle() const
{
    return (int) apvts.state.getProperty ("shimStyle", 0);
}

//==============================================================================
void VornProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void VornProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (apvts.state.getType()))
            apvts.replaceState (juce::ValueTree::fromXml (*xml));
}

} // namespace vorn
