#pragma once

namespace vorn
{

class VornProcessor;

/** The practice units of the main instance's chunk, after the tuner mute and before the safety
    soft clip: the looper, the slow-down song player and the metronome, each adding into the
    output channels with its own controls. Audio thread; allocates nothing. */
struct PracticeStage
{
    /** One chunk of io (nCh 1 or 2); start is the chunk's offset in the host block. */
    static void run (VornProcessor& p, float* const* io, int nCh, int n, int start) noexcept;
};

} // namespace vorn
