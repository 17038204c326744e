#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vorn
{

/** The engine object. For now a pass-through shell: stereo buses, the parameter state,
    audio handed from input to output unchanged. */
class VornProcessor : public juce::AudioProcessor
{
public:
    explicit VornProcessor (bool isChainB = false);
    ~VornProcessor() override = default;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    const juce::String getName() const override { return "VORN"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isChainB() const noexcept { return chainB; }

    /** The gain taper of the built-in amp captures: dB taken off below each model's gain knee. */
    static float builtinGainCutDb (int model, float gain) noexcept;

    juce::AudioProcessorValueTreeState apvts;

private:
    const bool chainB;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornProcessor)
};

} // namespace vorn
