// Plays the played DI through factory rigs and reports how each one sounds in numbers.
//
//   vorn_rig_probe RIG [--wav FILE] [--seconds S] [--set ID=VALUE ...]   one rig (number or exact name)
//   vorn_rig_probe --startup [--wav FILE] [--seconds S] [--set ID=VALUE ...]   the start-up settings
//   vorn_rig_probe --table [--out FILE] [--seconds S] [--jobs J]   every rig, J at a time
//   vorn_rig_probe --measure RIG [--seconds S]   one rig's figures as --table reads them back
//   vorn_rig_probe --diff A.wav B.wav   how far B lies from A: the largest sample difference and
//                                       the difference's RMS, in dB under A's peak
//
// For each rig: integrated loudness L (LUFS) and its distance from the target loudness T of its
// kind (guitar or bass DI), sample peak, the mid signal's level in five bands, the stereo
// correlation, the share of samples the safety soft clip bends, and what the load reported;
// --table adds each rig's distance from its group's median, its loudness, distance from the
// median, peak and soft clip on a sparse DI of single notes (a bass line for a bass rig), and the
// peak and soft clip of the DI's strums played harder, peaking at -6 dBFS, and each DI program
// of the rig's kind (tests/support/DiPrograms.h: four guitar, three bass) with its loudness,
// distance from its group's median and soft clip, each rig on a processor of its own; last, over
// all of them, how far the rig's distance from its median moves, its farthest distance and the
// level change that makes the farthest smallest. A single rig prints the sparse DI, the strums
// and the programs as lines of their own, and the distortion of a held -24 dBFS sine at 220 Hz
// (the harmonics 2-10 against the note).
// A single rig also lists the unit switches standing on as it played. --wav writes the rig's output (32-bit float, 48 kHz, stereo); --set tries a parameter value
// (plain, in the parameter's units) on top of the rig before it plays. The factory files come from
// VORN_CONTENT_DIR, else from the repository's content/ folder; the player's own settings are
// never read (a scratch user folder stands in).

#include "FactoryRigProbe.h"

#include "engine/VornProcessor.h"
#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigPresets.h"
#include "engine/rig/RigLoudness.h"
#include "support/DiPrograms.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <complex>
#include <cstdlib>
#include <iostream>
#include <map>
#include <thread>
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

/** The programs of a rig's kind: the bass programs for a rig of the bass group. */
const std::vector<diprograms::Program>& programsOf (int n)
{
    return vorn::factoryRigGroup (n) == vorn::rigGroupBass ? diprograms::bassPrograms() : diprograms::guitarPrograms();
}

/** The openings of the programs of rig n's kind (as the factory rig suites play them), made once. */
std::vector<const juce::AudioBuffer<float>*> programAudio (int n)
{
    static std::map<const diprograms::Program*, juce::AudioBuffer<float>> made;
    std::vector<const juce::AudioBuffer<float>*> audio;
    for (const auto& program : programsOf (n))
    {
        auto found = made.find (&program);
        if (found == made.end())
        {
            constexpr double rate = vorn::RigLoudness::kSampleRate;
            found = made.emplace (&program, diprograms::excerpt (program.make (rate), diprograms::kExcerptSeconds, rate)).first;
        }
        audio.push_back (&found->second);
    }
    return audio;
}

/** Columns per program: the guitar's and the bass's programs share them, in their order. */
const size_t kProgramColumns = std::max (diprograms::guitarPrograms().size(), diprograms::bassPrograms().size());

/** The programs' columns: each one's L, its distance from its group's median and its soft clip
    (the guitar's program name, then the bass's, where they share a column); then, over the
    played and sparse DIs and every program, how far the rig's distance from its median moves
    (spread), its farthest distance (worst), the level change that makes the farthest smallest
    (fit) and the largest soft clip of any DI but the played one. */
juce::String programHeader()
{
    juce::String line;
    for (size_t k = 0; k < kProgramColumns; ++k)
    {
        juce::StringArray names;
        for (const auto* set : { &diprograms::guitarPrograms(), &diprograms::bassPrograms() })
            if (k < set->size())
                names.add ((*set)[k].name);
        const auto name = names.joinIntoString (" / ");
        line << "," << name << " L," << name << " L-median," << name << " soft clip %";
    }
    return line + ",spread,worst,fit dB,worst soft clip %";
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

/** What the table holds of one rig: its row on the played DI and the figures of the other DIs. */
struct Measured
{
    juce::String row;
    double played = 0.0, sparse = 0.0, sparsePeak = 0.0, sparseClip = 0.0, hardPeak = 0.0, hardClip = 0.0;
    std::vector<double> programs, programClips;
};

/** One rig measured on `probe`'s processor: its row, then a line of numbers (the played L, the
    sparse DI's L, peak and soft clip, the strums' peak and soft clip, each program's L and soft
    clip), as the table reads them back. */
/** The played DI's first `seconds` of a kind. */
juce::AudioBuffer<float> playedExcerpt (bool bass, double seconds)
{
    const auto& di = vorn::FactoryRigProbe::playedDi (bass);
    juce::AudioBuffer<float> x (1, juce::jlimit (1, di.getNumSamples(), (int) (seconds * vorn::RigLoudness::kSampleRate)));
    x.copyFrom (0, 0, di, 0, 0, x.getNumSamples());
    return x;
}

/** Rig n loaded once (with the overrides) and played on every DI, as the factory rig suites play
    it: the played DI, the sparse DI, the strums played harder, then each program of its kind. */
struct Renders
{
    vorn::FactoryRigProbe::Result played, sparse, hard;
    std::vector<vorn::FactoryRigProbe::Result> programs;
};

Renders renders (vorn::FactoryRigProbe& probe, int n, double seconds, const vorn::FactoryRigProbe::Overrides& overrides = {},
                 bool keepPlayed = false)
{
    Renders r;
    const bool bass = probe.load (n, overrides).bass;
    r.played = probe.playLoaded (playedExcerpt (bass, seconds), 0.0, keepPlayed);
    r.sparse = probe.playLoaded (vorn::FactoryRigProbe::sparseDi (bass));
    r.hard = probe.playLoaded (vorn::FactoryRigProbe::hardStrums (bass, kHardPeakDb));
    for (const auto* program : programAudio (n))
        r.programs.push_back (probe.playLoaded (*program));
    return r;
}

juce::String measuredText (vorn::FactoryRigProbe& probe, int n, double seconds)
{
    const auto measured = renders (probe, n, seconds);
    const auto& played = measured.played;
    const auto& sparse = measured.sparse;
    const auto& hard = measured.hard;
    juce::String numbers;
    numbers << juce::String (played.loudness, 4) << " " << juce::String (sparse.loudness, 4) << " " << juce::String (sparse.peakDb, 4)
            << " " << juce::String (sparse.softClipShare, 8) << " " << juce::String (hard.peakDb, 4) << " "
            << juce::String (hard.softClipShare, 8);
    for (const auto& r : measured.programs)
        numbers << " " << juce::String (r.loudness, 4) << " " << juce::String (r.softClipShare, 8);
    return row (n, played) + "\n" + numbers + "\n";
}

/** Distortion of rig n (with the overrides) on a held sine: `hz` at `peakDb` dBFS for 2 s, the
    harmonics 2-10 of the mid signal against the note over its second second, as a percentage. */
double sineDistortionPercent (vorn::FactoryRigProbe& probe, int n, const vorn::FactoryRigProbe::Overrides& overrides,
                              double hz = 220.0, double peakDb = -24.0)
{
    constexpr double rate = vorn::RigLoudness::kSampleRate;
    const int length = (int) (2.0 * rate);
    juce::AudioBuffer<float> sine (1, length);
    const double amplitude = juce::Decibels::decibelsToGain (peakDb);
    for (int i = 0; i < length; ++i) // a 20 ms fade in, then held
        sine.setSample (0, i, (float) (amplitude * std::min (1.0, i / (0.02 * rate))
                                         * std::sin (juce::MathConstants<double>::twoPi * hz * i / rate)));
    const auto r = probe.playInput (n, sine, true, overrides);
    auto energyAt = [&r] (double f)
    {
        std::complex<double> sum;
        const int from = (int) rate, count = (int) rate;
        for (int i = 0; i < count; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (count - 1));
            sum += w * 0.5 * ((double) r.output.getSample (0, from + i) + r.output.getSample (1, from + i))
                   * std::polar (1.0, -juce::MathConstants<double>::twoPi * f * i / rate);
        }
        return std::norm (sum);
    };
    double harmonics = 0.0;
    for (int h = 2; h <= 10; ++h)
        harmonics += energyAt (h * hz);
    return 100.0 * std::sqrt (harmonics / std::max (1.0e-30, energyAt (hz)));
}

bool parseMeasured (const juce::String& text, Measured& m)
{
    // The last two lines: whatever the rig's load said on the way comes before them.
    auto lines = juce::StringArray::fromLines (text.trim());
    if (lines.size() < 2)
        return false;
    lines.removeRange (0, lines.size() - 2);
    juce::StringArray v;
    v.addTokens (lines[1], " ", "");
    if (v.size() < 6 || v.size() % 2 != 0)
        return false;
    m.row = lines[0];
    m.played = v[0].getDoubleValue();
    m.sparse = v[1].getDoubleValue();
    m.sparsePeak = v[2].getDoubleValue();
    m.sparseClip = v[3].getDoubleValue();
    m.hardPeak = v[4].getDoubleValue();
    m.hardClip = v[5].getDoubleValue();
    for (int k = 6; k < v.size(); k += 2)
    {
        m.programs.push_back (v[k].getDoubleValue());
        m.programClips.push_back (v[k + 1].getDoubleValue());
    }
    return true;
}

/** The whole table from every rig's figures. */
juce::String tableText (const std::vector<Measured>& measured)
{
    const int count = (int) measured.size();
    // medians[g][0]: the played DI, [1]: the sparse DI, [2 + k]: program k.
    std::vector<std::vector<double>> medians[4];
    for (auto& m : medians)
        m.resize (2 + kProgramColumns);
    for (int n = 0; n < count; ++n)
        if (juce::String::fromUTF8 (vorn::rigPresets()[(size_t) n].name) != "FX ONLY")
        {
            const auto& r = measured[(size_t) n];
            auto& m = medians[juce::jlimit (0, 3, vorn::factoryRigGroup (n))];
            m[0].push_back (r.played);
            m[1].push_back (r.sparse);
            for (size_t k = 0; k < r.programs.size(); ++k)
                m[2 + k].push_back (r.programs[k]);
        }
    juce::StringArray lines { header() + sparseHeader() + programHeader() };
    for (int n = 0; n < count; ++n)
    {
        const auto& r = measured[(size_t) n];
        const auto& m = medians[juce::jlimit (0, 3, vorn::factoryRigGroup (n))];
        const double playedOffset = r.played - median (m[0]), sparseOffset = r.sparse - median (m[1]);
        auto line = r.row;
        line << "," << juce::String (playedOffset, 2) << "," << juce::String (r.sparse, 2) << "," << juce::String (sparseOffset, 2)
             << "," << juce::String (r.sparsePeak, 2) << "," << juce::String (100.0 * r.sparseClip, 3)
             << "," << juce::String (r.hardPeak, 2) << "," << juce::String (100.0 * r.hardClip, 3);
        double lowest = std::min (playedOffset, sparseOffset), highest = std::max (playedOffset, sparseOffset);
        double worstClip = std::max (r.sparseClip, r.hardClip);
        for (size_t k = 0; k < kProgramColumns; ++k)
        {
            if (k >= r.programs.size())
            {
                line << ",,,";
                continue;
            }
            const double offset = r.programs[k] - median (m[2 + k]);
            lowest = std::min (lowest, offset);
            highest = std::max (highest, offset);
            worstClip = std::max (worstClip, r.programClips[k]);
            line << "," << juce::String (r.programs[k], 2) << "," << juce::String (offset, 2) << ","
                 << juce::String (100.0 * r.programClips[k], 3);
        }
        // The level change that brings the rig's farthest offset, either way, closest to its
        // group's median: the middle of its offsets' range, taken off.
        line << "," << juce::String (highest - lowest, 2) << "," << juce::String (std::max (highest, -lowest), 2)
             << "," << juce::String (-0.5 * (highest + lowest), 2) << "," << juce::String (100.0 * worstClip, 3);
        lines.add (line);
    }
    return lines.joinIntoString ("\n") + "\n";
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
                 "       vorn_rig_probe --table [--out FILE] [--seconds S] [--jobs J]\n"
                 "       vorn_rig_probe --measure RIG [--seconds S]\n"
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
    int jobs = 6, measureRig = -1;
    double seconds = 16.0;
    vorn::FactoryRigProbe::Overrides overrides;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        const bool hasValue = i + 1 < argc;
        if (a == "--table")
            table = true;
        else if (a == "--jobs" && hasValue)
            jobs = juce::String (argv[++i]).getIntValue();
        else if (a == "--measure" && hasValue)
            measureRig = juce::String (argv[++i]).getIntValue();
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
    if ((int) table + (int) startup + (int) rigArg.isNotEmpty() + (int) (measureRig >= 0) != 1 || seconds <= 0.0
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
            // Each rig in a process of its own (up to `jobs` at once), so that nothing a rig
            // before it left behind plays into its figures. Then each is held against the median
            // of its group on the same DI (FX ONLY, which plays at the level it came in, left out
            // of the medians).
            std::vector<Measured> measured ((size_t) count);
            std::atomic<int> next { 0 }, failed { 0 };
            std::vector<std::thread> workers;
            for (int j = 0; j < std::max (1, jobs); ++j)
                workers.emplace_back ([&]
                {
                    for (int n = next++; n < count; n = next++)
                    {
                        juce::ChildProcess child;
                        const juce::StringArray args { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                       "--measure", juce::String (n), "--seconds", juce::String (seconds) };
                        const bool started = child.start (args, juce::ChildProcess::wantStdOut);
                        const auto text = started ? child.readAllProcessOutput() : juce::String();
                        if (! started || ! parseMeasured (text, measured[(size_t) n]) || child.getExitCode() != 0)
                        {
                            ++failed;
                            std::cerr << "rig " << n << " could not be measured: " << text << "\n";
                        }
                    }
                });
            for (auto& w : workers)
                w.join();
            if (failed > 0)
            {
                std::cerr << failed.load() << " rigs could not be measured\n";
                status = 1;
            }
            else
            {
                const auto text = tableText (measured);
                if (outPath.isNotEmpty())
                    status = juce::File::getCurrentWorkingDirectory().getChildFile (outPath).replaceWithText (text) ? 0 : 1;
                else
                    std::cout << text;
            }
        }
        else if (measureRig >= 0)
        {
            if (measureRig >= count)
                status = 2;
            else
                std::cout << measuredText (probe, measureRig, seconds);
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
                const auto measured = renders (probe, n, seconds, overrides, wavPath.isNotEmpty());
                const auto& result = measured.played;
                const auto& sparse = measured.sparse;
                const auto& hard = measured.hard;
                std::cout << header() << "\n" << row (n, result) << "\n"
                          << "units on: " << result.unitsOn.joinIntoString (" ") << "\n"
                          << "sparse DI: L " << juce::String (sparse.loudness, 2) << ", peak " << juce::String (sparse.peakDb, 2)
                          << ", soft clip " << juce::String (100.0 * sparse.softClipShare, 3) << " %\n"
                          << "strums at " << juce::String (kHardPeakDb, 0) << " dBFS: peak " << juce::String (hard.peakDb, 2)
                          << ", soft clip " << juce::String (100.0 * hard.softClipShare, 3) << " %\n";
                std::cout << "distortion of a -24 dBFS sine at 220 Hz: " << juce::String (sineDistortionPercent (probe, n, overrides), 2)
                          << " %\n";
                const auto& programs = measured.programs;
                for (size_t k = 0; k < programs.size(); ++k)
                {
                    const auto& r = programs[k];
                    std::cout << programsOf (n)[k].name << ": L " << juce::String (r.loudness, 2) << ", peak "
                              << juce::String (r.peakDb, 2) << ", soft clip " << juce::String (100.0 * r.softClipShare, 3) << " %\n";
                }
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
