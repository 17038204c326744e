/*
 * Subscribes one counter to each parameter and to the state tree, and unsubscribes it from all of
 * them before it is destroyed.
 */
#include "RigRevision.h"

namespace vorn
{

RigRevision::RigRevision (juce::AudioProcessor& processor, juce::ValueTree& state) : owner (processor), tree (state)
{
    for (auto* param : owner.getParameters())
        param->addListener (this);
    tree.addListener (this);
}

RigRevision::~RigRevision()
{
    tree.removeListener (this);
    for (auto* param : owner.getParameters())
        param->removeListener (this);
}

} // namespace vorn
