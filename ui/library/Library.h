#pragma once

#include <juce_core/juce_core.h>

namespace vorn::ui
{

/** The content library: where the factory captures and IRs lie. The folder lookups are used by
    the engine as well, so they are built into the core library. */
class Library
{
public:
    Library() = delete;

    enum Kind : int
    {
        captures = 0,
        irs = 1
    };

    /** The factory folder of a kind (the content root's "Captures" or "IRs"); an invalid File when
        there is none. */
    static juce::File factoryDir (Kind kind);
    /** factoryDir(kind)'s entry `name`; when that file is missing and fallbackForTests is a folder,
        fallbackForTests/"captures" or "irs"/name. */
    static juce::File factoryFile (Kind kind, const char* name);
    /** The factory content root: VORN_CONTENT_DIR when set, else /usr/local/share/VORN. */
    static juce::File contentRoot();

    /** Where the library looks when a test points it somewhere; invalid in the program. */
    static inline juce::File fallbackForTests;
};

} // namespace vorn::ui
