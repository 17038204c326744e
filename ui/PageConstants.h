#pragma once

#include "ArtGeometry.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Colours, rectangles and the mock-skin table that several pages share. Rectangles are in
    design units of the 1280 x 840 canvas, relative to the page's own top-left corner (pages sit
    at y = 104). Fixed at start-up, never written. */
namespace vorn::ui
{

/** The post-effects page's cold accent. */
inline const juce::Colour ice { 0xff9fdcffu };

/** One accent per "ampModel" choice: VADUDA, DOZO, RIVAVOVORA, CAPTURE, DIVEZI DO. */
inline const std::array<juce::Colour, 5> ampAccent { juce::Colour (0xffb48cffu), juce::Colour (0xffaacdffu),
                                                     juce::Colour (0xffff5f32u), juce::Colour (0xffffae42u),
                                                     juce::Colour (0xffff9a3cu) };

// The amp page.
inline const juce::Rectangle<int> kCaptureNameplate { 150, 185, 980, 165 };   // the capture amp's nameplate
inline const juce::Rectangle<int> kAuditionBtnRect { 154, 600, 120, 30 };     // opens the capture audition panel
inline const juce::Rectangle<int> kAuditionPanelRect { 836, 70, 420, 520 };   // the capture audition panel
inline const juce::Rectangle<float> kBassPlate { 926.0f, 602.0f, 344.0f, 94.0f };

/** The cabinet photo's body per "cabType" (or "cabBType"): 4x12, 2x12, 1x12 (from the art's
    geometry table, which the cabinet photographs are drawn from). */
inline const std::array<juce::Rectangle<float>, 3> kArtBody { juce::Rectangle<float> (kArtBodyRect[0][0], kArtBodyRect[0][1], kArtBodyRect[0][2], kArtBodyRect[0][3]),
                                                              juce::Rectangle<float> (kArtBodyRect[1][0], kArtBodyRect[1][1], kArtBodyRect[1][2], kArtBodyRect[1][3]),
                                                              juce::Rectangle<float> (kArtBodyRect[2][0], kArtBodyRect[2][1], kArtBodyRect[2][2], kArtBodyRect[2][3]) };

/** The practice page's three plates, left to right. */
inline const std::array<juce::Rectangle<float>, 3> kPlate { juce::Rectangle<float> (24.0f, 40.0f, 396.0f, 650.0f),
                                                            juce::Rectangle<float> (442.0f, 40.0f, 396.0f, 650.0f),
                                                            juce::Rectangle<float> (860.0f, 40.0f, 396.0f, 650.0f) };

/** Layout of one of the amp page's private test skins: where its knobs, levers and the art
    pieces of its switches sit. */
struct MockSkin
{
    std::array<std::array<float, 2>, 7> knobs;   // centres of GAIN, BASS, MID, TREBLE, MASTER, PRESENCE, OUTPUT
    float skirt;                                 // the knobs' "skirt"
    std::array<float, 2> bright;                 // BRIGHT lever centre
    std::array<float, 2> power;                  // power lever centre
    std::array<float, 4> brightOff;              // bright-switch-off piece (x, y, w, h)
    std::array<float, 4> powerOff;               // power-switch-off piece
    std::array<float, 4> jewelOff;               // power-jewel-off piece
    std::array<float, 4> ledOff;                 // bright-LED-off piece; its centre holds skin 2's lit LED
};

/** Indexed by the amp page's skin number 1..3; record 0 is empty and never used. */
inline const std::array<MockSkin, 4> kMockSkin {
    MockSkin {},
    MockSkin { { { { 358.9f, 422.8f }, { 454.9f, 423.05f }, { 554.65f, 423.05f }, { 656.4f, 423.05f },
                   { 752.65f, 422.8f }, { 846.15f, 423.3f }, { 939.15f, 422.8f } } },
               26.0f,
               { 257.2f, 420.6f },
               { 1092.0f, 418.1f },
               { 232.25f, 395.5f, 50.0f, 50.0f },
               { 1067.0f, 393.0f, 50.0f, 50.0f },
               { 1004.75f, 401.75f, 34.0f, 34.0f },
               { 287.5f, 412.5f, 12.0f, 12.0f } },
    MockSkin { { { { 359.5f, 423.7f }, { 455.25f, 423.7f }, { 554.5f, 423.7f }, { 655.0f, 423.45f },
                   { 750.25f, 423.45f }, { 843.0f, 423.7f }, { 935.5f, 423.45f } } },
               28.0f,
               { 257.5f, 422.4f },
               { 1092.0f, 417.4f },
               { 232.5f, 397.5f, 50.0f, 50.0f },
               { 1067.0f, 392.5f, 50.0f, 50.0f },
               { 1004.5f, 400.0f, 34.0f, 34.0f },
               { 289.0f, 412.5f, 12.0f, 12.0f } },
    MockSkin { { { { 408.85f, 419.87f }, { 489.35f, 419.87f }, { 572.1f, 419.87f }, { 656.6f, 419.87f },
                   { 737.35f, 419.87f }, { 815.1f, 419.37f }, { 894.35f, 419.87f } } },
               25.0f,
               { 322.96f, 414.96f },
               { 1019.83f, 413.86f },
               { 303.0f, 395.0f, 40.0f, 40.0f },
               { 998.75f, 392.75f, 42.0f, 42.0f },
               { 931.0f, 384.0f, 62.0f, 62.0f },
               { 348.25f, 407.0f, 14.0f, 14.0f } },
};

/** The DIVEZI DO amp's printed labels. */
namespace qbx
{
inline const juce::Colour ink { 0xffe8e4dau };
}

/** The TEN equaliser view of the EQ page, its preset bar and menu. */
namespace tenui
{
inline const juce::Colour kAmb { 0xffffb04au };
inline const juce::Colour kRed { 0xffff4d3au };
inline const juce::Colour kInk { 0xffd6d7dau };
inline const juce::Colour kInkDim { 0xff7c7e84u };

inline const juce::Rectangle<float> kPower { 98.0f, 174.0f, 78.0f, 44.0f };
inline const juce::Rectangle<float> kModeG { 452.0f, 174.0f, 170.0f, 44.0f };   // GRAPHIC mode button
inline const juce::Rectangle<float> kModeP { 626.0f, 174.0f, 170.0f, 44.0f };   // PARAMETRIC mode button
inline const juce::Rectangle<float> kHpf { 850.0f, 174.0f, 98.0f, 44.0f };
inline const juce::Rectangle<float> kLpf { 952.0f, 174.0f, 98.0f, 44.0f };
inline const juce::Rectangle<float> kOut { 1054.0f, 174.0f, 98.0f, 44.0f };
inline const juce::Rectangle<float> kDispG { 96.0f, 228.0f, 1088.0f, 86.0f };    // response display, graphic
inline const juce::Rectangle<float> kDispP { 96.0f, 228.0f, 1088.0f, 238.0f };   // response display, parametric
} // namespace tenui

} // namespace vorn::ui
