#pragma once

#include "Gallery.h"
#include "support/StubServices.h"

#include <cstdlib>

namespace gallery
{
/** A processor and editor services for the page-framework page, with the processor's private
    folder and logs in a scratch folder that goes with the host. */
struct Host
{
    Host() = default;
    ~Host()
    {
        processor.reset();
        scratch.deleteRecursively();
    }

    /** A fresh scratch folder, with the environment pointed into it before the processor exists. */
    static juce::File makeScratch()
    {
        auto folder = juce::File::createTempFile ("vorn-gallery");
        folder.getChildFile ("run").createDirectory();
        ::setenv ("XDG_RUNTIME_DIR", folder.getChildFile ("run").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_STATE_HOME", folder.getChildFile ("state").getFullPathName().toRawUTF8(), 1);
        ::setenv ("VORN_NO_CABLOG", "1", 1);
        // Settings the pages read (the capture browser's folder) come from the scratch folder.
        ::setenv ("VORN_USER_DIR", folder.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
        return folder;
    }

    juce::File scratch = makeScratch();
    std::unique_ptr<vorn::VornProcessor> processor = std::make_unique<vorn::VornProcessor> (false);
    testui::StubServices services;
    Context context { *processor, services };

    JUCE_DECLARE_NON_COPYABLE (Host)
};
} // namespace gallery
