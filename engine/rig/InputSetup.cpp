#include "InputSetup.h"

#include "engine/VornProcessor.h"
#include "engine/rig/VarNumber.h"
#include "store/RigStore.h"

#include <cmath>

namespace vorn
{
namespace
{
// The input trim an interface setup may ask for, either way (dB).
constexpr float kMaxTrimDb = 18.0f;
// "inCal"'s default: the level of an uncalibrated input.
constexpr float kDefaultCalDbu = 12.0f;

bool isStandalone (const VornProcessor& p)
{
    return p.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}
} // namespace

void InputSetup::set (VornProcessor& p, int mode, const juce::String& name, float trimDb, bool save)
{
    const int storedMode = juce::jlimit (0, 2, mode);
    const bool active = mode > 0;
    // A non-finite trim (a failed measurement) counts as no trim rather than reaching the gain.
    const float trim = active && std::isfinite (trimDb) ? juce::jlimit (-kMaxTrimDb, kMaxTrimDb, trimDb) : 0.0f;
    const auto storedName = active ? name : juce::String();

    auto& state = p.apvts.state;
    state.setProperty ("ifMode", storedMode, nullptr);
    state.setProperty ("ifName", storedName, nullptr);
    state.setProperty ("ifTrimDb", (double) trim, nullptr);

    // A new interface setup replaces a hand calibration of the input level.
    if (p.isCalibrated())
    {
        if (auto* cal = p.apvts.getParameter ("inCal"))
        {
            cal->beginChangeGesture();
            cal->setValueNotifyingHost (cal->convertTo0to1 (kDefaultCalDbu));
            cal->endChangeGesture();
        }
        state.setProperty ("calSet", false, nullptr);
    }

    // The interface trim is the main chain's; chain B keeps the setup in its state but plays untrimmed.
    p.interfaceTrimDb.store (p.isChainB || ! active ? 0.0f : trim);

    if (save && ! p.isChainB && isStandalone (p))
    {
        auto* setup = new juce::DynamicObject();
        setup->setProperty ("mode", storedMode);
        setup->setProperty ("name", storedName);
        setup->setProperty ("trimDb", (double) trim);
        RigStore::setUiSetting ("inputSetup", juce::var (setup));
    }
}

int InputSetup::mode (const VornProcessor& p) { return (int) p.apvts.state.getProperty ("ifMode", 0); }

float InputSetup::trimDb (const VornProcessor& p) { return (float) doubleOr (p.apvts.state.getProperty ("ifTrimDb"), 0.0); }

void InputSetup::restoreAtStartup (VornProcessor& p)
{
    if (! isStandalone (p))
        return; // a plug-in host restores its own session, input setup included

    const auto saved = RigStore::uiSetting ("inputSetup");
    if (! saved.isObject() || (int) saved["mode"] == 0)
        return;
    set (p, (int) saved["mode"], saved["name"].toString(), (float) doubleOr (saved["trimDb"], 0.0), false);
}

} // namespace vorn
