#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace vorn
{

/** Counts the changes of one processor's parameters and of its session state tree, so that a
    poller can tell at a glance that nothing it reads from them moved since its last look, and
    skip rebuilding the rig to find that out.

    A parameter tells it on whatever thread changes it (the audio thread too, for a MIDI-learnt
    control): one relaxed atomic increment, no lock of its own, no allocation. The tree tells it
    on the message thread, also when the processor's state is replaced as a whole. Any thread
    may read the count. */
class RigRevision : private juce::AudioProcessorParameter::Listener,
                    private juce::ValueTree::Listener
{
public:
    /** Listens to every parameter of `processor` and to `state`, the tree object itself (the
        one the parameter state holds), so that a replaced state is still followed. */
    RigRevision (juce::AudioProcessor& processor, juce::ValueTree& state);
    ~RigRevision() override;

    /** The number of changes so far; it only grows. */
    std::uint64_t count() const noexcept { return changes.load (std::memory_order_acquire); }

private:
    void bump() noexcept { changes.fetch_add (1, std::memory_order_acq_rel); }

    void parameterValueChanged (int, float) override { bump(); }
    void parameterGestureChanged (int, bool) override {}

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { bump(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { bump(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { bump(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { bump(); }
    void valueTreeRedirected (juce::ValueTree&) override { bump(); }

    juce::AudioProcessor& owner;
    juce::ValueTree& tree;
    std::atomic<std::uint64_t> changes { 0 };   // written by any thread that changes a parameter, and the message thread

    JUCE_DECLARE_NON_COPYABLE (RigRevision)
};

} // namespace vorn
