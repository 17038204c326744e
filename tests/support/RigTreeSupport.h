#pragma once

// Small rig trees and files for the store and share tests.

#include "store/RigStore.h"

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <utility>
#include <vector>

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

/** One entry of a rig's embedded files: the sender's path, the file name and the bytes of
    `content`. */
inline juce::ValueTree embedEntry (const juce::String& path, const juce::String& name, const juce::String& content)
{
    juce::ValueTree e ("FILE");
    e.setProperty ("path", path, nullptr);
    e.setProperty ("name", name, nullptr);
    juce::MemoryBlock m (content.toRawUTF8(), content.getNumBytesAsUTF8());
    e.setProperty ("data", m.toBase64Encoding(), nullptr);
    return e;
}

/** Calls fn (key, path) for every file reference of `rig` that differs from the one at the
    same place in `before`: the references an extraction rewrote. */
template <typename Fn>
void forEachRewrittenReference (const juce::ValueTree& before, const juce::ValueTree& rig, Fn&& fn)
{
    std::vector<juce::ValueTree> oldFiles, newFiles;
    vorn::RigStore::forEachFiles (before, [&] (juce::ValueTree files) { oldFiles.push_back (files); });
    vorn::RigStore::forEachFiles (rig, [&] (juce::ValueTree files) { newFiles.push_back (files); });
    for (size_t n = 0; n < newFiles.size() && n < oldFiles.size(); ++n)
        for (int i = 0; i < newFiles[n].getNumProperties(); ++i)
        {
            const auto key = newFiles[n].getPropertyName (i);
            if (newFiles[n][key] != oldFiles[n][key])
                fn (key, newFiles[n][key].toString());
        }
}

} // namespace vorntest
