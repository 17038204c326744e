// The DUREVUDAVEV knob table: ids, hover texts, centres and crop boxes on the photograph.
#include "ui/pages/prefx/SingKnob.h"

namespace vorn::ui
{

// Ties each knob's row index to its crop on the photograph and to the point it turns about. The
// drawing code subtracts (x0, y0) from the centre to get the pivot inside the sprite: LEVEL gives
// (112.4, 111) in a 224 by 222 crop. Rows are found by index, so their order must match the
// numbers stored on the sliders.
const std::array<SingKnob, 7> kSingKnob { {
    { "syLevel", "LEVEL: output volume. .714 = 0 dB on the pedal's scale; noon (.5) is about +3 dB", 408.4f, 465.0f, 296, 354, 520, 576, false },
    { "syFuzz", "FUZZ: how hard the circuit is driven. Roll your guitar volume back to clean it up", 860.0f, 557.0f, 712, 408, 1008, 706, false },
    { "syTone", "TONE: darker (left) to brighter (right)", 1319.2f, 464.8f, 1208, 352, 1432, 576, false },
    { "syCircuit", "CIRCUIT: GE FACE, SI FACE, MUFF, BENDER, OCTAVE, STARVED. The chicken-head snaps to the printed ticks", 872.52f, 1264.54f, 718, 1108, 980, 1370, true },
    { "syBias", "BIAS: resting point of the stages. Left = smoother, right = closer to starved breakup", 462.4f, 1586.66f, 392, 1516, 532, 1658, false },
    { "syTemp", "TEMP: germanium heat. Up = more gain and leakage, softer and woollier, gates sooner", 867.46f, 1578.54f, 800, 1512, 934, 1648, false },
    { "syGate", "GATE: noise gate after the fuzz (0 = off)", 1244.58f, 1577.34f, 1178, 1510, 1312, 1644, false },
} };

} // namespace vorn::ui
