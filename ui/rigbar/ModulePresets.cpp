#include "ModulePresets.h"

#include "engine/rig/VarNumber.h"
#include "store/RigStore.h"

#include <cmath>

namespace vorn::ui
{

namespace
{
const juce::String kPresetExtension (".vornpreset");

juce::StringArray prefixesOf (const juce::String& module)
{
    if (module == "TimeLab")
        return { "tl" };
    if (module == "SpaceLab")
        return { "sl" };
    if (module == "VornTen")
        return { "teq" };
    return { "vl", "v1", "v2", "v3", "v4" };
}

/** Sets one parameter as a host gesture of its own, so the undo history sees one step per value. */
void setAsGesture (juce::AudioProcessorParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}
} // namespace

bool ModulePresets::stores (const juce::String& module, const juce::String& parameterId)
{
    for (const auto& prefix : prefixesOf (module))
        if (parameterId.startsWith (prefix))
            return true;
    return false;
}

juce::StringArray ModulePresets::list (const juce::String& module)
{
    return RigStore::list (RigStore::presetsDir (module), kPresetExtension);
}

juce::String ModulePresets::save (VornProcessor& processor, const juce::String& module, const juce::String& name,
                                  bool overwrite)
{
    juce::ValueTree preset ("VORN_PRESET");
    preset.setProperty ("name", name.trim(), nullptr);
    preset.setProperty ("module", module, nullptr);
    preset.setProperty ("format", 1, nullptr);
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (stores (module, withId->paramID))
                preset.setProperty (withId->paramID, (double) withId->getValue(), nullptr);
    return RigStore::save (RigStore::presetsDir (module), name, kPresetExtension, preset, overwrite);
}

bool ModulePresets::apply (VornProcessor& processor, const juce::String& module, const juce::String& name)
{
    const auto preset = RigStore::load (RigStore::presetsDir (module), name, kPresetExtension);
    if (! preset.isValid())
        return false;

    for (auto* parameter : processor.getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        if (withId == nullptr)
            continue;
        const juce::Identifier id (withId->paramID);
        if (preset.hasProperty (id))
        {
            // A hand-edited file may hold anything: a value that is not a number is skipped, one
            // outside the normalised range is held to it.
            const auto text = preset.getProperty (id).toString().trim();
            const double stored = vorn::doubleOr (text, std::numeric_limits<double>::quiet_NaN());
            if (text.isNotEmpty() && text.containsOnly ("0123456789+-.eE") && std::isfinite (stored))
                setAsGesture (*withId, (float) juce::jlimit (0.0, 1.0, stored));
        }
        else if (module == "TimeLab" && (withId->paramID == "tlPingPong" || withId->paramID == "tlWidth"))
        {
            // A preset kept from before ping-pong and width existed gets their defaults rather than
            // whatever the previous preset left there.
            setAsGesture (*withId, withId->getDefaultValue());
        }
    }
    return true;
}

juce::String ModulePresets::remove (const juce::String& module, const juce::String& name)
{
    return RigStore::remove (RigStore::presetsDir (module), name, kPresetExtension);
}

} // namespace vorn::ui
