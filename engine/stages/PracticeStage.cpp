/*
 * Passes one buffer through the looper, the song player and the metronome in turn, so the looper
 * is called before the song or the click has been added to it.
 */
#include "PracticeStage.h"

#include "engine/VornProcessor.h"

namespace vorn
{

void PracticeStage::run (VornProcessor& p, float* const* io, int nCh, int n, int start) noexcept
{
    // All three work in place on io; only the metronome takes start, to place its clicks within
    // the host block.
    p.looper.process (io, nCh, n, p.raw (rp::lpLevel));
    p.player.process (io, nCh, n, p.raw (rp::ppSpeed), p.raw (rp::ppVol));
    p.metronome.process (io, nCh, n, start, p.raw (rp::mtOn) > 0.5f, (int) p.raw (rp::mtGroove), p.raw (rp::mtVol),
                         (int) p.raw (rp::mtSub), p.tempoBpm.load (std::memory_order_relaxed),
                         p.hostPlaying.load (std::memory_order_relaxed), p.hostPpq.load (std::memory_order_relaxed));
}

} // namespace vorn
