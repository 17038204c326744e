// The hover texts of the board's stock, capture and post-cab units.
#include "ui/pages/prefx/PedalTips.h"

namespace vorn::ui
{

// Maps a unit number to a fixed hover sentence. pedal() takes the board numbers, while post() has
// its own numbering that starts again at 0, so the same number names a different unit in each.
// Both read constant tables, keep no other state and answer an unknown number with an empty
// string.
juce::String fxtips::pedal (int unit)
{
    // The position in this table is the unit number, so the rows must stay in unit order, and a
    // changed row count needs the range test below changed with it.
    static const char* const texts[] = {
        "HORIZON (noise gate): cuts hiss and hum between notes. SUSTAIN evens out your notes a little.",
        "NEUTRON (compressor): evens out loud and soft playing so notes ring longer. BLEND keeps some of your pick attack.",
        "PULSAR (overdrive / boost): pushes the amp harder for more grit and a tighter low end. TIGHT trims the lows before the amp.",
        "VODOVE (octave): adds a note one octave below (OCT -1) and one above (OCT +1) what you play. DIRECT is your normal guitar.",
        "CRESCENT (phaser): a slow swirl or a fast sweep that moves through your tone. SPEED sets how fast it moves.",
        "ORBIT (chorus): a shimmering, doubled sound, like two guitars a hair out of tune with each other.",
        "CEPHEID (optical vibe): the warm, throbbing swirl of a classic vibe pedal. CHORUS or VIBRATO.",
    };
    if (unit >= 0 && unit <= 6)
        return texts[unit];
    // Units 7 to 10 share one general text, which does not depend on what is loaded in them.
    if (unit >= 7 && unit <= 10)
        return "CAPTURE pedal: plays a NAM capture of a real pedal (a drive, fuzz or boost) in front of the amp.";
    if (unit == 11)
        return "ZAZOZUVE (pitch shifter): bends your pitch up or down with the TREADLE, like a whammy pedal. Map TREADLE to an expression pedal.";
    if (unit == 12)
        return "DUREVUDAVEV (fuzz): thick, saturated fuzz with six classic circuits. Roll back your guitar volume to clean it up.";
    // Numbers such as -1 or 13 pass every test above and end here.
    return {};
}

juce::String fxtips::post (int unit)
{
    static const char* const texts[] = {
        "MAGNETAR (flanger): a sweeping jet-plane whoosh. Runs after the cab, in stereo.",
        "MIRA (tremolo): pulses your volume up and down, from a gentle throb to a choppy stutter.",
        "SPINAR (rotary speaker): the spinning-speaker sound of an organ cabinet. SLOW = gentle swirl, FAST = warble.",
        "STARDUST (bit crusher): makes your sound gritty and lo-fi, like an old sampler or video game.",
    };
    // The range is tested before the table is indexed, so -1 or 4 never reads outside the four
    // entries.
    return unit >= 0 && unit <= 3 ? juce::String (texts[unit]) : juce::String();
}

} // namespace vorn::ui
