#pragma once

#include "engine/VornProcessor.h"
#include "EditorServices.h"
#include "Switches.h"
#include "ValuePopups.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorn::ui
{

/** The base of every editor page: a component of 1280 x 720 design units that creates its
    controls bound to the processor's parameters, dims knobs whose effect is switched off,
    mirrors linked edits to chain B and refreshes itself when its state stamp changes.
    Message thread only. */
class PageBase : public juce::Component
{
public:
    /** An invisible area that runs its function on a click (not after a drag). */
    class ClickArea : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        explicit ClickArea (std::function<void (juce::Component&)> onClickFn) : onClick (std::move (onClickFn)) {}
        void mouseUp (const juce::MouseEvent& e) override;

        std::function<void (juce::Component&)> onClick;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickArea)
    };

    PageBase (VornProcessor& processorToEdit, EditorServices& editorServices);
    ~PageBase() override;

    /** A digest of everything the page draws beyond its knobs; a change makes `tick` refresh. */
    virtual juce::int64 stateStamp() { return 0; }
    /** Brings the page's own components in line with the processor. */
    virtual void refresh() {}
    /** Takes a file dropped at `point` (page design units); false when the page does not. */
    virtual bool handleFileDrop (const juce::File& file, juce::Point<int> point)
    {
        juce::ignoreUnused (file, point);
        return false;
    }

    /** Dims and undims knobs, then refreshes and repaints when the state stamp changed. A page
        not on show (`shown` false) leaves its knobs as they are until it is shown again, when
        it brings them up to date before it paints; its state stamp is followed all the same. */
    void tick (bool shown = true);
    /** Brings the knobs of a page that was ticked while hidden up to date as it is shown. */
    void visibilityChanged() override;
    /** Places the value pop-up a knob or fader of the page has just shown. */
    void childrenChanged() override;

    /** The parameter's plain value; 0 when no parameter has that ID. */
    float getParam (const juce::String& id) const;
    /** The same for an ID written in the code: found by the text's address, without making a
        string of it on every call (the state stamps ask for dozens on every tick). */
    float getParam (const char* id) const;
    /** The raw values of a fixed table of `count` parameter ids (null where no parameter has the
        id), looked up the first time the table is asked for; the table is known by its address,
        so it must live as long as the page (a constant array). State stamps fold such tables. */
    const std::vector<std::atomic<float>*>& rawValuesOf (const char* const* ids, size_t count) const;
    /** Sets a parameter from code as one complete host gesture, then mirrors it to the linked
        chain; an unknown ID does nothing. */
    void setParam (const juce::String& id, float value);
    /** Mirrors drags of a linked amp knob, pedal knob or mix level to the other chain. */
    void hookLink (juce::Slider& slider, const juce::String& id);

    juce::Slider* addKnob (const juce::String& id, juce::Point<float> centre, float size, const juce::String& style,
                           juce::Colour accent, bool bipolar);
    juce::Slider* addSmallKnob (const juce::String& id, juce::Rectangle<int> bounds, bool bipolar);
    juce::Button* addToggle (const juce::String& id, juce::Button* button);
    juce::ComboBox* addCombo (const juce::String& id, juce::Rectangle<int> bounds, juce::ComboBox* box = nullptr);
    juce::TextButton* addButton (const juce::String& text, juce::Rectangle<int> bounds, std::function<void()> onClick);
    juce::Button* addInvisible (juce::Rectangle<int> bounds, std::function<void()> onClick, const juce::String& tooltip);
    BatToggle* addBatToggle (const juce::String& id, juce::Rectangle<int> bounds, juce::Point<float> lever, float size,
                             bool upValue, float spare, const juce::String& tooltip);
    /** A press pad; `pid`, when the pad sets a parameter, becomes its "pid" property. */
    PressButton* addPress (juce::Rectangle<int> bounds, std::function<void()> onPress, std::function<bool()> isLit,
                           const juce::String& tooltip, float corner, const juce::String& pid = {});
    ClickArea* addClickArea (juce::Rectangle<int> bounds, std::function<void (juce::Component&)> onClick,
                             const juce::String& tooltip);

    /** Where a mouse event happened, in the page's design units. */
    juce::Point<float> logical (const juce::MouseEvent& e) const;

    /** A page label; short labels grow to stay readable while the canvas is drawn small. */
    static void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float size,
                           juce::Colour colour, juce::Justification justification, bool bold);

    /** The switch whose off state dims a knob, and the effect switch above it; empty for none. */
    static juce::String ownSwitchFor (const juce::String& id);
    static juce::String masterSwitchFor (const juce::String& id);

    /** `VORN_LEGACY_GLOW` = "1": knobs are never dimmed. Read once per process. */
    static bool& legacyGlow();

    /** On-screen size of one design unit while a page paints (1 unless a page sets it). */
    static inline float sLabelScale = 1.0f;

    VornProcessor& processor;
    EditorServices& services;
    bool spriteKnobs = true;
    juce::OwnedArray<juce::Component> controls;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ComboBoxAttachment> comboAttachments;
    juce::int64 lastStamp = -1;
    ValuePopups valuePopups;

private:
    /** A knob that dims with a switch, and the raw values of its switches (null: no such
        parameter, which counts as on), looked up once: the tick runs 30 times a second. */
    struct DimmedKnob
    {
        juce::Slider* knob = nullptr;
        std::atomic<float>* own = nullptr;
        std::atomic<float>* master = nullptr;
        bool cabinet = false;   // the master is the cabinet's switch
    };
    std::vector<DimmedKnob> dimmedKnobs;
    /** Each parameter's raw value as getParam found it (null: no such parameter): the pages'
        state stamps read dozens of parameters on every tick. */
    mutable std::unordered_map<juce::String, std::atomic<float>*> rawValues;
    /** The same by the address of an ID's text; the text is kept to tell a reused address. */
    struct ByAddress
    {
        std::string id;
        std::atomic<float>* value = nullptr;
    };
    mutable std::unordered_map<const char*, ByAddress> rawValuesByAddress;
    std::atomic<float>* rawValueOf (const juce::String& id) const;
    mutable std::unordered_map<const char* const*, std::vector<std::atomic<float>*>> rawTables;
    int controlsScanned = 0;   // controls only grow: the ones after this are not looked at yet
    bool dimmingDue = false;   // ticked while hidden: the knobs' dimming waits for the page's showing

    /** Sets each dimmed knob's "unlit" property from its switches, repainting the knobs it changes. */
    void updateDimming();
    /** Looks up the switches of a knob's parameter `id` (a knob's parameter is given when it is
        made, before the first tick); false when no switch of its own dims it. */
    bool lookUpSwitches (DimmedKnob& entry, const juce::String& id) const;
    /** The cabinet is off in effect: the loaded amp capture already holds one. */
    bool cabinetSmartBypassed() const;
    void setUpKnob (juce::Slider& knob, const juce::String& id);
    void adopt (juce::Component* control);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageBase)
};

} // namespace vorn::ui
