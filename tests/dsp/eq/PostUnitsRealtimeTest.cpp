/*
 * Drives three equalisers and the doubler over one plucked signal and checks that nothing is
 * allocated after they are prepared. Each round takes a chunk of a different size, sets new
 * targets and passes the same two channel pointers through GraphicEQ, PeakBands, TenEq and Binary
 * in turn, each working on the output of the one before. The switches run on different round
 * counts, so they meet in many combinations.
 */
#include "dsp/modulation/Binary.h"
#include "dsp/eq/GraphicEQ.h"
#include "dsp/eq/PeakBands.h"
#include "dsp/eq/TenEq.h"
#include "engine/Params.h"
#include "support/AllocationCounter.h"
#include "support/SignalSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace post_units_realtime_test
{
using namespace vorn::dsp;

namespace
{

// The post-stage equalisers and the doubler as the audio thread drives them, through every
// path that redesigns, restarts or switches: gliding bands and cuts, dynamic bands, fades, an
// engine crossfade, a legacy-effects change, resets and uneven chunks up to the prepared size.
TEST (PostUnitsRealtime, EqualisersAndDoublerAllocateNothingOncePrepared)
{
#ifndef VORN_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocation counting is off in sanitizer builds";
#else

    const double sr = 48000.0;
    const int maxBlock = 256;
    GraphicEQ graphic;
    PeakBands peaks;
    TenEq ten;
    Binary doubler;
    BinaryVersion version;
    graphic.prepare (sr);
    peaks.prepare (sr);
    ten.prepare (sr);
    doubler.prepare (sr, maxBlock, version);

    auto l = vorntest::pluckedDi (sr, 2.0);
    auto r = l;
    const int chunks[] = { 128, 1, 77, 256, 32, 200 };

    // Counting starts here, after the prepare calls and the signal buffers, which may allocate.
    // Anything added below that allocates, even in the test itself, would fail the check.
    testalloc::Scope counter;
    size_t pos = 0;
    // Stops while a full 256-sample block still fits, so no chunk can run past the end of the
    // buffers.
    for (int round = 0; pos + maxBlock < l.size(); ++round)
    {
        const int n = chunks[round % 6];
        float* ch[2] = { l.data() + pos, r.data() + pos };

        // Twenty rounds of alternating +9 and -9 dB, then twenty flat, so bands keep gliding in
        // and out.
        float gains[9];
        for (int k = 0; k < 9; ++k)
            gains[k] = (round / 20) % 2 == 0 ? (k % 2 == 0 ? 9.0f : -9.0f) : 0.0f;
        graphic.setTargets (gains, (round / 30) % 2 == 0 ? 250.0f : 20.0f, (round / 25) % 2 == 0 ? 3000.0f : 20000.0f,
                            vorn::kEqFreqs);
        if (round % 80 == 79)
            graphic.reset();  // the fault heal
        graphic.process (ch, 2, n);

        const float pf[2] = { 400.0f, 5000.0f }, pg[2] = { (round % 40) < 20 ? 6.0f : -6.0f, 3.0f }, pq[2] = { 1.0f, 4.0f };
        // Round 0 snaps before the first process call; later snaps land in the middle of the
        // signal. The sign flip of the first gain every 20 rounds is left to the glide.
        if (round % 50 == 0)
            peaks.snap (pf, pg, pq);
        peaks.process (ch, 2, n, pf, pg, pq);

        ten.setOn (true);
        ten.setParametric ((round / 40) % 2 == 1);
        for (int b = 0; b < 10; ++b)
            ten.setBand (b, TenEq::kGraphicHz[b] * 1.1f, b % 3 == 0 ? 8.0f : -5.0f, 2.0f, true, -40.0f);
        ten.setShelves (true, true);
        ten.setHighPass (true, 90.0f);
        ten.setLowPass (true, 8000.0f);
        ten.setOutputDb (-2.0f);
        if (round % 60 == 0)
            ten.restartFromOff();
        ten.process (ch, 2, n);

        // The version changes between process calls with no new prepare, so the doubler has to
        // switch with the memory it already holds.
        if (round % 45 == 10)
            version.engine = version.engine == 1 ? 2 : 1;
        if (round % 70 == 69)
            version.legacyEffects = ! version.legacyEffects;
        Binary::Controls c;
        c.wide = (round / 35) % 2 == 1;
        c.stereo = (round / 55) % 2 == 0;
        c.corrections = round % 2 == 0 ? 32 : 0;
        if (round % 90 == 89)
            doubler.reset();
        if (round % 100 == 50)
            doubler.clearVoices();
        doubler.process (ch, 2, n, c, version);
        (void) doubler.outputGain();

        pos += (size_t) n;
    }
    // Read while the scope is still alive, and the only check, so that the loop holds nothing but
    // the calls under test.
    EXPECT_EQ (counter.allocations(), 0);
#endif
}

} // namespace
} // namespace post_units_realtime_test
