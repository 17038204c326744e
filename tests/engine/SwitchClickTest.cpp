// Switching a unit of the chain on or off while a note rings may not click. A click is measured
// as a listener hears one: the band above 8 kHz, its peak in 2 ms windows, in dB against the
// level of the music itself.
//
// The start-up rig's distorted amp puts 8 kHz+ peaks of its own at about -44 dB against the
// music's RMS on every cycle of the note, more than a -50 dB click, so the switch is measured on
// what it changed: two processors built and prepared alike compute bit for bit the same, one is
// switched and the other (its twin) never is, and the difference of their outputs is the
// switch's work alone: the unit's new sound and any click. A click is the part of that
// difference's 8 kHz+ peak in the switch's reach which the steady difference on either side of
// it (before the switch, and once the unit has settled) cannot explain.

#include "support/ProcessorTestSupport.h"

#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace switch_click_test
{
using vorn::VornProcessor;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kPi = 3.14159265358979323846;
constexpr double kClickLimitDb = -50.0;

/** One plucked note for the DI: A2 with the partials of a string plucked at a tenth of its
    length (30 of them, so nothing above 3.3 kHz), ringing on for seconds (20 s time constant for
    the fundamental, a little shorter above) so that the unit's steady sound after a switch can
    stand for the sound at the switch, and a 3 ms raised-cosine pick that brings no high band of
    its own. Peak 0.05: at 0.3 the start-up rig drives its output into the safety soft clip on
    every cycle, whose edges alone put 8 kHz+ peaks at -18 dB against the music. */
std::vector<float> ringingNote (double seconds)
{
    const size_t n = (size_t) (seconds * kRate);
    std::vector<double> x (n, 0.0);
    for (int k = 1; k <= 30; ++k)
    {
        const double amp = std::sin (0.2 * kPi * k) / k;
        const double tau = 20.0 / (1.0 + 0.05 * (k - 1));
        for (size_t i = 0; i < n; ++i)
        {
            const double t = (double) i / kRate;
            x[i] += amp * std::exp (-t / tau) * std::sin (2.0 * kPi * k * 110.0 * t);
        }
    }
    double peak = 1e-12;
    for (double v : x)
        peak = std::max (peak, std::abs (v));
    const size_t pick = (size_t) (0.003 * kRate);
    std::vector<float> out (n);
    for (size_t i = 0; i < n; ++i)
    {
        const double w = i < pick ? 0.5 - 0.5 * std::cos (kPi * (double) i / (double) pick) : 1.0;
        out[i] = (float) (0.05 * w * x[i] / peak);
    }
    return out;
}

struct Take
{
    std::vector<float> l, r;
};

struct Span
{
    size_t from, to;
};

/** The largest peak of the 2 ms windows that tile `s` (the window peaks' maximum is the span's). */
double peakOf (const std::vector<float>& band, Span s)
{
    double peak = 0.0;
    for (size_t i = s.from; i < s.to && i < band.size(); ++i)
        peak = std::max (peak, (double) band[i]);
    return peak;
}

double rmsOf (const Take& t, Span s)
{
    double sum = 0.0;
    for (size_t i = s.from; i < s.to; ++i)
        sum += (double) t.l[i] * t.l[i] + (double) t.r[i] * t.r[i];
    return std::sqrt (sum / (2.0 * (double) (s.to - s.from)));
}

double dbOf (double x, double ref) { return x > 0.0 ? 20.0 * std::log10 (x / ref) : -200.0; }

/** The largest peak of a steady sound wanders by about this much from one half second to the
    next (1 dB): a unit whose own high band is loud (the STARDUST crusher's sits at -6 dB) must
    not count that wander as a click. Below -60 dB it moves the limit by less than 0.1 dB. */
constexpr double kWander = 1.1220185;

/** One switch's figures, in dB against the music: the full-band RMS of both channels of the
    unswitched twin over the 0.4 s before the switch.
    - peak: the difference's largest 8 kHz+ peak of the 2 ms windows in the switch's reach;
    - floor: its largest 8 kHz+ peak of the 2 ms windows of the steady spans before and after;
    - click: how far the peak rises above the floor and its wander (-200 when it does not). */
struct ClickFigures
{
    double peakDb = -200.0, floorDb = -200.0, clickDb = -200.0;
};

ClickFigures measure (const Take& diff, const Take& twin, size_t at, Span reach, Span before, Span after)
{
    const double music = rmsOf (twin, { at - (size_t) (0.4 * kRate), at });
    double peak = 0.0, floor = 0.0;
    for (const auto* ch : { &diff.l, &diff.r })
    {
        const auto band = vorntest::highBandMagnitude (*ch, kRate);
        peak = std::max (peak, peakOf (band, reach));
        floor = std::max ({ floor, peakOf (band, before), peakOf (band, after) });
    }
    return { dbOf (peak, music), dbOf (floor, music), dbOf (peak - kWander * floor, music) };
}

/** Two processors at the start-up settings, at 48 kHz in 512-sample blocks: [0] is switched,
    [1] is its twin. */
class SwitchClicks : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        scope = std::make_unique<RuntimeDirScope>();
        for (auto& p : procs)
        {
            p = std::make_unique<VornProcessor> (false);
            startFromLayoutDefaults (*p);
            keepEventsInMemory (*p);
        }
        for (auto* param : procs[0]->getParameters())
            startUp.push_back (param->getValue());
    }

    static void TearDownTestSuite()
    {
        for (auto& p : procs)
            p.reset();
        scope.reset();
        startUp.clear();
    }

    static void set (VornProcessor& p, const char* id, float plainValue)
    {
        auto* param = p.apvts.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
        p.handleUpdateNowIfNeeded();
    }

    static bool isOn (VornProcessor& p, const char* id) { return p.apvts.getParameter (id)->getValue() > 0.5f; }

    /** The processors `which` at the start-up values with `context` set on top, then prepared
        afresh, so that each case starts from the same state whatever the cases before it did. */
    static void startCase (const std::vector<std::pair<const char*, float>>& context, std::initializer_list<int> which)
    {
        for (int w : which)
        {
            auto& p = procs[(size_t) w];
            auto params = p->getParameters();
            for (int i = 0; i < params.size(); ++i)
                if (params[i]->getValue() != startUp[(size_t) i])
                    params[i]->setValueNotifyingHost (startUp[(size_t) i]);
            p->handleUpdateNowIfNeeded();
            for (const auto& [id, value] : context)
                set (*p, id, value);
        }
        // A cabinet setting bakes its microphone tone on a worker thread and the cabinet swaps
        // it in as it plays: both twins take it before the case, not each at its own moment.
        for (int w : which)
            procs[(size_t) w]->prepareToPlay (kRate, kBlock);
        for (int w : which)
            settleCabinets (*procs[(size_t) w], kBlock);
        for (int w : which)
            procs[(size_t) w]->prepareToPlay (kRate, kBlock);
    }

    /** Plays `in` (on both inputs) through processor `which` block by block; each entry of
        `before` runs ahead of the block that starts at its sample index. */
    static Take play (int which, const std::vector<float>& in, const std::map<size_t, std::function<void()>>& before = {})
    {
        auto& p = *procs[(size_t) which];
        Take t { std::vector<float> (in.size()), std::vector<float> (in.size()) };
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        for (size_t start = 0; start < in.size(); start += kBlock)
        {
            if (auto it = before.find (start); it != before.end())
                it->second();
            const int n = (int) std::min<size_t> (kBlock, in.size() - start);
            buffer.setSize (2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::copy (buffer.getWritePointer (c), in.data() + start, n);
            p.processBlock (buffer, midi);
            juce::FloatVectorOperations::copy (t.l.data() + start, buffer.getReadPointer (0), n);
            juce::FloatVectorOperations::copy (t.r.data() + start, buffer.getReadPointer (1), n);
        }
        return t;
    }

    /** The switched take less the twin's. */
    static Take difference (const Take& switched, const Take& twin)
    {
        Take d = switched;
        for (size_t i = 0; i < d.l.size(); ++i)
        {
            d.l[i] -= twin.l[i];
            d.r[i] -= twin.r[i];
        }
        return d;
    }

    static inline std::unique_ptr<RuntimeDirScope> scope;
    static inline std::array<std::unique_ptr<VornProcessor>, 2> procs;
    static inline std::vector<float> startUp;
};

/** A switch of the chain, what must be set for it to be heard, and how long its sound takes to
    repeat itself (the steady spans must hold a whole period of it). */
struct Switch
{
    const char* id;
    std::vector<std::pair<const char*, float>> context = {};
    double hold = 1.0;  // seconds between the switches and after the last
};

/** Every "...On" switch the chain reads. The harmoniser's voices come before the harmoniser:
    it remembers the last note it heard through a restart, so once it has played in one twin
    only, the twins no longer start alike. The capture pedals hold no capture at start-up. */
const std::vector<Switch>& switches()
{
    static const std::vector<Switch> table {
        { "gateOn" }, { "hzOn" }, { "ncOn" }, { "puOn" }, { "quOn" }, { "orOn" },
        { "orShimOn", { { "orOn", 1.0f } } }, { "cpOn" }, { "cpExprOn", { { "cpOn", 1.0f } } }, { "ecOn" },
        { "mgOn" }, { "miOn" }, { "sgOn" }, { "sdOn" }, { "wmOn" }, { "fzOn" }, { "ptOn" }, { "auOn" },
        { "bassOn" }, { "pcap1On" }, { "pcap2On" }, { "pcap3On" }, { "pcap4On" }, { "ampOn" }, { "anOn" },
        { "qbEqOn", { { "ampModel", 4.0f } } }, { "cabOn" }, { "mic1On" }, { "mic1IrOn" }, { "mic1EqOn" },
        { "mic2On" }, { "mic2IrOn" }, { "mic2EqOn" }, { "cabBOn" }, { "cabBIrOn", { { "cabBOn", 1.0f } } },
        { "cabBm1On", { { "cabBOn", 1.0f } } }, { "cabBm1EqOn", { { "cabBOn", 1.0f } } },
        { "cabBm2On", { { "cabBOn", 1.0f } } }, { "cabBm2IrOn", { { "cabBOn", 1.0f }, { "cabBm2On", 1.0f } } },
        { "cabBm2EqOn", { { "cabBOn", 1.0f }, { "cabBm2On", 1.0f } } }, { "eqOn" }, { "pkOn" }, { "teqOn" },
        { "teqHpfOn", { { "teqOn", 1.0f } } }, { "teqLpfOn", { { "teqOn", 1.0f } } }, { "dbOn" }, { "tlOn" },
        { "slOn" }, { "slShimOn" }, { "v1On", { { "vlOn", 1.0f } } }, { "v2On", { { "vlOn", 1.0f } } },
        { "v3On", { { "vlOn", 1.0f } } }, { "v4On", { { "vlOn", 1.0f } } }, { "vlOn" }, { "syOn" },
        { "keysOn" }, { "rtOn", { { "keysOn", 1.0f } } }, { "dualOn" }, { "tunerOn" },
        { "mtOn", {}, 2.6 }, // a bar of four beats at 120 bpm, its downbeat louder
    };
    return table;
}
} // namespace

TEST_F (SwitchClicks, EverySwitchOfTheChainGoesOnAndOffWithoutAClick)
{
    const double settle = 0.75, reachSeconds = 0.5;
    auto blockAt = [] (double seconds) { return (size_t) std::lround (seconds * kRate / kBlock) * kBlock; };

    for (const auto& s : switches())
    {
        SCOPED_TRACE (s.id);
        const size_t first = blockAt (settle), second = blockAt (settle + s.hold), end = blockAt (settle + 2.0 * s.hold);
        const size_t reach = (size_t) (reachSeconds * kRate);
        static std::map<size_t, std::vector<float>> notes;
        if (notes.count (end) == 0)
            notes[end] = ringingNote ((double) end / kRate);
        const auto& note = notes[end];

        // The twin never switches, so at the start-up settings it plays the same take in every
        // case of the same length: it plays that once. A twin with units of its own on plays
        // each time, since some of them (the harmoniser) remember what they played before.
        static std::map<size_t, Take> startUpTwins;
        const bool shared = s.context.empty();
        const bool twinKnown = shared && startUpTwins.count (end) != 0;
        if (twinKnown)
            startCase (s.context, { 0 });
        else
            startCase (s.context, { 0, 1 });
        auto& p = *procs[0];
        const bool rest = isOn (p, s.id);
        const auto switched = play (0, note, { { first, [&] { set (p, s.id, rest ? 0.0f : 1.0f); } },
                                               { second, [&] { set (p, s.id, rest ? 1.0f : 0.0f); } } });
        if (shared && ! twinKnown)
            startUpTwins[end] = play (1, note);
        const auto twin = shared ? startUpTwins[end] : play (1, note);
        const auto d = difference (switched, twin);

        // Before the switch the twins may part only by what a worker thread decides (when a new
        // cabinet response arrives, say), and that must sit far below the limit.
        const auto alike = measure (d, twin, first, { 0, first }, { 0, 0 }, { 0, 0 });
        EXPECT_LT (alike.peakDb, kClickLimitDb - 20.0) << "the twins part before the switch";

        const auto away = measure (d, twin, first, { first, first + reach }, { 0, first }, { first + reach, second });
        const auto back = measure (d, twin, second, { second, second + reach }, { first + reach, second },
                                   { second + reach, end });
        std::printf ("%-11s %s: click %6.1f dB (peak %6.1f, steady %6.1f) | %s: click %6.1f dB (peak %6.1f, steady %6.1f)\n",
                     s.id, rest ? "off" : "on ", away.clickDb, away.peakDb, away.floorDb, rest ? "on " : "off",
                     back.clickDb, back.peakDb, back.floorDb);
        EXPECT_LT (away.clickDb, kClickLimitDb) << (rest ? "switched off" : "switched on");
        EXPECT_LT (back.clickDb, kClickLimitDb) << (rest ? "switched back on" : "switched back off");
    }
}
} // namespace switch_click_test
