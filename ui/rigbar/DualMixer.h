#pragma once

#include "ui/PageBase.h"

namespace vorn::ui
{

/** The strip under the two chains of a dual rig that mixes them: level and pan of A and B, a
    delay and a polarity flip for B, and the LINK lever that makes edits of A and B move
    together. Every control is bound to a parameter of the main processor; the mixer owns no
    audio. The window shows it only in the view with both chains and writes the two amp names
    it shows. Message thread only. */
class DualMixer : public PageBase
{
public:
    /** The PHASE B push button: a raised key whose face lights amber while chain B is inverted
        and drops a pixel while held. */
    class PhaseButton : public juce::Button
    {
    public:
        PhaseButton();
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhaseButton)
    };

    DualMixer (VornProcessor& processorToEdit, EditorServices& editorServices);
    ~DualMixer() override;

    void paint (juce::Graphics& g) override;
    /** Follows `dualLink`, so the LINKED / INDEPENDENT line changes within one tick. */
    juce::int64 stateStamp() override;

    juce::String nameA, nameB;   // the amp of each chain, written by the window

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DualMixer)
};

} // namespace vorn::ui
