// Plays the played DI through factory rigs and reports how each one sounds in numbers.
//
//   vorn_rig_probe RIG [--wav FILE] [--seconds S] [--set ID=VALUE ...]   one rig (number or exact name)
//   vorn_rig_probe --startup [--wav FILE] [--seconds S] [--set ID=VALUE ...]   the start-up settings
//   vorn_rig_probe --table [--out FILE] [--seconds S]
//   vorn_rig_probe --diff A.wav B.wav   how far B lies from A: the largest sample difference and
//                                       the difference's RMS, in dB under A's peak
//
// For each rig: integrated loudness L (LUFS) and its distance from the target loudness T of its
// kind (guitar or bass DI), sample peak, the mid signal's level in five bands, the stereo
// correlation, the share of samples the safety soft clip bends, and what the load reported;
// --table adds each rig's distance from its group's median, its loudness, distance from the
// median, peak and soft clip on a sparse DI of single notes (a bass line for a bass rig), and the
// peak and soft clip of the DI's strums played harder, peaking at -6 dBFS; a single rig prints
// those two as lines of their own.
// A single rig also lists the unit switches standing on as it played. --wav writes the rig's output (32-bit float, 48 kHz, stereo); --set tries a parameter value
// (plain, in the parameter's units) on top of the rig before it plays. The factory files come from
// VORN_CONTENT_DIR, else from the repository's content/ folder; the player's own settings are
// never read (a scratch user folder stands in).

#include "FactoryRigProbe.h"

#include "engine/VornProcessor.h"
#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigPresets.h"
#include "engine/rig/RigLoudness.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace
{
const char* const kGroupNames[] = { "clean", "crunch", "high gain", "bass" };
// The hardest playing the safety soft clip is to leave alone: DI peaks up to this (dBFS).
constexpr float kHardPeakDb = -6.0f;

juce::String csvText (juce::String text)
{
    text = text.replace ("\n", " | ");
    return text.containsAnyOf (",\"") ? "\"" + text.replace ("\"", "\"\"") + "\"" : text;
}

juce::String header()
{
    juce::String line ("rig,name,group,di,target,L,L-T,peak");
    for (int b = 0; b < vorn::FactoryRigProbe::kBands; ++b)
        line << ",band " << juce::String ((int) vorn::FactoryRigProbe::kBandEdgesHz[(size_t) b]) << "-"
             << juce::String ((int) vorn::FactoryRigProbe::kBandEdgesHz[(size_t) b + 1]);
    return line + ",correlation,soft clip %,problems";
}

/** The table's further columns: how far L lies from its group's median; the sparse DI's L, its
    distance from its group's median there, its peak and soft clip; the peak and soft clip of the
    DI's strums played harder, up to the peak the soft clip is to leave alone. */
juce::String sparseHeader()
{
    return ",L-median,sparse L,sparse L-median,sparse peak,sparse soft clip %,strums peak,strums " + juce::String ((int) kHardPeakDb)
           + " dBFS soft clip %";
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const auto m = v.size() / 2;
    return v.empty() ? 0.0 : (v.size() % 2 == 1 ? v[m] : 0.5 * (v[m - 1] + v[m]));
}

juce::String row (int n, const vorn::FactoryRigProbe::Result& r)
{
    const auto target = r.bass ? vorn::RigLoudness::kBassTargetLufs : vorn::RigLoudness::kGuitarTargetLufs;
    juce::String line;
    if (n < 0)
        line << "-,start-up settings,-,";
    else
        line << n << "," << csvText (juce::String::fromUTF8 (vorn::rigPresets()[(size_t) n].name)) << ","
             << kGroupNames[juce::jlimit (0, 3, vorn::factoryRigGroup (n))] << ",";
    line << (r.bass ? "bass" : "guitar") << ","
         << juce::String (target, 2) << "," << juce::String (r.loudness, 2) << ","
         << juce::String (r.loudness - target, 2) << "," << juce::String (r.peakDb, 2);
    for (auto band : r.bandDb)
        line << "," << juce::String (band, 1);
    line << "," << juce::String (r.correlation, 3) << "," << juce::String (100.0 * r.softClipShare, 3) << ","
         << csvText (r.problems);
    return line;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
    if (static_cast<juce::FileOutputStream*> (stream.get())->failedToOpen())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), vorn::RigLoudness::kSampleRate, 2, 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

int usage()
{
    std::cerr << "usage: vorn_rig_probe RIG [--wav FILE] [--seconds S] [--set ID=VALUE ...]\n"
                 "       vorn_rig_probe --startup [--wav FILE] [--seconds S] [--set ID=VALUE ...]\n"
                 "       vorn_rig_probe --table [--out FILE] [--seconds S]\n"
                 "       vorn_rig_probe --diff A.wav B.wav\n";
    return 2;
}

bool readWav (const juce::File& file, juce::AudioBuffer<float>& audio)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > (1 << 28))
        return false;
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    return reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
}

/** Prints how far b lies from a, sample by sample, relative to a's peak. */
int diff (const juce::String& pathA, const juce::String& pathB)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::AudioBuffer<float> a, b;
    if (! readWav (cwd.getChildFile (pathA), a) || ! readWav (cwd.getChildFile (pathB), b))
    {
        std::cerr << "could not read both files\n";
        return 1;
    }
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
    {
        std::cerr << "the files differ in channels or length\n";
        return 1;
    }
    double peak = 0.0, largest = 0.0, sum = 0.0;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const double x = a.getSample (c, i), d = (double) b.getSample (c, i) - x;
            peak = std::max (peak, std::abs (x));
            largest = std::max (largest, std::abs (d));
            sum += d * d;
        }
    const double rms = std::sqrt (sum / ((double) a.getNumChannels() * a.getNumSamples()));
    const auto db = [peak] (double v) { return v > 0.0 && peak > 0.0 ? 20.0 * std::log10 (v / peak) : -400.0; };
    std::cout << "largest difference " << juce::String (db (largest), 1) << " dB, RMS difference "
              << juce::String (db (rms), 1) << " dB, under the first file's peak\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::String rigArg, wavPath, outPath;
    bool table = false, startup = false;
    double seconds = 16.0;
    vorn::FactoryRigProbe::Overrides overrides;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        const bool hasValue = i + 1 < argc;
        if (a == "--table")
            table = true;
        else if (a == "--startup")
            startup = true;
        else if (a == "--diff" && i == 1 && argc == 4)
        {
            juce::ScopedJuceInitialiser_GUI juceInit;
            return diff (argv[2], argv[3]);
        }
        else if (a == "--wav" && hasValue)
            wavPath = argv[++i];
        else if (a == "--out" && hasValue)
            outPath = argv[++i];
        else if (a == "--set" && hasValue && juce::String (argv[i + 1]).containsChar ('='))
        {
            const juce::String setting (argv[++i]);
            overrides.emplace_back (setting.upToFirstOccurrenceOf ("=", false, false),
                                    setting.fromFirstOccurrenceOf ("=", false, false).getFloatValue());
        }
        else if (a == "--seconds" && hasValue)
            seconds = juce::String (argv[++i]).getDoubleValue();
        else if (rigArg.isEmpty() && ! a.startsWith ("--"))
            rigArg = a;
        else
            return usage();
    }
    if ((int) table + (int) startup + (int) rigArg.isNotEmpty() != 1 || seconds <= 0.0
        || (table && ! overrides.empty()))
        return usage();

    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto scratch = juce::File::createTempFile ("vorn-rig-probe");
    scratch.createDirectory();
    ::setenv ("VORN_USER_DIR", scratch.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_STATE_HOME", scratch.getChildFile ("state").getFullPathName().toRawUTF8(), 1);
    ::setenv ("VORN_CONTENT_DIR", juce::SystemStats::getEnvironmentVariable ("VORN_CONTENT_DIR", VORN_CONTENT_SOURCE_DIR).toRawUTF8(), 1);

    int status = 0;
    {
        vorn::VornProcessor processor (vorn::VornProcessor::Options { false, false });
        vorn::FactoryRigProbe probe (processor);
        const int count = (int) vorn::rigPresets().size();
        if (table)
        {
            // Each rig on the played DI and on the sparse DI, then each held against the median
            // of its group on the same DI (FX ONLY, which plays at the level it came in, left
            // out of its group's median).
            std::vector<vorn::FactoryRigProbe::Result> played, sparse, hard;
            for (int n = 0; n < count; ++n)
            {
                played.push_back (probe.play (n, seconds));
                sparse.push_back (probe.playSparse (n));
                hard.push_back (probe.playHard (n, kHardPeakDb));
                std::cerr << row (n, played.back()) << "," << juce::String (sparse.back().loudness, 2) << "\n";
            }
            std::vector<double> medians[2][4];
            for (int n = 0; n < count; ++n)
                if (juce::String::fromUTF8 (vorn::rigPresets()[(size_t) n].name) != "FX ONLY")
                {
                    const int g = juce::jlimit (0, 3, vorn::factoryRigGroup (n));
                    medians[0][g].push_back (played[(size_t) n].loudness);
                    medians[1][g].push_back (sparse[(size_t) n].loudness);
                }
            juce::StringArray lines { header() + sparseHeader() };
            for (int n = 0; n < count; ++n)
            {
                const int g = juce::jlimit (0, 3, vorn::factoryRigGroup (n));
                const auto& s = sparse[(size_t) n];
                auto line = row (n, played[(size_t) n]);
                line << "," << juce::String (played[(size_t) n].loudness - median (medians[0][g]), 2)
                     << "," << juce::String (s.loudness, 2) << "," << juce::String (s.loudness - median (medians[1][g]), 2)
                     << "," << juce::String (s.peakDb, 2) << "," << juce::String (100.0 * s.softClipShare, 3)
                     << "," << juce::String (hard[(size_t) n].peakDb, 2) << "," << juce::String (100.0 * hard[(size_t) n].softClipShare, 3);
                lines.add (line);
            }
            const auto text = lines.joinIntoString ("\n") + "\n";
            if (outPath.isNotEmpty())
                status = juce::File::getCurrentWorkingDirectory().getChildFile (outPath).replaceWithText (text) ? 0 : 1;
            else
                std::cout << text;
        }
        else
        {
            const int n = startup ? -1
                          : rigArg.containsOnly ("0123456789") ? rigArg.getIntValue()
                                                               : vorn::rigIndexByName (rigArg);
            if (! startup && (n < 0 || n >= count))
            {
                std::cerr << "no factory rig " << rigArg << "\n";
                status = 2;
            }
            else
            {
                const auto result = probe.play (n, seconds, 0.0, wavPath.isNotEmpty(), overrides);
                const auto sparse = probe.playSparse (n, false, overrides);
                const auto hard = probe.playHard (n, kHardPeakDb, false, overrides);
                std::cout << header() << "\n" << row (n, result) << "\n"
                          << "units on: " << result.unitsOn.joinIntoString (" ") << "\n"
                          << "sparse DI: L " << juce::String (sparse.loudness, 2) << ", peak " << juce::String (sparse.peakDb, 2)
                          << ", soft clip " << juce::String (100.0 * sparse.softClipShare, 3) << " %\n"
                          << "strums at " << juce::String (kHardPeakDb, 0) << " dBFS: peak " << juce::String (hard.peakDb, 2)
                          << ", soft clip " << juce::String (100.0 * hard.softClipShare, 3) << " %\n";
                if (wavPath.isNotEmpty()
                    && ! writeWav (juce::File::getCurrentWorkingDirectory().getChildFile (wavPath), result.output))
                {
                    std::cerr << "could not write " << wavPath << "\n";
                    status = 1;
                }
            }
        }
    }
    scratch.deleteRecursively();
    return status;
}
