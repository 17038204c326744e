#pragma once

#include "ui/PageBase.h"

namespace vorn::ui
{

/** A page that has not been built yet: it holds the page's place in the window (tabs, the dual
    view, file drops, ticks) and shows the tab's name. The A/B mixer's stand-in also shows the two
    amp names the window gives it. Message thread. */
class StandInPage : public PageBase
{
public:
    StandInPage (VornProcessor& processorToEdit, EditorServices& editorServices, const juce::String& caption);
    ~StandInPage() override;

    void paint (juce::Graphics& g) override;

    juce::String ampNameA, ampNameB;   // the mixer's captions

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandInPage)
};

} // namespace vorn::ui
