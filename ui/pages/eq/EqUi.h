// Pieces that several parts of the EQ page share: the TEN ids and display mapping, value texts, the change hash.
#pragma once

#include <juce_graphics/juce_graphics.h>

/** What the EQ page's construction, drawing, editing and presets share. Message thread only. */
namespace vorn::ui::equi
{

inline constexpr float kLn1000 = 6.907755279f;   // ln (1000): three decades across a display
/** Centre x of each graphic-view fader, band 1 to 9. */
inline constexpr float kEqX[9] = { 366.5f, 431.0f, 495.5f, 559.5f, 623.5f, 687.0f, 751.5f, 815.0f, 879.5f };

/** The TEN parameter id of band `band`'s `field` (see `pid::teq`). */
juce::String teqId (const char* field, int band);

/** "+2.5 dB", "-3.0 dB", "0.0 dB": the sign only beyond 0.04. */
juce::String signedDb (float g, bool unit);

/** A Q as the view writes it: two decimals below 10, one from 10 up. */
juce::String qText (float q);

/** Display x of frequency `f` in the display `d` (20 Hz .. 20 kHz, logarithmic). */
float xOf (float f, juce::Rectangle<float> d);
/** Display y of `db` in the display `d` that spans +-`range` dB. */
float yOf (float db, juce::Rectangle<float> d, float range);

/** Left edge of PARAMETRIC band cell b. */
float cellLeft (int b);

/** 64-bit change hash step of a parameter value (wrap-around arithmetic). */
juce::uint64 stepHash (juce::uint64 h, float v);
inline constexpr juce::uint64 kHashStart = 1469598103934665603ull;

/** The TEN parameters outside the bands that a preset's fingerprint and the page's stamp cover. */
extern const juce::StringArray kFingerprintHead;
/** The per-band fields of the TEN parameters. */
extern const char* const kBandFields[5];

} // namespace vorn::ui::equi
