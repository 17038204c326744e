// Every factory rig, loaded with the factory captures and IRs the repository ships, plays the
// DI: all its files load, the output is finite and sounds, and a capture's full-rig tag is the
// one its name promises. One suite per browse group, so each group runs in a process of its own
// with one processor for all its rigs.
//
// Each rig is loaded once and played on every DI in turn, each from rest, and each render serves
// every check made on it. The whole DI, as the loudness match plays it, is held to what the rig
// data promise: the level the data hold it to (with the cause) where they do, an idle safety soft
// clip, exactly its listed units on, every target landed as written, and the probes its
// description earns. The sparse DI (single notes, a bass line with its full low end) and the
// DI's strums played harder, peaking at -6 dBFS, leave the soft clip idle, and every rig lies
// within 2 LU of its group's median on the played DI and on the sparse DI, so that a group keeps
// one loudness whether it is strummed or played note by note. A hard strum of our own (six-string
// chords in fast down-up strokes) peaking at -8 and -6 dBFS leaves the soft clip idle too, and so
// does every DI program of the rig's kind (a line high on the neck, open chords struck hard,
// palm-muted chugs and ringing arpeggios on the guitar; fingered low notes, picked eighths and
// thumbed notes on the bass), on each of which the rig lies within 2 LU of its group's median,
// whatever register and attack the program plays, but where the rig data say how far a rig's
// loudness moves over the programs more than its level can make up for.

#include "FactoryRigProbe.h"

#include "dsp/modulation/Mira.h"
#include "engine/VornProcessor.h"
#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigPresets.h"
#include "engine/factory/RigUnits.h"
#include "engine/rig/RigLoudness.h"
#include "support/ContentDirScope.h"
#include "support/DiPrograms.h"
#include "support/RuntimeDirScope.h"
#include "support/StrumSupport.h"
#include "support/UserDirScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace factory_rig_render_test
{
using vorn::FactoryRigProbe;
using vorn::VornProcessor;

namespace
{
// Every rig plays the whole DI, the stretch its loudness is matched over, and a little silence
// after it, where a delay or a reverb is heard alone.
constexpr double kWholeDi = 16.0;
constexpr double kTail = 0.2;
constexpr double kRate = vorn::RigLoudness::kSampleRate;

constexpr double kLevelToleranceDb = 1.0;   // a group's median L around its level
constexpr double kGroupSpreadLu = 2.0;      // a rig's L around its group's median, on each DI
constexpr double kHeldToleranceDb = 0.5;    // a held rig's L around the level it is held to
constexpr double kSoftClipShare = 0.001;    // the soft clip bends at most 0.1 % of the samples
constexpr float kHardPeakDb = -6.0f;        // the hardest strums the soft clip leaves alone
constexpr float kStrumPeaksDb[] = { -8.0f, kHardPeakDb }; // the hard strum's peaks

/** What the rig data promise beyond the table: read from the repository's rig data, so that a
    voicing checks out as soon as it lands there. */
struct Promises
{
    std::optional<juce::StringArray> units;
    juce::StringArray probes;
    std::optional<double> heldLevel;
    double softClipShare = kSoftClipShare; // a rig held over its target may bend what its level says
    // On the DI programs: how far from its group's median a rig whose loudness moves more than
    // its level can make up for may lie.
    double programSpreadLu = kGroupSpreadLu;
};

std::map<juce::String, Promises> readPromises()
{
    const auto data = juce::JSON::parse (juce::File (VORN_SOURCE_DIR).getChildFile ("tools/data/factory_rigs.json"));
    auto words = [] (const juce::var& list)
    {
        juce::StringArray out;
        if (const auto* items = list.getArray())
            for (const auto& item : *items)
                out.add (item.toString());
        return out;
    };
    auto promisesOf = [&] (const juce::var& row)
    {
        Promises p;
        if (row.hasProperty ("units"))
            p.units = words (row["units"]);
        p.probes = words (row["probes"]);
        if (row.hasProperty ("heldLevel"))
        {
            p.heldLevel = (double) row["heldLevel"]["L"];
            if (row["heldLevel"].hasProperty ("softClipPercent"))
                p.softClipShare = 1.25 * 0.01 * (double) row["heldLevel"]["softClipPercent"];
        }
        if (row.hasProperty ("heldOnPrograms"))
        {
            const auto& held = row["heldOnPrograms"];
            p.programSpreadLu = std::max (kGroupSpreadLu, (double) held["worstLU"] + 0.25);
        }
        return p;
    };

    std::map<juce::String, Promises> promises;
    if (const auto* rigs = data["rigs"].getArray())
        for (const auto& row : *rigs)
            promises[row["name"].toString()] = promisesOf (row);
    if (const auto* derived = data["derivedRigs"].getArray())
        for (const auto& entry : *derived)
            promises[entry["name"].toString()] = promisesOf (entry);
    return promises;
}

double levelDb (double energy) { return 10.0 * std::log10 (energy + 1.0e-20); }

/** Energy of the mid signal in [from, to) seconds. */
double energy (const juce::AudioBuffer<float>& out, double from, double to)
{
    const auto* l = out.getReadPointer (0);
    const auto* r = out.getReadPointer (1);
    double sum = 0.0;
    for (int i = (int) (from * kRate), end = std::min (out.getNumSamples(), (int) (to * kRate)); i < end; ++i)
        sum += 0.25 * ((double) l[i] + r[i]) * ((double) l[i] + r[i]);
    return sum;
}

/** Energy of the mid signal at one frequency over [from, to) seconds, through a Hann window. */
double toneEnergy (const juce::AudioBuffer<float>& out, double hz, double from, double to)
{
    const auto* l = out.getReadPointer (0);
    const auto* r = out.getReadPointer (1);
    const int a = (int) (from * kRate), n = (int) ((to - from) * kRate);
    std::complex<double> sum;
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (n - 1));
        sum += w * 0.5 * ((double) l[a + i] + r[a + i])
               * std::polar (1.0, -juce::MathConstants<double>::twoPi * hz * i / kRate);
    }
    return std::norm (sum);
}

// The guitar DI's sections (its own timing): the lead line's single notes, the palm-muted chugs
// with silence between them, and the E minor chord left ringing to the end.
constexpr int kLead[16] = { 64, 67, 69, 71, 74, 71, 69, 67, 64, 62, 64, 67, 69, 67, 64, 62 };
constexpr double kLeadStart = 6.2, kLeadStep = 0.22, kLeadOverlap = 0.08;
constexpr double kLeadEnd = kLeadStart + 16 * kLeadStep + 0.2; // the lead line and a little after
// How far the sub voice lifts the partial at half the note, at least (dB).
constexpr double kOctaveLiftDb = 3.0;
constexpr double kChugStart = 10.0, kChugStep = 0.1875, kChugLength = 0.14;
constexpr int kChugs = 24;
constexpr double kChordFrom = 14.7, kChordTo = 15.9;

/** Level (dB) of the energy at `ratio` times each lead note against the energy at the note,
    over the part of each note that sounds alone. */
double leadPartialDb (const juce::AudioBuffer<float>& out, double ratio)
{
    double at = 0.0, note = 0.0;
    for (int k = 0; k < 16; ++k)
    {
        const double hz = 440.0 * std::pow (2.0, (kLead[k] - 69) / 12.0);
        const double from = kLeadStart + kLeadStep * k + kLeadOverlap, to = kLeadStart + kLeadStep * (k + 1);
        at += toneEnergy (out, ratio * hz, from, to);
        note += toneEnergy (out, hz, from, to);
    }
    return levelDb (at) - levelDb (note);
}

/** How far (dB) the output falls from the middle of the chugs to the DI's silence between them. */
double gateDepthDb (const juce::AudioBuffer<float>& out)
{
    double on = 0.0, off = 0.0;
    for (int i = 0; i < kChugs; ++i)
    {
        const double t = kChugStart + kChugStep * i;
        on += energy (out, t + 0.02, t + 0.10) / 0.08;
        off += energy (out, t + kChugLength + 0.015, t + kChugStep - 0.005) / (kChugStep - kChugLength - 0.02);
    }
    return levelDb (on) - levelDb (off);
}

/** Amplitude (dB) of the ringing chord's level envelope at `hz`, its decay fitted out. */
double envelopeModulationDb (const juce::AudioBuffer<float>& out, double hz)
{
    constexpr double frame = 0.01;
    const int frames = (int) ((kChordTo - kChordFrom) / frame);
    // Least squares of the envelope (dB per frame) on 1, t, sin and cos: the normal equations.
    double ata[4][4] {}, atb[4] {};
    for (int f = 0; f < frames; ++f)
    {
        const double t = (f + 0.5) * frame;
        const double env = levelDb (energy (out, kChordFrom + f * frame, kChordFrom + (f + 1) * frame));
        const double row[4] { 1.0, t, std::sin (juce::MathConstants<double>::twoPi * hz * t),
                              std::cos (juce::MathConstants<double>::twoPi * hz * t) };
        for (int i = 0; i < 4; ++i)
        {
            atb[i] += row[i] * env;
            for (int j = 0; j < 4; ++j)
                ata[i][j] += row[i] * row[j];
        }
    }
    for (int i = 0; i < 4; ++i) // Gauss-Jordan, the system is small and well conditioned
        for (int k = 0; k < 4; ++k)
            if (k != i)
            {
                const double m = ata[k][i] / ata[i][i];
                for (int j = 0; j < 4; ++j)
                    ata[k][j] -= m * ata[i][j];
                atb[k] -= m * atb[i];
            }
    return std::hypot (atb[2] / ata[2][2], atb[3] / ata[3][3]);
}

/** Level (dB) of the probe's bands [first, last) together. */
double bandsDb (const FactoryRigProbe::Result& r, int first, int last)
{
    double sum = 0.0;
    for (int b = first; b < last; ++b)
        sum += std::pow (10.0, 0.1 * (double) r.bandDb[(size_t) b]);
    return levelDb (sum);
}

// Held single notes E2, E3, E4 and E5, each plucked and left to ring 2 s, half a second apart.
constexpr int kHeldNotes = 4;
constexpr int kHeldMidi[kHeldNotes] = { 40, 52, 64, 76 };
constexpr double kHeldStep = 2.5;

/** The held notes at 48 kHz, each peaking at -12 dBFS: partials falling faster the higher they are. */
juce::AudioBuffer<float> makeHeldNotes()
{
    juce::AudioBuffer<float> x (1, (int) (kHeldNotes * kHeldStep * kRate));
    x.clear();
    for (int k = 0; k < kHeldNotes; ++k)
    {
        const double f0 = 440.0 * std::pow (2.0, (kHeldMidi[k] - 69) / 12.0);
        const int start = (int) (k * kHeldStep * kRate), length = (int) (2.0 * kRate);
        std::vector<double> note ((size_t) length, 0.0);
        double peak = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const double t = i / kRate;
            for (int h = 1; h <= 12 && h * f0 < 0.45 * kRate; ++h)
                note[(size_t) i] += std::exp (-(1.5 + 0.3 * h) * t) / h * std::sin (juce::MathConstants<double>::twoPi * h * f0 * t);
            peak = std::max (peak, std::abs (note[(size_t) i]));
        }
        for (int i = 0; i < length; ++i)
            x.setSample (0, start + i, (float) (0.251 * note[(size_t) i] / peak));
    }
    return x;
}

const juce::AudioBuffer<float>& heldNotes()
{
    static const auto made = makeHeldNotes();
    return made;
}

/** Energy of a mono signal in [from, to) seconds. */
double monoEnergy (const juce::AudioBuffer<float>& x, double from, double to)
{
    double sum = 0.0;
    for (int i = (int) (from * kRate), end = std::min (x.getNumSamples(), (int) (to * kRate)); i < end; ++i)
        sum += (double) x.getSample (0, i) * x.getSample (0, i);
    return sum;
}

/** Energy of one channel over the whole DI. */
double sideEnergy (const juce::AudioBuffer<float>& out, int channel)
{
    const auto* x = out.getReadPointer (channel);
    double sum = 0.0;
    for (int i = 0, end = std::min (out.getNumSamples(), (int) (kWholeDi * kRate)); i < end; ++i)
        sum += (double) x[i] * x[i];
    return sum;
}

/** Level (dB) of what follows the DI 100-200 ms after it stops (past the cabinets' own ring),
    against its last 0.2 s. */
double tailDb (const juce::AudioBuffer<float>& out)
{
    return levelDb (energy (out, kWholeDi + 0.1, kWholeDi + 0.2) / 0.1) - levelDb (energy (out, kWholeDi - 0.2, kWholeDi) / 0.2);
}

/** The hard strum at a peak of `peakDb` dBFS, made once per peak from one synthesis. */
const juce::AudioBuffer<float>& hardStrum (float peakDb)
{
    static const auto mix = strumsupport::hardStrumMix (kRate);
    static std::map<float, juce::AudioBuffer<float>> made;
    auto found = made.find (peakDb);
    if (found == made.end())
        found = made.emplace (peakDb, strumsupport::toPeak (mix, peakDb)).first;
    return found->second;
}

/** One probe a rig's description earns, checked on the rig's render. Thresholds measured on
    the factory rigs: see each case. */
struct ProbeCase
{
    const char* word;
    /** The rig's render, the processor it left, a render of the same rig's lead line with the
        VODOVE's sub muted, and a render of the same rig playing the held notes; each of the
        last two made only when asked for. */
    void (*check) (const FactoryRigProbe::Result&, const VornProcessor&, const std::function<const FactoryRigProbe::Result&()>& muted,
                   const std::function<const FactoryRigProbe::Result&()>& held);
};

const ProbeCase kProbes[] = {
    // L = R: what is left of the left channel once the right, at its best gain, is taken away
    // lies 60 dB under it at most. The gain allows the fixed balance trim some capture rigs carry
    // behind the mono fold (0.6 dB). A mono rig measures nothing left on a fresh processor and
    // 73 dB under after a group of other rigs; a stereo cabinet or a touch of hall leaves 2-21 dB.
    { "mono", [] (const auto& r, const auto&, const auto&, const auto&)
      {
          double ll = 0.0, lr = 0.0, rr = 0.0;
          for (int i = 0; i < r.output.getNumSamples(); ++i)
          {
              const double l = r.output.getSample (0, i), rt = r.output.getSample (1, i);
              ll += l * l;
              lr += l * rt;
              rr += rt * rt;
          }
          const double rest = ll - (rr > 0.0 ? lr * lr / rr : 0.0);
          EXPECT_LT (levelDb (std::max (rest, 0.0)) - levelDb (ll), -60.0) << "mono";
      } },
    // Wide: the stereo cabinets and rooms correlate 0.72-0.83, a mono chain with a touch of hall
    // 0.999.
    { "stereo", [] (const auto& r, const auto&, const auto&, const auto&) { EXPECT_LT (r.correlation, 0.95f) << "stereo"; } },
    // Gated: silent between the chugs. The gated rigs fall 17.5-35 dB there (the singing lead's
    // gentle gate least), a rig whose delay or room fills the gaps 10-14 dB.
    { "gated", [] (const auto& r, const auto&, const auto&, const auto&)
      {
          if (! r.bass)
              EXPECT_GT (gateDepthDb (r.output), 16.0) << "gated";
      } },
    // An octave below: the rig's sub voice lifts the lead notes' partial at half the note over
    // the same rig with the sub muted. (An octave above cannot be told apart this way
    // on the played lead: the guitar's own second partial swings 14 dB either side of the note
    // from one note to the next.)
    { "octaveDown", [] (const auto& r, const auto&, const auto& muted, const auto&)
      {
          if (! r.bass)
              EXPECT_GT (leadPartialDb (r.output, 0.5) - leadPartialDb (muted().output, 0.5), kOctaveLiftDb) << "octaveDown";
      } },
    // Holds up in mono: the mid signal lies within 2 dB of the mean of the two sides. Two
    // unrelated sides measure 3 dB under, the double-tracked rigs 2.3-2.4 dB; the dual rig, its
    // sides in line, 1.9 dB (4.3 dB with B behind A and against it).
    { "monoSum", [] (const auto& r, const auto&, const auto&, const auto&)
      {
          const double sides = 0.5 * (sideEnergy (r.output, 0) + sideEnergy (r.output, 1));
          EXPECT_GT (levelDb (energy (r.output, 0.0, kWholeDi)) - levelDb (sides), -2.0) << "monoSum";
      } },
    // A gate that lets every note ring: each held note E2..E5 falls in the output as it falls in
    // the DI, to within 10 dB, from its first half second to the end of its second. A gate that
    // shuts on a ringing note takes 30 dB and more off it.
    { "gateOpens", [] (const auto&, const auto&, const auto&, const auto& held)
      {
          const auto& out = held().output;
          const auto& notes = heldNotes();
          for (int k = 0; k < kHeldNotes; ++k)
          {
              const double t = k * kHeldStep;
              const double outFall = levelDb (energy (out, t + 1.5, t + 2.0)) - levelDb (energy (out, t + 0.05, t + 0.55));
              const double inFall = levelDb (monoEnergy (notes, t + 1.5, t + 2.0)) - levelDb (monoEnergy (notes, t + 0.05, t + 0.55));
              EXPECT_GT (outFall - inFall, -10.0) << "gateOpens, note " << kHeldMidi[k];
          }
      } },
    // A darker top: the energy above 2 kHz, against the body's from 150 Hz to 2 kHz, lies at
    // least 1 dB under the crunch rigs' median (-7.0 dB; the brightest of them -0.5 dB).
    { "darkTop", [] (const auto& r, const auto&, const auto&, const auto&)
      {
          EXPECT_LT (bandsDb (r, 3, 5) - bandsDb (r, 1, 3), -7.0 - 1.0) << "darkTop";
      } },
    // A big low end: the energy under 150 Hz, against everything above it, lies at least 3 dB
    // over the high-gain rigs' median (-23.9 dB, CHUGS' own).
    { "fullLows", [] (const auto& r, const auto&, const auto&, const auto&)
      {
          EXPECT_GT (bandsDb (r, 0, 1) - bandsDb (r, 1, 5), -23.9 + 3.0) << "fullLows";
      } },
    // A slapback, a room or a studio: the rig still sounds once the DI has stopped. A dry rig
    // falls 90 dB and more there (most to digital silence); the factory delays and rooms ring on
    // 1-50 dB under the DI's last notes, the bass rigs' rooms in the loop behind the split lowest.
    { "tail", [] (const auto& r, const auto&, const auto&, const auto&) { EXPECT_GT (tailDb (r.output), -60.0) << "tail"; } },
    // Tremolo at the MIRA rate: the ringing chord's envelope swings 2.5-2.7 dB at the rate with
    // it, at most 0.55 dB without.
    { "tremolo", [] (const auto& r, const VornProcessor& p, const auto&, const auto&)
      {
          const auto raw = [&p] (const char* id) { return p.apvts.getRawParameterValue (id)->load(); };
          const double hz = vorn::dsp::Mira::rateHz (raw ("miRate"), false, 0, 0.0);
          if (! r.bass)
              EXPECT_GT (envelopeModulationDb (r.output, hz), 1.2) << "tremolo at " << hz << " Hz";
      } },
};

class FactoryRigGroup : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        runtime = std::make_unique<RuntimeDirScope>();
        userDir = std::make_unique<UserDirScope>();
        content = std::make_unique<ContentDirScope> (juce::File (VORN_SOURCE_DIR).getChildFile ("assets/content"));
        processor = std::make_unique<VornProcessor> (VornProcessor::Options { false, false });
        probe = std::make_unique<FactoryRigProbe> (*processor);
        promises = readPromises();
    }
    static void TearDownTestSuite()
    {
        probe.reset();
        processor.reset();
        content.reset();
        userDir.reset();
        runtime.reset();
    }

    /** Each target the rig lists reads its last listed value after the load: neither clamped
        nor snapped nor moved by a later step. The writer carries the rig's outGain in its trim
        and leaves the output parameter at 0. */
    static void expectTargetsLanded (const vorn::RigPreset& rig)
    {
        std::map<juce::String, float> last;
        for (const auto& [id, value] : rig.targets)
            last[juce::String (id)] = value;
        last.erase ("outGain");
        for (const auto& [id, value] : last)
        {
            const auto* param = processor->apvts.getParameter (id);
            ASSERT_NE (param, nullptr) << id;
            const auto plain = param->convertFrom0to1 (param->getValue());
            const auto span = param->getNormalisableRange().getRange().getLength();
            EXPECT_NEAR (plain, value, 1.0e-5f * span) << id;
        }
    }

    /** A rig without amp and cabinet (FX ONLY) sits in another rig's effects loop and plays at
        the level it came in: its target is its own chain with every unit bypassed, its trim in
        force. Rendered before the rig itself, whose state the other checks read. */
    static std::optional<double> bypassedLevel (int n, const Promises& promise)
    {
        if (! promise.units || promise.units->contains ("ampOn") || promise.units->contains ("cabOn"))
            return std::nullopt;
        FactoryRigProbe::Overrides off;
        for (const auto& id : vorn::rigUnitSwitches())
            off.emplace_back (id, 0.0f);
        probe->load (n, off);
        return probe->playLoaded (wholeDi (false)).loudness;
    }

    /** The sparse DI of a kind, made once. */
    static const juce::AudioBuffer<float>& sparseDi (bool bass)
    {
        static const auto guitar = FactoryRigProbe::sparseDi (false);
        static const auto bassDi = FactoryRigProbe::sparseDi (true);
        return bass ? bassDi : guitar;
    }

    /** The played DI's first `seconds` of a kind, made once per length. */
    static const juce::AudioBuffer<float>& wholeDi (bool bass, double seconds = kWholeDi)
    {
        static std::map<std::pair<bool, double>, juce::AudioBuffer<float>> made;
        auto found = made.find ({ bass, seconds });
        if (found == made.end())
        {
            const auto& di = FactoryRigProbe::playedDi (bass);
            juce::AudioBuffer<float> x (1, std::min (di.getNumSamples(), (int) (seconds * kRate)));
            x.copyFrom (0, 0, di, 0, 0, x.getNumSamples());
            found = made.emplace (std::make_pair (bass, seconds), std::move (x)).first;
        }
        return found->second;
    }

    /** The rig's renders are all made by now but the two a probe may ask for, the held notes
        and the lead line with the sub muted: rendered last, on the rig as loaded, and at most once. */
    static void expectPromisesKept (const vorn::RigPreset& rig, const Promises& promise,
                                    const FactoryRigProbe::Result& result, std::optional<double> bypassed)
    {
        if (promise.heldLevel)
            EXPECT_NEAR (result.loudness, *promise.heldLevel, kHeldToleranceDb) << "held level";
        else if (bypassed)
            EXPECT_NEAR (result.loudness, *bypassed, kLevelToleranceDb) << "the level it came in";
        EXPECT_LE (result.softClipShare, promise.softClipShare);
        if (promise.units)
            EXPECT_EQ (result.unitsOn.joinIntoString (" "), promise.units->joinIntoString (" "));
        expectTargetsLanded (rig);
        // Muting the sub changes the rig: only after every check that reads the loaded rig's state.
        std::optional<FactoryRigProbe::Result> mutedResult;
        const std::function<const FactoryRigProbe::Result&()> muted = [&]() -> const FactoryRigProbe::Result&
        {
            if (! mutedResult)
            {
                FactoryRigProbe::Result set;
                probe->set ({ { "quSub", 0.0f } }, set);
                mutedResult = probe->playLoaded (wholeDi (result.bass, kLeadEnd), 0.0, true);
                mutedResult->problems << set.problems;
            }
            return *mutedResult;
        };
        std::optional<FactoryRigProbe::Result> heldResult;
        const std::function<const FactoryRigProbe::Result&()> held = [&]() -> const FactoryRigProbe::Result&
        {
            if (! heldResult)
            {
                EXPECT_FALSE (mutedResult.has_value()) << "the held notes play the rig as loaded";
                heldResult = probe->playLoaded (heldNotes(), 0.0, true);
            }
            return *heldResult;
        };
        // The muted sub changes the rig, so its probe goes last.
        auto words = promise.probes;
        words.removeString ("octaveDown");
        if (promise.probes.contains ("octaveDown"))
            words.add ("octaveDown");
        for (const auto& word : words)
        {
            const auto* probeCase = std::find_if (std::begin (kProbes), std::end (kProbes),
                                                  [&] (const auto& c) { return word == c.word; });
            ASSERT_NE (probeCase, std::end (kProbes)) << word;
            probeCase->check (result, *processor, muted, held);
        }
    }

    /** One rig's loudness on the played and the sparse DI and on each program of its kind, for
        its group's medians. */
    struct Levels
    {
        juce::String name;
        double played = 0.0, sparse = 0.0;
        std::vector<double> programs;
        double programSpreadLu = kGroupSpreadLu;
    };

    /** The opening of every program of a group's kind (the rig probe's table plays the same,
        tools/data/factory_rig_levels.csv), made once per suite. */
    static const std::vector<std::pair<const char*, juce::AudioBuffer<float>>>& programsOf (int group)
    {
        static std::map<bool, std::vector<std::pair<const char*, juce::AudioBuffer<float>>>> made;
        const bool bass = group == vorn::rigGroupBass;
        auto found = made.find (bass);
        if (found == made.end())
        {
            std::vector<std::pair<const char*, juce::AudioBuffer<float>>> audio;
            for (const auto& program : bass ? diprograms::bassPrograms() : diprograms::guitarPrograms())
                audio.emplace_back (program.name, diprograms::excerpt (program.make (kRate), diprograms::kExcerptSeconds, kRate));
            found = made.emplace (bass, std::move (audio)).first;
        }
        return found->second;
    }

    static double median (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        const auto m = v.size() / 2;
        return v.empty() ? 0.0 : (v.size() % 2 == 1 ? v[m] : 0.5 * (v[m - 1] + v[m]));
    }

    /** Every rig within 2 LU of its group's median on both DIs and on every program, and the
        group's median on the played DI at the group's level. */
    static void expectOneLoudness (int group, const std::vector<Levels>& levels)
    {
        std::vector<double> played, sparse;
        std::vector<std::vector<double>> programs (programsOf (group).size());
        for (const auto& l : levels)
        {
            played.push_back (l.played);
            sparse.push_back (l.sparse);
            for (size_t k = 0; k < programs.size(); ++k)
                programs[k].push_back (l.programs[k]);
        }
        const double playedMedian = median (played), sparseMedian = median (sparse);
        std::vector<double> programMedians;
        for (const auto& p : programs)
            programMedians.push_back (median (p));
        // A group's median on the played DI sits at its target: guitar or bass.
        const double level = group == vorn::rigGroupBass ? (double) vorn::RigLoudness::kBassTargetLufs : (double) vorn::RigLoudness::kGuitarTargetLufs;
        EXPECT_NEAR (playedMedian, level, kLevelToleranceDb) << "the group's median on the played DI";
        for (const auto& l : levels)
        {
            SCOPED_TRACE (l.name);
            // The played and sparse DIs are two programs more: a rig whose level is fitted over all
            // of them may lie as far from its median on these as on the others.
            EXPECT_NEAR (l.played, playedMedian, l.programSpreadLu) << "played DI, against the group's median";
            EXPECT_NEAR (l.sparse, sparseMedian, l.programSpreadLu) << "sparse DI, against the group's median";
            for (size_t k = 0; k < programMedians.size(); ++k)
                EXPECT_NEAR (l.programs[k], programMedians[k], l.programSpreadLu)
                    << programsOf (group)[k].first << ", against the group's median";
        }
    }

    /** Each rig loaded once: every render after the first is brought to rest and faded in
        again first, as from a fresh preparation, and each render serves every check on it. */
    static void playGroup (int group)
    {
        int played = 0;
        std::vector<Levels> levels;
        for (int n = 0; n < (int) vorn::rigPresets().size(); ++n)
        {
            if (vorn::factoryRigGroup (n) != group)
                continue;
            ++played;
            const auto& rig = vorn::rigPresets()[(size_t) n];
            SCOPED_TRACE (juce::String (n) + " " + rig.name);
            const auto found = promises.find (juce::String::fromUTF8 (rig.name));
            ASSERT_NE (found, promises.end()) << "no entry in the rig data";
            const auto bypassed = bypassedLevel (n, found->second);

            const auto loaded = probe->load (n);
            EXPECT_EQ (loaded.problems, juce::String());
            const bool bass = loaded.bass;
            const auto result = probe->playLoaded (wholeDi (bass), kTail, true);
            const auto sparse = probe->playLoaded (sparseDi (bass));
            const auto hard = probe->playLoaded (FactoryRigProbe::hardStrums (bass, kHardPeakDb));
            std::vector<FactoryRigProbe::Result> strums;
            for (const auto peakDb : kStrumPeaksDb)
                strums.push_back (probe->playLoaded (hardStrum (peakDb)));
            std::vector<FactoryRigProbe::Result> programResults;
            for (const auto& program : programsOf (group))
                programResults.push_back (probe->playLoaded (program.second));

            if (rig.pedalCapture != nullptr)
                EXPECT_EQ (processor->pedalCaptureFiles[0].getFileName(), juce::String (rig.pedalCapture));
            if (rig.capture != nullptr)
                EXPECT_EQ (processor->ampCaptureFullRig().declared, juce::String (rig.capture).startsWith ("Full Rig - "));
            EXPECT_TRUE (result.finite);
            EXPECT_GT (result.loudness, -50.0);
            expectPromisesKept (rig, found->second, result, bypassed);

            EXPECT_TRUE (sparse.finite);
            EXPECT_LE (sparse.softClipShare, kSoftClipShare) << "sparse DI";
            EXPECT_TRUE (hard.finite);
            EXPECT_LE (hard.softClipShare, kSoftClipShare) << "strums at " << kHardPeakDb << " dBFS";
            for (size_t k = 0; k < strums.size(); ++k)
            {
                EXPECT_TRUE (strums[k].finite);
                EXPECT_LE (strums[k].softClipShare, kSoftClipShare) << "hard strum at " << kStrumPeaksDb[k] << " dBFS";
            }
            std::vector<double> programLevels;
            for (size_t k = 0; k < programResults.size(); ++k)
            {
                EXPECT_TRUE (programResults[k].finite) << programsOf (group)[k].first;
                EXPECT_LE (programResults[k].softClipShare, kSoftClipShare) << programsOf (group)[k].first;
                programLevels.push_back (programResults[k].loudness);
            }
            // FX ONLY plays at the level it came in, outside its group's loudness.
            if (! bypassed)
                levels.push_back ({ rig.name, result.loudness, sparse.loudness, std::move (programLevels),
                                    found->second.programSpreadLu });
        }
        EXPECT_GT (played, 0);
        expectOneLoudness (group, levels);
    }

    static inline std::unique_ptr<RuntimeDirScope> runtime;
    static inline std::unique_ptr<UserDirScope> userDir;
    static inline std::unique_ptr<ContentDirScope> content;
    static inline std::unique_ptr<VornProcessor> processor;
    static inline std::unique_ptr<FactoryRigProbe> probe;
    static inline std::map<juce::String, Promises> promises;
};

class FactoryRigsClean : public FactoryRigGroup {};
class FactoryRigsCrunch : public FactoryRigGroup {};
class FactoryRigsHighGain : public FactoryRigGroup {};
class FactoryRigsBass : public FactoryRigGroup {};
} // namespace

TEST_F (FactoryRigsClean, EveryRigLoadsItsFilesAndSoundsAsPromised) { playGroup (vorn::rigGroupClean); }
TEST_F (FactoryRigsCrunch, EveryRigLoadsItsFilesAndSoundsAsPromised) { playGroup (vorn::rigGroupCrunch); }
TEST_F (FactoryRigsHighGain, EveryRigLoadsItsFilesAndSoundsAsPromised) { playGroup (vorn::rigGroupHighGain); }
TEST_F (FactoryRigsBass, EveryRigLoadsItsFilesAndSoundsAsPromised) { playGroup (vorn::rigGroupBass); }

// BASS - DEEP CLEAN promises a fully clean bass: a held A at 110 Hz, up to the hardest playing,
// leaves the soft clip idle and comes out with little distortion: the harmonics 2-10 measure
// 0.6 % of the note at -12 dBFS and 0.5 % at -6 dBFS.
TEST_F (FactoryRigsBass, DeepCleanHoldsALowNoteClean)
{
    const auto& rigs = vorn::rigPresets();
    const auto found = std::find_if (rigs.begin(), rigs.end(), [] (const auto& r) { return juce::String (r.name) == "BASS - DEEP CLEAN"; });
    ASSERT_NE (found, rigs.end());
    const int n = (int) (found - rigs.begin());
    constexpr double hz = 110.0, seconds = 2.0, from = 1.0;
    for (const float peakDb : { -12.0f, -6.0f })
    {
        SCOPED_TRACE (juce::String (peakDb) + " dBFS");
        juce::AudioBuffer<float> note (1, (int) (seconds * kRate));
        const double amplitude = juce::Decibels::decibelsToGain ((double) peakDb);
        for (int i = 0; i < note.getNumSamples(); ++i) // a 20 ms fade in, then held
            note.setSample (0, i, (float) (amplitude * std::min (1.0, i / (0.02 * kRate))
                                             * std::sin (juce::MathConstants<double>::twoPi * hz * i / kRate)));
        const auto r = probe->playInput (n, note, true);
        EXPECT_TRUE (r.finite);
        EXPECT_LE (r.softClipShare, kSoftClipShare);
        double harmonics = 0.0;
        for (int h = 2; h <= 10; ++h)
            harmonics += toneEnergy (r.output, h * hz, from, seconds);
        const double thd = std::sqrt (harmonics / toneEnergy (r.output, hz, from, seconds));
        EXPECT_LT (thd, 0.03);
    }
}

} // namespace factory_rig_render_test
