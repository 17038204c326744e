#pragma once

namespace vorn
{

class VornProcessor;

/** The speaker voicings after the cabinet: the clean rigs' voicing ("cabVoice") and the high-gain
    rigs' voicing variants ("hgVoice"). A change is taken at once while the output is silent, else
    after a quarter second of audio, and then ramped in or out. Audio thread. */
struct SpeakerVoicing
{
    /** The clean voicing on the stereo pair left/right (n samples); chain B follows at once. */
    static void clean (VornProcessor& p, float* left, float* right, int n) noexcept;

    /** The high-gain voicing on left (and right while the chain is stereo); runs with the cabinet
        off too, on the mono chain. */
    static void highGain (VornProcessor& p, float* left, float* right, int n) noexcept;
};

} // namespace vorn
