#pragma once

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

namespace vorn
{

class VornProcessor;

/** One LED level meter column: nine LEDs stacked from the bottom of `area` (12 x 41 design
    units), lit from the bottom up by `level`, a linear peak amplitude (1 = full scale). */
void meter (juce::Graphics& g, juce::Rectangle<float> area, float level);

namespace ui
{

/** Paints the window's fixed furniture around its controls: the header band (wells, captions,
    title, gate bar, CPU readout, level meters) and the status strip under the children, the
    update dot and the toast over them. Keeps no state: every value comes in a Values record
    read just before the paint. Message thread only. */
class HeaderPainter
{
public:
    /** Everything the paint reads, copied out of the processor and the editor. */
    struct Values
    {
        // Published by the audio thread (one block old at most).
        float inputPeak = 0.0f, outputPeak = 0.0f;   // linear amplitude
        float cpuLoad = 0.0f;                        // share of the callback's time budget
        float gateGain = 1.0f;                       // 1 open, 0 closed
        double bpm = 120.0;
        double sampleRate = 0.0;                     // Hz; 0 before the first preparation
        int latencySamples = 0;                      // what the processor reports to the host
        int preparedBlockSize = 0;                   // samples
        int recentMaxBlock = 0;                      // largest block of the last second

        // Parameters (raw values) and the chain summaries.
        float gateOn = 0.0f, dualOn = 0.0f;
        juce::String summaryA, summaryB;             // summaryOf main and chain B
        bool hasChainB = false;

        // State-tree properties of the rig on show.
        juce::String rigKind, rigName, rigArtist, rigArtistUrl;

        // The editor's own.
        bool noAudio = false;
        bool deviceClosed = false;                   // a device manager exists but no device is open
        int bufferSize = 0;                          // device buffer; 0 without a device
        double roundTripMs = 0.0;
        int roundTripSamples = 0;                    // input + output + processor latency
        int viewMode = 0;                            // dual view: 0, 1 or 2
        int canvasH = 840;                           // design height
        bool hasLatencyLabel = false;
        juce::Rectangle<int> aboutBounds;            // the ABOUT button in design units
        bool aboutVisible = false;                   // exists and is visible
        bool updDot = false;                         // its "updDot" property
        juce::String toastText;
        double toastUntilMs = 0.0;                   // hi-res milliseconds; 0 = no toast
        int toastCentreY = -1;                       // the middle of a band the page leaves free for the toast; -1: none
        juce::Rectangle<int> toastPlace;             // the box the window found clear of the controls; empty: toastBox's
        double nowMs = 0.0;
        bool presetMenuVisible = false;              // the rig browser is open
    };

    /** The processor's part of Values (the editor's part keeps its defaults): atomic loads of the
        published values, live raw parameters, state-tree properties and both chain summaries. */
    static Values read (const VornProcessor& main);

    /** What summaryFrom needs of one chain. */
    struct ChainFacts
    {
        float ampModel = 0.0f;                       // raw "ampModel"
        bool captureLoaded = false;                  // the amp capture slot holds a capture
        juce::String captureName, captureFamily;     // its display name and "A1" / "A2"
        float anOn = 0.0f;                           // raw "anOn"
        int loadedBanks = 0;                         // complete banks of the multi-capture amp
        int bank = -1;                               // its resolved bank for the channel/voicing
    };

    /** The chain summary of one processor: amp name, "CAPTURE · name (A1)" or "· empty", or
        "RIZUVIRUR · " + "loading" / the bank's name. */
    static juce::String summaryOf (const VornProcessor& p);
    static juce::String summaryFrom (const ChainFacts& chain);

    // --- Pure pieces of the paint ---------------------------------------------------------

    /** The load shown: 0 below 0 (and for a non-finite load), at most 1. */
    static float shownLoad (float cpuLoad) noexcept;
    /** "3.2%" below 0.0995, else whole percents ("10%", "42%", "100%"). */
    static juce::String percentText (float shown);
    /** Amber without audio; else green below 0.6, amber below 0.85, red from there. */
    static juce::Colour cpuColour (float shown, bool noAudio);

    /** The meter's level in dB, -60 at or below -60 and for levels of 0 or less. */
    static float meterDb (float level) noexcept;
    /** How many of the nine LEDs `level` lights (they light from the bottom up). */
    static int ledsLit (float level) noexcept;

    /** How far the gate is closing: 1 for a negative gain, else 1 - min(gain, 1). */
    static float gateClosing (float gateGain) noexcept;
    /** Height of the gate bar in design units; 0 when none is drawn (gate off or barely closing). */
    static float gateBarHeight (float gateGain, float gateOnRaw) noexcept;
    /** Red above 0.85 closing, amber above 0.4, else green. */
    static juce::Colour gateColour (float closing);

    /** The round trip the status strip shows: the device's own figures while one is open,
        else an estimate of one block in and one out over the processor's latency. */
    struct RoundTrip
    {
        int buffer = 1;       // samples per block
        int samples = 0;      // the whole round trip
        double ms = 0.0;
    };
    static RoundTrip roundTrip (const Values& v);

    /** No rate, buffer or round trip to show: no device is open, or nothing ever prepared the
        processor (there is no rate to reckon with). */
    static bool noDevice (const Values& v) noexcept;

    /** The status strip's chain summary: chain text, BPM, kHz, buffer and latency in ms; with no
        device, the chain text, BPM and "NO AUDIO DEVICE". */
    static juce::String statusText (const Values& v);
    /** The status strip's latency, "LAT 228 smp": the same round trip as the header's RTL and
        the summary's milliseconds; "LAT --" with no device. */
    static juce::String latencyText (const Values& v);
    /** Where latencyText is drawn, right-aligned, in the status strip of a canvas canvasH high:
        clear of the window's resize grip in the bottom right corner. */
    static juce::Rectangle<float> latencyArea (int canvasH) noexcept;
    /** The chain part of statusText: main only, "A: … · B: …" or "B: …" by the dual view. */
    static juce::String chainText (const Values& v);

    /** One run of the rig line, drawn after the previous one. */
    struct Segment
    {
        juce::String text;
        juce::Colour colour;
        bool bold = false;
    };
    /** The artist rig line (name, "by" artist, link host and path); empty when the help line
        is shown instead (no artist rig, or an artist rig without an artist). */
    static juce::Array<Segment> rigSegments (const Values& v);
    /** The rig line when there is no artist to credit. */
    static juce::String helpLine();

    /** The toast's box for a text `textWidth` wide: centred on x 640, at most 900 wide; one line
        36 high, a text wider than one line two lines, 56 high. Centred on `centreY` when given (a
        band the page leaves free), else the box ends 50 up from the bottom of a canvas `canvasH`
        high. */
    static juce::Rectangle<int> toastBox (int textWidth, int canvasH, int centreY = -1) noexcept;
    /** The toast's box as drawn: the window's clear place when it found one, else toastBox's. */
    static juce::Rectangle<int> toastArea (const Values& v);
    /** The boxes a toast of text `textWidth` wide can take, one line or more (up to six, none
        under 220 wide): each wide enough for its lines with room for the words' breaks, at most
        900 wide; fewest lines first. */
    static std::vector<std::pair<juce::Rectangle<int>, int>> toastShapes (int textWidth);
    /** The toast's text width in its font, rounded up. */
    static int toastTextWidth (const juce::String& text);
    /** True while the toast is drawn: text set, not yet expired, rig browser closed. */
    static bool toastShowing (const Values& v) noexcept;
    /** How long a toast stays: max(2200, 55 ms per character), counting code points. */
    static double toastDurationMs (const juce::String& text) noexcept;

    /** Text drawn beside the title when the editor has no latency label. */
    static juce::String subtitle();

    // --- Painting ---------------------------------------------------------------------------

    /** Everything under the children: header band, wells, captions, title, gate bar, CPU
        readout, meters, status strip. Design coordinates of the 1280-wide canvas. */
    static void paintUnder (juce::Graphics& g, const Values& v);
    /** Everything over the children: the update dot on ABOUT, then the toast. */
    static void paintOver (juce::Graphics& g, const Values& v);

    // Geometry the tests and the editor share.
    static constexpr float kInMeterX = 1214.0f, kOutMeterX = 1236.0f, kMeterY = 8.0f;
    static constexpr float kMeterW = 12.0f, kMeterH = 41.0f;
    static constexpr int kToastMaxText = 860;
};

} // namespace ui
} // namespace vorn
