#include "FullRigChoices.h"

#include "store/RigStore.h"

namespace vorn
{

juce::String FullRigChoices::keyFor (const juce::File& file)
{
    return file.getFileName() + "|" + juce::String (file.getFullPathName().isEmpty() ? 0 : file.getSize());
}

std::optional<bool> FullRigChoices::answerFor (const juce::String&) { return std::nullopt; } // TODO(capture files)

void FullRigChoices::store (const juce::String&, bool) {}

juce::File FullRigChoices::file() { return RigStore::rootDir().getChildFile ("fullrig-choices.json"); }

} // namespace vorn
