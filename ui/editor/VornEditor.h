#pragma once

#include "engine/VornProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vorn
{

/** The application's editor window: a 1280 x 840 design canvas scaled into the window. */
class VornEditor : public juce::AudioProcessorEditor
{
public:
    explicit VornEditor (VornProcessor& processorToEdit);
    ~VornEditor() override;

    void paint (juce::Graphics& g) override;

private:
    VornProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornEditor)
};

} // namespace vorn
