// The gallery program: with no argument a window that shows every page (for people checking
// the look by eye); with "--write <folder>" it writes the reference images and the contact
// sheet there (tools/regen-gallery.sh runs it so).

#include "GalleryHost.h"

#include <iostream>

namespace
{
class GalleryWindow : public juce::DocumentWindow
{
public:
    explicit GalleryWindow (gallery::Context& context)
        : juce::DocumentWindow ("VORN gallery", vorn::ui::colours::bg, juce::DocumentWindow::allButtons)
    {
        for (const auto& name : gallery::pageNames())
            tabs.addTab (name, vorn::ui::colours::panel, gallery::makePage (name, context).release(), true);
        tabs.setSize (gallery::kWidth, gallery::kHeight + tabs.getTabBarDepth());
        setUsingNativeTitleBar (true);
        setContentNonOwned (&tabs, true);
        setResizable (true, false);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
    }
    void closeButtonPressed() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }

private:
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    gallery::Host host;
    gallery::Scope scope;

    if (argc == 3 && juce::String (argv[1]) == "--write")
    {
        const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
        if (! gallery::writeReferences (folder, host.context))
        {
            std::cerr << "could not write the gallery into " << folder.getFullPathName() << "\n";
            return 1;
        }
        std::cout << "gallery references and contact sheet written to " << folder.getFullPathName() << "\n";
        return 0;
    }
    if (argc != 1)
    {
        std::cerr << "usage: vorn_gallery [--write <folder>]\n";
        return 2;
    }

    GalleryWindow window (host.context);
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
