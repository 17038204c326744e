#include "StateFingerprint.h"

#include "engine/VornProcessor.h"
#include "engine/rig/RigTree.h"

#include <array>
#include <cmath>
#include <vector>

namespace vorn
{
namespace
{
// What chain B shares with chain A: chain A's fingerprint already covers them.
constexpr const char* kSharedWithChainA[] = { "gateOn", "inGain", "transpose", "eqOn", "tlOn", "slOn", "vlOn",
                                              "outGain", "stereo", "dualOn", "inCal", "oversample", "capQuality" };

bool sharedWithChainA (const juce::String& id)
{
    for (const auto* shared : kSharedWithChainA)
        if (id == shared)
            return true;
    return false;
}

/** Positions in the parameter list of the parameters a fingerprint covers, on chain A or chain B.
    Every processor has the same fixed layout, so the first one asked fixes both lists. */
const std::vector<int>& coveredParameters (const VornProcessor& p)
{
    static const auto lists = [&p]
    {
        std::array<std::vector<int>, 2> covered;
        const auto& params = p.getParameters();
        for (int i = 0; i < params.size(); ++i)
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]))
            {
                const auto& id = withId->getParameterID();
                if (RigTree::isSessionOnly (id))
                    continue;
                covered[1].push_back (i);
                if (! sharedWithChainA (id))
                    covered[0].push_back (i);
            }
        return covered;
    }();
    return lists[p.isChainB ? 0 : 1];
}

void writePath (juce::MemoryOutputStream& out, const juce::String& path)
{
    out.write (path.toRawUTF8(), path.getNumBytesAsUTF8());
    out.writeByte ('|');
}
} // namespace

juce::String StateFingerprint::hash (const juce::MemoryBlock& bytes)
{
    // JUCE's string hash (h = 31 h + c over the code points) of the bytes read as text followed by
    // their two-digit lower-case hex, folded on without building the hex text.
    const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    juce::uint32 h = 0;
    for (auto c = text.getCharPointer(); ! c.isEmpty();)
        h = 31u * h + (juce::uint32) c.getAndAdvance();
    static constexpr char kHex[] = "0123456789abcdef";
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        h = 31u * h + (juce::uint32) kHex[data[i] >> 4];
        h = 31u * h + (juce::uint32) kHex[data[i] & 15];
    }
    return juce::String::toHexString ((juce::int64) (h % 2147483647u));
}

juce::String StateFingerprint::of (const VornProcessor& p)
{
    juce::MemoryOutputStream out (4096);
    const auto& params = p.getParameters();
    for (int i : coveredParameters (p))
    {
        const float scaled = params[i]->getValue() * 100000.0f;
        out.writeInt ((int) std::nearbyint (scaled)); // little-endian, ties to even
    }

    writePath (out, p.ampCapturePath);
    for (const auto& file : p.pedalCaptureFiles)
        writePath (out, file.getFullPathName());
    for (const auto& path : p.irPaths)
        writePath (out, path);
    writePath (out, p.spaceIrPath);

    // A plug-in's tempo belongs to its host; the standalone's is part of the sound.
    if (p.wrapperType == juce::AudioProcessor::wrapperType_Standalone
        || p.wrapperType == juce::AudioProcessor::wrapperType_Undefined)
        out.writeDouble (p.tempoBpm.load());

    if (p.chainB != nullptr)
    {
        const auto inner = of (*p.chainB);
        out.write (inner.toRawUTF8(), inner.getNumBytesAsUTF8());
    }
    return hash (out.getMemoryBlock());
}

} // namespace vorn
