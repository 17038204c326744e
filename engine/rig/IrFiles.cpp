#include "IrFiles.h"
#include "SessionChunk.h"

#include "engine/VornProcessor.h"
#include "platform/PrivateTemp.h"
#include "store/ContentFolders.h"
#include "store/SafeParse.h"

#include "VornArt.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace vorn
{
namespace
{
// Messages of the reverb IR load, shown to the player as they are.
const char* const kSpaceNotFound = "Reverb IR file not found.";
const char* const kSpaceNotAudio = "Reverb IRs must be .wav, .aiff or .flac files.";
const char* const kSpaceUnreadable = "That file couldn't be read (damaged or unsupported format).";
const char* const kSpaceEmpty = "That IR is empty.";
const char* const kSpaceTooLong = "That IR is longer than 20 seconds.";

// Rates a reverb IR file may declare, as for the cabinets' IRs: outside them the header is
// damaged, and the 20 s limit in samples only bounds the convolution's memory while the rate is
// bounded too.
constexpr double kMinIrRate = 8000.0;
constexpr double kMaxIrRate = 384000.0;
constexpr double kMaxSpaceIrSeconds = 20.0;

// The default cabinet's two IRs under the names its microphones show and saved rigs record.
const char* const kDefaultCabLeft = "VORN 4x12 Left.wav";
const char* const kDefaultCabRight = "Emerald 4x12 06 - Kill Dill (Harrowick, CC0).wav";

// The cab switches that travel with the stash, in the order of stashedIrParams.
const char* const kStashedParamIds[] = { "cabStereo", "mic1On", "mic2On", "mic1IrOn", "mic2IrOn" };

int cabBMic (int mic) { return mic <= 0 ? 0 : 1; }

/** Keeps the bytes of a file a mic just loaded (entry 0-1 cab A, 2-3 cab B); a file above the
    session's copy limit keeps none. */
void keepLoadedBytes (VornProcessor::LoadedIrBytes& kept, const juce::File& file)
{
    kept.path = file.getFullPathName();
    kept.bytes.reset();
    if (file.getSize() > SessionChunk::kMaxCopiedFileBytes || ! file.loadFileAsData (kept.bytes)
        || (juce::int64) kept.bytes.getSize() > SessionChunk::kMaxCopiedFileBytes)
        kept.bytes.reset();
}

void forgetLoadedBytes (VornProcessor::LoadedIrBytes& kept)
{
    kept.path = {};
    kept.bytes.reset();
}

/** Reads and checks a reverb IR file once for both engines: its rate, length and every sample.
    A single NaN or infinity in an IR would silence the whole output for as long as the reverb
    rings (and slow the convolution far past real time), so such a file is refused as unreadable,
    as the cabinet refuses it. On success `ir` holds the first one or two channels. */
juce::String readSpaceIr (const juce::File& file, juce::AudioBuffer<float>& ir, double& rate)
{
    if (! SafeParse::isRegularFile (file))
        return kSpaceNotFound;

    const auto ext = file.getFileExtension().toLowerCase();
    if (ext != ".wav" && ext != ".aif" && ext != ".aiff" && ext != ".flac")
        return kSpaceNotAudio;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return kSpaceUnreadable;
    rate = reader->sampleRate;
    if (! (rate >= kMinIrRate && rate <= kMaxIrRate))
        return kSpaceUnreadable;
    if (reader->lengthInSamples < 8)
        return kSpaceEmpty;
    if (reader->lengthInSamples > (juce::int64) (rate * kMaxSpaceIrSeconds))
        return kSpaceTooLong;

    const int channels = reader->numChannels >= 2 ? 2 : 1;
    const int length = (int) reader->lengthInSamples;
    ir.setSize (channels, length);
    if (! reader->read (ir.getArrayOfWritePointers(), channels, 0, length))
        return kSpaceUnreadable;
    for (int c = 0; c < channels; ++c)
    {
        const float* x = ir.getReadPointer (c);
        for (int i = 0; i < length; ++i)
            if (! std::isfinite (x[i]))
                return kSpaceUnreadable;
    }
    return {};
}

/** Hands a checked IR to one engine, which trims, resamples and normalises it on this thread
    and crossfades to it on the audio thread; then lets the engine's IR algorithm run. */
void loadSpaceEngineIr (dsp::ReverbIrSlot& slot, std::atomic<bool>& irLoaded, juce::AudioBuffer<float> ir, double rate)
{
    slot.load (std::move (ir), rate);
    irLoaded.store (true, std::memory_order_release);
}
} // namespace

juce::String IrFiles::loadIr (VornProcessor& p, int mic, const juce::File& file)
{
    mic = juce::jlimit (0, 1, mic);
    p.requestReprepareBothChains();

    const auto message = p.cabA.loadIr (mic, file, isFactoryIrFile (file));
    p.cabLogEvent ("IR load mic " + juce::String (mic + 1) + ": " + file.getFileName()
                   + (message.isEmpty() ? juce::String (" ok") : " ERROR " + message));
    p.matchReset = true;
    p.lastLoadError = message;
    if (message.isEmpty())
    {
        p.irPaths[(size_t) mic] = file.getFullPathName(); // a failed load keeps the old IR and its path
        keepLoadedBytes (p.loadedIrBytes[(size_t) mic], file);
    }
    p.sendChangeMessage();
    return message;
}

void IrFiles::clearIr (VornProcessor& p, int mic)
{
    mic = juce::jlimit (0, 1, mic);
    p.cabLogEvent ("IR clear mic " + juce::String (mic + 1) + " (built-in cab)");
    p.cabA.clearIr (mic);
    p.irPaths[(size_t) mic] = {};
    forgetLoadedBytes (p.loadedIrBytes[(size_t) mic]);
    p.matchReset = true; // the cabinet's level changes as much as with a load: let the match re-settle fast
    p.sendChangeMessage();
}

juce::String IrFiles::loadIrB (VornProcessor& p, const juce::File& file, int mic)
{
    // Unlike cab A's load, this one raises no re-prepare flags: the chain does not fade around it.
    const int m = cabBMic (mic);
    const auto message = p.cabB.cab.loadIr (m, file, isFactoryIrFile (file));
    p.cabLogEvent ("CAB B IR load mic " + juce::String (m + 1) + ": " + file.getFileName()
                   + (message.isEmpty() ? juce::String (" ok") : " ERROR " + message));
    p.matchReset = true;
    p.lastLoadError = message;
    if (message.isEmpty())
    {
        (m == 0 ? p.irBPath : p.irB2Path) = file.getFullPathName();
        keepLoadedBytes (p.loadedIrBytes[(size_t) (2 + m)], file);
    }
    p.updateDualCabAnalysis (true);
    p.sendChangeMessage();
    return message;
}

void IrFiles::clearIrB (VornProcessor& p, int mic)
{
    const int m = cabBMic (mic);
    p.cabB.cab.clearIr (m);
    (m == 0 ? p.irBPath : p.irB2Path) = {};
    forgetLoadedBytes (p.loadedIrBytes[(size_t) (2 + m)]);
    p.updateDualCabAnalysis (true);
    p.sendChangeMessage();
}

bool IrFiles::isBuiltInCabIr (const juce::String& path)
{
    if (path.isEmpty())
        return true;

    // Plain text work: the path comes from a rig or session and need not be absolute.
    const int slash = path.lastIndexOfChar ('/');
    const auto name = path.substring (slash + 1);
    if (slash > 0)
    {
        const auto folder = path.substring (0, slash);
        if (folder.substring (folder.lastIndexOfChar ('/') + 1) == "VORN-builtin")
            return true;
    }
    return name.startsWith ("VORN Bass 8x10");
}

bool IrFiles::isFactoryIrFile (const juce::File& file)
{
    const auto factory = ContentFolders::factoryDir (ContentFolders::irs);
    if (factory != juce::File() && file.isAChildOf (factory))
        return true;

    const auto builtIn = platform::privateTempSubDir ("VORN-builtin");
    if (builtIn != juce::File() && file.isAChildOf (builtIn))
        return true;

    const auto fallback = ContentFolders::fallbackForTests;
    if (fallback != juce::File() && fallback.isDirectory())
        return file.isAChildOf (fallback.getChildFile ("irs"));
    return false;
}

void IrFiles::stashUserIrs (VornProcessor& p)
{
    // Only the built-in cabinet on both mics: nothing worth keeping, an earlier stash stays.
    if (isBuiltInCabIr (p.irPaths[0]) && isBuiltInCabIr (p.irPaths[1]))
        return;

    for (size_t m = 0; m < 2; ++m)
        p.stashedIrPaths[m] = isBuiltInCabIr (p.irPaths[m]) ? juce::String() : p.irPaths[m];

    for (size_t i = 0; i < p.stashedIrParams.size(); ++i)
        if (auto* param = p.apvts.getParameter (kStashedParamIds[i]))
            p.stashedIrParams[i] = param->getValue();
}

bool IrFiles::restoreUserIrs (VornProcessor& p)
{
    if (p.stashedIrPaths[0].isEmpty() && p.stashedIrPaths[1].isEmpty())
        return false;

    for (int m = 0; m < 2; ++m)
    {
        const auto& path = p.stashedIrPaths[(size_t) m];
        if (path.isEmpty() || ! SafeParse::isRegularFile (juce::File (path)))
            clearIr (p, m); // the stashed file went away: the built-in cabinet rather than nothing
        else
            loadIr (p, m, juce::File (path));
    }

    for (size_t i = 0; i < p.stashedIrParams.size(); ++i)
        if (auto* param = p.apvts.getParameter (kStashedParamIds[i]))
            param->setValueNotifyingHost (p.stashedIrParams[i]);

    p.stashedIrPaths = {};
    return true;
}

juce::String IrFiles::loadSpaceIr (VornProcessor& p, const juce::File& file)
{
    // Both engines get the IR, so that a rig switching between them keeps its reverb; it is read
    // and checked once, and either both take it or neither does.
    juce::AudioBuffer<float> ir;
    double rate = 0.0;
    const auto message = readSpaceIr (file, ir, rate);
    if (message.isEmpty())
    {
        loadSpaceEngineIr (p.legacySpaceLab.irSlot, p.legacySpaceLab.irLoaded, ir, rate);
        loadSpaceEngineIr (p.spaceLab.irSlot, p.spaceLab.irLoaded, std::move (ir), rate);
    }

    p.lastLoadError = message;
    if (message.isEmpty())
    {
        p.spaceIrPath = file.getFullPathName();
        if (auto* algo = p.apvts.getParameter ("slAlgo"))
            algo->setValueNotifyingHost (algo->convertTo0to1 (4.0f)); // the IR algorithm
    }
    p.sendChangeMessage();
    return message;
}

juce::String IrFiles::restoreSpaceIr (VornProcessor& p, const juce::File& file)
{
    auto* algo = p.apvts.getParameter ("slAlgo");
    const float stored = algo != nullptr ? algo->getValue() : 0.0f;
    const auto message = loadSpaceIr (p, file);
    if (algo != nullptr && algo->getValue() != stored)
    {
        algo->beginChangeGesture();
        algo->setValueNotifyingHost (stored);
        algo->endChangeGesture();
    }
    return message;
}

void IrFiles::clearSpaceIr (VornProcessor& p)
{
    p.spaceLab.irLoaded.exchange (false);
    p.legacySpaceLab.irLoaded.exchange (false);
    p.spaceIrPath = {};
    p.sendChangeMessage();
}

bool IrFiles::loadDefaultCab (VornProcessor& p, bool stashUser)
{
    p.cabLogEvent ("default cab load");
    if (stashUser)
        stashUserIrs (p);
    p.requestReprepareBothChains();

    // A copy that no longer holds the embedded bytes is written again; without a safe folder the
    // invalid file makes the load below fail and report it.
    const auto folder = platform::privateTempSubDir ("VORN-builtin");
    const auto left = folder == juce::File() ? juce::File()
                                             : platform::writePrivateCopy (folder, kDefaultCabLeft, VornArt::defcab_left_wav,
                                                                           (size_t) VornArt::defcab_left_wavSize);
    const auto right = folder == juce::File() ? juce::File()
                                              : platform::writePrivateCopy (folder, kDefaultCabRight, VornArt::defcab_right_wav,
                                                                            (size_t) VornArt::defcab_right_wavSize);
    const bool leftOk = loadIr (p, 0, left).isEmpty();
    const bool rightOk = loadIr (p, 1, right).isEmpty();

    for (const auto* id : { "cabStereo", "mic2On", "mic1On", "mic1IrOn", "mic2IrOn" })
        if (auto* param = p.apvts.getParameter (id))
            param->setValueNotifyingHost (1.0f);
    return leftOk && rightOk;
}

} // namespace vorn
