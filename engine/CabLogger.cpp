/*
 * Turns the processor's atomics, parameters and queued events into lines of text on a timer and
 * appends them to one log file. Each tick first collects, then writes, so file access happens with
 * no lock held. The cabinet figures come from running totals: the logger keeps the totals of the
 * previous tick and works on the differences. A state line is written only when its text differs
 * from the last one, so whatever changes all the time has to stay out of the compared text.
 */
#include "CabLogger.h"

#include "platform/LogFolder.h"
#include "store/BuildVersion.h"

#include <atomic>
#include <cmath>
#include <unistd.h>

namespace vorn
{

namespace
{
std::atomic<int> loggerCount { 0 };   // process-wide: tells the lines of two loggers in one file apart

/** "1" when the raw value of parameter `id` is above 0.5, else "0" (also when it is missing). */
juce::String flag (const VornProcessor& p, const char* id)
{
    auto* v = p.apvts.getRawParameterValue (id);
    return v != nullptr && v->load() > 0.5f ? "1" : "0";
}

float rawOf (const VornProcessor& p, const char* id)
{
    auto* v = p.apvts.getRawParameterValue (id);
    return v != nullptr ? v->load() : 0.0f;
}

// Shows the convolver's state, the index it reports as active and the lengths of its two impulse
// responses, with LOST added once it has timed out.
juce::String convolverText (const dsp::ToneConv& conv)
{
    return "[st" + juce::String (conv.state.load()) + " act" + juce::String (conv.activeShown.load()) + " "
         + juce::String (conv.irSize[0].load()) + "/" + juce::String (conv.irSize[1].load())
         + (conv.timedOut.load() ? " LOST" : "") + "]";
}

// Mean energy per sample in dB: 48 over 48000 samples is 0.001, so -30 dB. No samples or next to
// no energy gives -200, which keeps the logarithm away from zero.
double levelDb (double energy, juce::int64 n)
{
    return n > 0 && energy / (double) n > 1.0e-20 ? 10.0 * std::log10 (energy / (double) n) : -200.0;
}
} // namespace

VornProcessor::CabLogger::CabLogger (VornProcessor& owner)
    : processor (owner),
      sequenceNumber (++loggerCount),
      logFile (platform::logFolder().getChildFile ("VORN-cab.log"))
{
}

VornProcessor::CabLogger::~CabLogger()
{
    // Stopped while the members still exist, because a tick uses them.
    stopTimer();
}

juce::String VornProcessor::CabLogger::stamp()
{
    return VornProcessor::logStamp();
}

juce::String VornProcessor::CabLogger::micsOf (VornProcessor& p, bool& irEmpty)
{
    juce::String text;
    auto& cab = p.cabA;
    for (int k = 0; k < 2; ++k)
    {
        const juce::String n (k + 1);
        // The parameter ids count the microphones from 1, the arrays from 0.
        const bool on = flag (p, k == 0 ? "mic1On" : "mic2On") == "1";
        const bool irOn = flag (p, k == 0 ? "mic1IrOn" : "mic2IrOn") == "1";
        const bool user = cab.hasUserIr[k].load();
        text << " | mic" << n << " on=" << (on ? "1" : "0") << " useIr=" << (irOn ? "1" : "0")
             << " userIr=" << (user ? "1" : "0");
        if (user)
        {
            const auto info = cab.copyIrInfo (k);
            text << " \"" << juce::File (info.path).getFileName() << "\" len=" << info.length << "@" << (int) info.rate;
        }
        // The four convolvers lie as built-in for mic 1 and 2, then user for mic 1 and 2; hence
        // the offset of 2.
        const auto& builtIn = cab.toneConv[k];
        const auto& userConv = cab.toneConv[2 + k];
        text << " builtin" << convolverText (builtIn) << " user" << convolverText (userConv);
        if (on)
        {
            // The user response counts as heard only when it is switched on and one is loaded;
            // otherwise the built-in one is taken.
            const auto& heard = irOn && user ? userConv : builtIn;
            // The limit keeps the index inside the two sizes whatever activeShown holds.
            const int length = heard.irSize[juce::jlimit (0, 1, heard.activeShown.load())].load();
            if (length <= 1)
            {
                text << " !!HEARD-IR-EMPTY(" << length << ")";
                irEmpty = true;
            }
        }
    }
    return text;
}

juce::StringArray VornProcessor::CabLogger::collectLines()
{
    auto& p = processor;
    const juce::String tag = " #" + juce::String (sequenceNumber) + " ";
    juce::StringArray lines;

    if (! headerWritten)
    {
        // Set when the line is made, not when it is written: a header lost to a failed write is
        // not repeated.
        headerWritten = true;
        const bool standalone = p.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
        lines.add (stamp() + tag + "START VORN " + juce::String (kBuildVersion) + " (LOG BUILD) | host: " + juce::PluginHostType().getHostDescription()
                   + " | format: " + juce::AudioProcessor::getWrapperTypeDescription (p.wrapperType)
                   + " | standalone: " + (standalone ? "yes" : "no") + " | process: "
                   + juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName() + " pid "
                   + juce::String ((int) ::getpid()));
    }

    juce::StringArray events;
    {
        // Only a swap happens under the lock, so a thread that queues an event waits briefly at
        // most and never for the formatting or the file.
        const std::lock_guard<std::mutex> lock (p.eventLogLock);
        events.swapWith (p.eventLog); // the log's storage leaves with the events
    }
    for (const auto& entry : events)
    {
        // An entry is its time stamp, a bar and its text. The logger's tag takes the place of the
        // first bar; later bars stay part of the text.
        const int bar = entry.indexOfChar ('|');
        lines.add (entry.substring (0, bar) + tag + entry.substring (bar + 1));
    }

    // What the cabinet stage heard since the last tick.
    auto& diag = p.cabDiag;
    const double in = diag.inEnergy.load(), out = diag.outEnergy.load(), inTop = diag.inTopEnergy.load(),
                 outTop = diag.outTopEnergy.load(), cross = diag.inOutCross.load();
    const juce::int64 samples = diag.samples.load();
    // The totals keep growing, so the difference from the last tick covers just the time between
    // the two ticks.
    const double dIn = in - prevInEnergy, dOut = out - prevOutEnergy, dInTop = inTop - prevInTopEnergy,
                 dOutTop = outTop - prevOutTopEnergy, dCross = cross - prevInOutCross;
    const juce::int64 n = samples - prevSamples;
    // Stored on each tick, also when no line comes of it; otherwise the next levels would cover
    // more than one tick.
    prevInEnergy = in, prevOutEnergy = out, prevInTopEnergy = inTop, prevOutTopEnergy = outTop, prevInOutCross = cross;
    prevSamples = samples;

    const double inDb = levelDb (dIn, n), outDb = levelDb (dOut, n);
    const bool playing = inDb > -50.0 && n > 0;
    // Guards the divisions below. Without enough input and output, tilt and correlation stay 0.
    const bool both = dIn > 1.0e-20 && dOut > 1.0e-20 && playing;
    double tilt = 0.0;
    if (both && dInTop > 1.0e-20)
    {
        // Compares the share of top energy after the cabinet with the share before it. If the top
        // holds 20 % of the input and 2 % of the output, the ratio is 0.1 and the tilt -10 dB; an
        // unchanged signal gives 0 dB.
        const double ratio = (dOutTop / dOut) / (dInTop / dIn);
        tilt = ratio > 1.0e-20 ? 10.0 * std::log10 (ratio) : -200.0;
    }
    // Normalised by both energies, so a plain change of level does not alter it: an output that is
    // a scaled copy of the input gives 1.
    const double corr = both ? dCross / std::sqrt (dIn * dOut) : 0.0;
    // Needs both signs together: the top kept and the output still following the input. The
    // correlation is 0 without a signal, so silence is not flagged.
    const bool dry = tilt > -6.0 && playing && corr > 0.6;

    bool irEmpty = false;
    juce::String state;
    // The bank the current channel and voicing ask for, logged beside the playing one so that a
    // difference shows.
    const int wantBank = p.rizuvirur.resolveBank ((int) std::lround (rawOf (p, "anChannel")),
                                                  (int) std::lround (rawOf (p, "anVoicing")));
    state << "RIZUVIRUR on=" << flag (p, "anOn") << " models=" << p.rizuvirurLoader.state()
          << "(0 none/1 loading/2 loaded) playingBank=" << diag.playingBank.load() << " wantBank=" << wantBank;
    state << " | rig \"" << p.apvts.state.getProperty ("rigName").toString() << "\"";
    state << " | amp running=" << diag.ampRunning.load() << " param=" << (int) rawOf (p, "ampModel")
          << " ampOn=" << flag (p, "ampOn");
    // Reduced to three words: the number itself would make the state text new on each tick of a
    // fade.
    const float fade = diag.fade.load();
    state << " | CAB on=" << flag (p, "cabOn") << " auto=" << flag (p, "cabAuto") << " type=" << (int) rawOf (p, "cabType")
          << " wanted=" << diag.cabWanted.load() << " running=" << diag.cabRunning.load()
          << " fade=" << (fade >= 1.0f ? "1" : fade <= 0.0f ? "0" : "moving") << " cabB=" << flag (p, "cabBOn");
    state << micsOf (p, irEmpty);
    if (p.chainB != nullptr && rawOf (p, "dualOn") > 0.5f)
    {
        // Chain B's text carries its own warning, but the IR-EMPTY flag at the end of the line
        // speaks for the main chain alone.
        bool unused = false;
        state << " || CHAIN B" << micsOf (*p.chainB, unused);
    }
    bool swapping = false;
    for (const auto& conv : p.cabA.toneConv)
        swapping = swapping || conv.state.load() != dsp::ToneConv::kIdle;
    state << " | toneRebuilds=" << p.cabA.toneRebuilds.load() << " swapping=" << (swapping ? "1" : "0")
          << " shortBlocks=" << p.cabA.shortBlocks.load();
    state << " | prepareToPlay#" << p.prepareCount.load() << " " << (int) p.sampleRateAtomic.load() << "Hz/"
          << p.hostBlockAtomic.load() << " hostBlock=" << p.hostBlockSize.load();
    state << " | latency=" << p.getLatencySamples() << " want=" << p.ampLatencyPublished.load();
    state << " | safety faultResets=" << p.faultResets.load() << " heals=" << p.heals.load()
          << " muteWatchdog=" << p.muteWatchdog.load() << " transportResets=" << p.transportResets.load()
          << " inputScrubs=" << p.inputScrubs.load();
    state << " | playing=" << (playing ? "1" : "0") << (dry ? " !!CAB-LOOKS-DRY" : "") << (irEmpty ? " !!IR-EMPTY" : "");

    // The levels, tilt, correlation and level match are added after this comparison, since they
    // move with the playing and would give a line each second.
    if (state != lastState)
    {
        lastState = state;
        // The floor of 1e-6 limits the figure to -120 dB and avoids the logarithm of 0.
        const double match = 20.0 * std::log10 (std::max ((double) diag.levelMatch.load(), 1.0e-6));
        lines.add (stamp() + tag + "STATE " + state + " | in " + juce::String (inDb, 1) + " dB, cab out "
                   + juce::String (outDb, 1) + " dB, top tilt " + juce::String (tilt, 1)
                   + " dB (dry ~0), in/out correlation " + juce::String (corr, 2)
                   + " (dry ~0.65, flag above 0.60 with tilt above -6 dB), level match " + juce::String (match, 2)
                   + " dB");
    }
    return lines;
}

void VornProcessor::CabLogger::appendLines (const juce::File& file, const juce::StringArray& lines)
{
    if (lines.isEmpty())
        return;
    if (! file.getParentDirectory().createDirectory())
        return;
    // Checked before the stream is opened, so the file can pass the limit by one batch of lines.
    // One older log is kept; the one before it is deleted.
    if (file.existsAsFile() && file.getSize() > kRotateBytes)
    {
        const auto old = file.getSiblingFile ("VORN-cab.old.log");
        old.deleteFile();
        file.moveFileTo (old);
    }
    // JUCE opens an existing file for writing at its end, so earlier lines stay.
    juce::FileOutputStream stream (file, 16384);
    if (! stream.openedOk())
        return;
    for (const auto& line : lines)
    {
        stream.write (line.toRawUTF8(), line.getNumBytesAsUTF8());
        stream.writeByte ('\n');
    }
    stream.flush();
}

void VornProcessor::CabLogger::timerCallback()
{
    appendLines (logFile, collectLines());
}

} // namespace vorn
