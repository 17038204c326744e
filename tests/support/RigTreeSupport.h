#pragma once

// Small rig trees and files for the store and share tests.

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <utility>

namespace vorntest
{

using FileRefs = std::initializer_list<std::pair<const char*, juce::String>>;

/** Writes `content` to `f`, creating its folder; returns `f`. */
inline juce::File writeFile (const juce::File& f, const juce::String& content)
{
    f.getParentDirectory().createDirectory();
    f.replaceWithText (content);
    return f;
}

/** A rig named `name` whose chain A and chain B refer to files by the given (key, path) pairs. */
inline juce::ValueTree rigWith (const juce::String& name, FileRefs a, FileRefs b = {})
{
    juce::ValueTree rig ("VORN_RIG");
    rig.setProperty ("name", name, nullptr);
    juce::ValueTree files ("FILES");
    for (const auto& [k, v] : a)
        files.setProperty (k, v, nullptr);
    rig.appendChild (files, nullptr);
    juce::ValueTree rigB ("VORN_RIG"), filesB ("FILES");
    for (const auto& [k, v] : b)
        filesB.setProperty (k, v, nullptr);
    rigB.appendChild (filesB, nullptr);
    juce::ValueTree chainB ("CHAIN_B");
    chainB.appendChild (rigB, nullptr);
    rig.appendChild (chainB, nullptr);
    return rig;
}

} // namespace vorntest
