#include "TenEqFactory.h"

namespace vorn::dsp
{

// Dynamic masks: HARSH is band 8 (bit 7), FIZZ band 9 (bit 8), BOOM band 2 (bit 1), MUD band 3 (bit 2).
const TenFactoryPreset kTenEqFactory[kTenEqFactoryCount] = {
    { "FLAT",            { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },                          0x000, -24.0f, false, 80.0f,  false, 9000.0f },
    { "METAL TIGHTEN",   { 0, -2, -3, -2, 0, 1.5f, 2, -3, -4, 0 },                  0x180, -24.0f, true,  90.0f,  true,  9000.0f },
    { "DJENT CLARITY",   { 1, -3, -4, -3, 1, 3, 1.5f, -2, -3, 0 },                  0x080, -24.0f, true,  100.0f, true,  8500.0f },
    { "SMOOTH LEAD",     { 0, 0, -2, 0, 2, 2.5f, 1, -3, -4, -2 },                   0x180, -26.0f, true,  80.0f,  true,  7500.0f },
    { "PALM MUTE TIGHT", { -1, -3, -2, 0, 0, 0, 0, 0, 0, 0 },                       0x006, -20.0f, true,  110.0f, false, 9000.0f },
    { "TAME THE FIZZ",   { 0, 0, 0, 0, 0, 0, 0, -3, -6, -2 },                       0x180, -30.0f, false, 80.0f,  true,  9000.0f },
    { "MIX CUT",         { 0, -3, -4, -2, 0, 2.5f, 1.5f, 0, -3, 0 },                0x000, -24.0f, true,  120.0f, true,  7000.0f },
    { "SCOOPED 80s",     { 0, 2, -1, -4, -5, -3, 1, 0, 1, 2 },                      0x000, -24.0f, false, 80.0f,  false, 9000.0f },
    { "BLUES MID PUSH",  { 0, 0, -1, 0, 3, 2, 0, -1, -2, 0 },                       0x000, -24.0f, true,  70.0f,  false, 9000.0f },
    { "CLEAN SPARKLE",   { 0, 0, -2, -1.5f, 0, 0, 1.5f, 0, 2, 4 },                  0x000, -24.0f, true,  70.0f,  false, 9000.0f },
    { "OPEN TOP",        { 0, 0, -1, 0, 0, 0, 1, 0, 1, 3 },                         0x000, -24.0f, false, 80.0f,  false, 9000.0f },
    { "WARM JAZZ",       { 1, 1.5f, -1, 0, 0, 0, -2, -3, -6, 0 },                   0x000, -24.0f, true,  60.0f,  true,  5000.0f },
};

} // namespace vorn::dsp
