#include "RigApply.h"

#include "engine/factory/BaseRig.h"
#include "engine/factory/RigCatalog.h"
#include "engine/factory/RigParamClasses.h"
#include "engine/factory/RigPresets.h"
#include "engine/factory/RigTrims.h"
#include "engine/factory/RigWriter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vorn
{
namespace
{
// The base layer's own output trim and palm-mute tightness.
constexpr float kBaseTrimDb = -1.66f;
constexpr float kBaseTightness = 4.0f;

constexpr int kCaptureAmp = 3; // ampModel choice index of the CAPTURE amp

TargetSetter setterInto (TargetMap& map)
{
    return [&map] (const juce::String& id, float value) { map[id] = value; };
}

/** Sets the properties in order. A property queued again later (the base layer's trim under the
    rig's, say) takes only its last value, so a rig applied twice passes through no other value
    and wakes no listener. */
void applyExtras (juce::AudioProcessorValueTreeState& state, const RigExtras& extras)
{
    auto& tree = state.state;
    if (! tree.isValid())
        return;
    for (auto it = extras.begin(); it != extras.end(); ++it)
    {
        const auto& [property, value] = *it;
        const bool queuedAgain = std::any_of (std::next (it), extras.end(),
                                              [&p = property] (const auto& later) { return later.first == p; });
        if (queuedAgain)
            continue;
        if (value.isVoid())
            tree.removeProperty (property, nullptr);
        else
            tree.setProperty (property, value, nullptr);
    }
}
} // namespace

TargetMap defaultTargets (const juce::AudioProcessorValueTreeState& state, bool chainB)
{
    TargetMap map;
    for (auto* parameter : state.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        const auto& id = ranged->getParameterID();
        if (isPresetGlobal (id) || (chainB && isChainBForced (id)))
            continue;
        map[id] = ranged->convertFrom0to1 (ranged->getDefaultValue());
    }
    return map;
}

void applyPlainTargets (juce::AudioProcessorValueTreeState& state, const TargetMap& targets)
{
    for (const auto& [id, plain] : targets)
    {
        auto* parameter = state.getParameter (id);
        if (parameter == nullptr)
            continue;
        const float value = parameter->convertTo0to1 (plain);
        // A parameter keeps its plain value and reports it normalised again; on a skewed range
        // that round trip moves the last bits, so compare with what the parameter would report
        // after taking `value`, or every apply would set it anew.
        if (parameter->getValue() == parameter->convertTo0to1 (parameter->convertFrom0to1 (value)))
            continue;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }
}

void brightLegacyOff (TargetMap& targets)
{
    const auto amp = targets.find ("ampModel");
    const auto rizuvirur = targets.find ("anOn");
    const bool capture = amp != targets.end() && std::nearbyint (amp->second) == (float) kCaptureAmp;
    if (capture || (rizuvirur != targets.end() && rizuvirur->second > 0.5f))
        targets["ampBright"] = 0.0f;
}

TargetMap rigTargets (const juce::AudioProcessorValueTreeState& state, int n, bool chainB, RigExtras& extras)
{
    auto map = defaultTargets (state, chainB);
    const auto set = setterInto (map);
    extras.emplace_back ("rigDbOn", juce::var());

    const auto& rigs = rigPresets();
    const int row = std::clamp (n, 0, (int) rigs.size() - 1);
    const auto& rig = rigs[(size_t) row];
    if (rig.exact == nullptr)
        rigInto (state, set, extras, baseRig(), kBaseTrimDb, kBaseTightness);
    rigInto (state, set, extras, rig, rigTrimDb (row), 0.0f);

    // The reverb's reference decay and size come from the rig that owns the voicing.
    const int base = voiceBaseIndex (row);
    if (base < 0 || base == row)
    {
        const auto decay = map.find ("slDecay");
        const auto size = map.find ("slSize");
        if (decay != map.end() && size != map.end())
        {
            extras.emplace_back ("slRefDecay", juce::var ((double) decay->second));
            extras.emplace_back ("slRefSize", juce::var ((double) size->second));
        }
    }
    else
    {
        RigExtras baseExtras;
        rigTargets (state, base, chainB, baseExtras);
        for (const auto& extra : baseExtras)
            if (extra.first == juce::Identifier ("slRefDecay") || extra.first == juce::Identifier ("slRefSize"))
                extras.push_back (extra);
    }

    brightLegacyOff (map);
    return map;
}

TargetMap factoryRigTargets (const juce::AudioProcessorValueTreeState& state, int n, bool chainB)
{
    RigExtras scratch;
    return rigTargets (state, n, chainB, scratch);
}

void applyRig (juce::AudioProcessorValueTreeState& state, int n, bool chainB)
{
    RigExtras extras;
    const auto map = rigTargets (state, n, chainB, extras);
    applyPlainTargets (state, map);
    applyExtras (state, extras);

    if (chainB || ! state.state.isValid())
        return;
    auto& tree = state.state;
    tree.setProperty ("harmWarmth", true, nullptr);
    // Markers that the values written are current, so the one-time migrations of older states
    // and rigs leave them alone.
    tree.setProperty ("anTrimV", 3, nullptr);
    tree.setProperty ("cabMatchV", 2, nullptr);
    tree.setProperty ("fxV", 2, nullptr);
    tree.setProperty ("fuzzV", 2, nullptr);
    tree.setProperty ("wmV", 2, nullptr);
    tree.setProperty ("soundV", 1, nullptr);
}

void applyBaseRig (juce::AudioProcessorValueTreeState& state, bool chainB)
{
    auto map = defaultTargets (state, chainB);
    RigExtras extras { { "rigDbOn", juce::var() } };
    rigInto (state, setterInto (map), extras, baseRig(), kBaseTrimDb, kBaseTightness);
    applyPlainTargets (state, map);
    applyExtras (state, extras);
}

} // namespace vorn
