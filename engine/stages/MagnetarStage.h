#pragma once

namespace vorn
{

class VornProcessor;

/** MAGNETAR as a post-cab unit: its rate free or synced to the chain's tempo, inside the low
    keep while bass mode is on (except THROUGH-ZERO, whose reference tap replaces the dry signal
    and so must see the full band). In place on the output channels. Audio thread; allocates
    nothing. */
class MagnetarStage
{
public:
    static void run (VornProcessor& p, float* const* ch, int nch, int n) noexcept;
};

} // namespace vorn
