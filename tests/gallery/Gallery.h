#pragma once

#include "engine/VornProcessor.h"
#include "ui/EditorServices.h"
#include "ui/VornLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The gallery: every widget kind of the interface in its states, on pages of the 1280 x 840
    canvas, drawn with the interface's look. Screenshot tests compare its pages with committed
    references; the gallery program shows them in a window for people. Message thread only. */
namespace gallery
{

constexpr int kWidth = 1280;
constexpr int kHeight = 840;

/** What the page-framework page needs: a processor to bind to and editor services. */
struct Context
{
    vorn::VornProcessor& processor;
    vorn::ui::EditorServices& services;
};

/** The page names in order ("knobs-amp", ... "page", the practice page's states, the tuner, the
    name dialog, the share panel, the A/B mixer, the input setup states and the rig bar). */
juce::StringArray pageNames();

/** A new page by name (null for an unknown name), laid out and ready to paint. */
std::unique_ptr<juce::Component> makePage (const juce::String& name, Context& context);

/** Flips the first bat toggle of a page (the comparison test's deliberate change). */
bool flipFirstToggle (juce::Component& page);

/** The page rendered at a display scale (1 or 2), as the screen would show it. */
juce::Image snapshot (juce::Component& page, float scale);

/** Pixels differ when any channel is more than `tolerance` apart. */
struct Difference
{
    int differing = 0;
    juce::Image map;   // differing pixels red over a dimmed copy of the reference; none when nothing differs
};
Difference compare (const juce::Image& reference, const juce::Image& actual, int tolerance = 16);

/** A page fails beyond this many differing pixels. */
constexpr int kAllowedPixels = 64;

/** Every page at scale 1, captioned, on one sheet. */
juce::Image contactSheet (const std::vector<std::pair<juce::String, juce::Image>>& pages);

/** Reference file of a page at a scale: "<page>@<scale>x.png". */
juce::String referenceName (const juce::String& page, int scale);

/** What every gallery run needs: the look installed as the editor installs it (the shared
    instance as the framework's default, so every widget and popup takes it) and the interface
    clock stopped, so that levers caught mid-throw stay there. */
class Scope
{
public:
    Scope();
    ~Scope();

private:
    juce::SharedResourcePointer<vorn::ui::VornLookAndFeel> shared;
};

/** Writes every page at scales 1 and 2 and the contact sheet into `folder`; false on a write
    failure. */
bool writeReferences (const juce::File& folder, Context& context);

/** A reference picture as it is stored: each colour channel rounded to the nearest of 64 levels
    (6 bits), alpha kept. The rounding moves a channel by at most 2 of the comparison's 16 levels
    of tolerance, and the pictures pack to about half the bytes. */
juce::Image storedForm (const juce::Image& image);

/** Writes one reference picture as PNG in its stored form, unless the file already holds these pixels (no channel
    of any pixel further apart than the comparison's tolerance): a picture that did not change
    keeps its bytes, however it was compressed, and rendering noise rewrites nothing. False when
    writing failed. */
bool writeReference (const juce::File& file, const juce::Image& image);

} // namespace gallery
