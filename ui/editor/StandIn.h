#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::ui
{

/** An empty panel of a window part that has not been built yet: it keeps the part's place, size
    and visibility rules, and shows its caption so the place reads on screen. Message thread. */
class StandIn : public juce::Component
{
public:
    explicit StandIn (const juce::String& caption);
    ~StandIn() override;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandIn)
};

} // namespace vorn::ui
