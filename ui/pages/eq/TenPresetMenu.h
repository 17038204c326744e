// The TEN preset list: the factory and user groups, RENAME and DELETE.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::ui
{

class EqPage;

/** The TEN preset list (260 wide): a FACTORY and a USER group that fold, and RENAME and DELETE
    rows while a user preset is current. Rows are 22 high below a 42-unit title. Message thread
    only. */
class TenPresetMenu : public juce::Component
{
public:
    struct Row
    {
        int kind = 0;    // 0 FACTORY header, 1 factory preset, 2 USER header, 3 user preset, 4 rename, 5 delete
        int index = 0;   // the factory row or the position in userNames; -1 the placeholder
        juce::String text;
    };

    explicit TenPresetMenu (EqPage& owner);

    /** Lists the presets again, fills the rows and takes the height they need (80..560). */
    void rebuild();
    /** Row under a local y, not clamped. */
    static int rowAt (float y);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    EqPage* page;
    int hover = -1;
    bool factoryOpen = true;
    bool userOpen = true;
    juce::Array<Row> rows;
    juce::StringArray userNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TenPresetMenu)
};

} // namespace vorn::ui
