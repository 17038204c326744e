#include "BuiltInCaptures.h"

#include "VornArt.h"
#include "engine/VornProcessor.h"
#include "platform/PrivateTemp.h"

#include <array>

namespace vorn
{

namespace
{
struct BuiltInCapture
{
    const char* name;
    const char* const* data;   // the embedded resource's data pointer
    int size;
    int slot;
};

/** The four built-in amp captures, in load order, with the front slot each one plays in. */
const std::array<BuiltInCapture, 4>& builtInCaptures()
{
    static const std::array<BuiltInCapture, 4> table { {
        { "vaduda", &VornArt::ampcap_vaduda_nam, VornArt::ampcap_vaduda_namSize, VornProcessor::vadudaSlot },
        { "dozo", &VornArt::ampcap_dozo_nam, VornArt::ampcap_dozo_namSize, VornProcessor::dozoSlot },
        { "rivavovora", &VornArt::ampcap_rivavovora_nam, VornArt::ampcap_rivavovora_namSize, VornProcessor::rivavovoraSlot },
        { "vodove", &VornArt::ampcap_vodove_nam, VornArt::ampcap_vodove_namSize, VornProcessor::vodoveSlot },
    } };
    return table;
}
} // namespace

void BuiltInCaptures::load (VornProcessor& p)
{
    // Written to the private per-user folder, loaded and deleted at once. A file is loaded only when
    // it holds exactly the embedded bytes: a size check alone would accept a file changed in between.
    const auto folder = platform::privateTempSubDir ("VORN-builtin");
    for (const auto& capture : builtInCaptures())
    {
        if (folder == juce::File())
            break; // no safe folder: the built-in amps play their parametric models
        const auto target = folder.getNonexistentChildFile ("vorn-" + juce::String (capture.name) + "-", ".nam");
        const auto file = platform::writePrivateCopy (folder, target.getFileName(), *capture.data, (size_t) capture.size);
        if (file != juce::File() && platform::fileHoldsBytes (file, *capture.data, (size_t) capture.size))
            p.frontSlots[(size_t) capture.slot].load (file); // a capture that fails leaves its slot empty
        target.deleteFile();
    }
}

} // namespace vorn
