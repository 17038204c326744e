// The POST FX page: the photographic rack of post effects and a plain column of controls on each side.
#pragma once

#include "ui/PageBase.h"
#include "ui/pages/post/HarmonyShape.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace vorn::ui
{

/** The POST FX page: a photographic rack with the BINARY doubler, the TIME LAB delay, the
    DUZOZ UDU reverb and the ROREVIRI harmoniser, plus a plain column of controls on each side.

    Almost every control is bound to a parameter; the page keeps only the last factory presets
    and harmony shape it applied and the voice being dragged on the voice map. Settings that are
    not parameters (shimmer style, BINARY version) go into the processor's state tree and then,
    by atomic exchange, into the member the audio thread reads. Message thread only. */
class PostPage : public PageBase, public juce::SettableTooltipClient
{
public:
    PostPage (VornProcessor& processorToEdit, EditorServices& editorServices);
    ~PostPage() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    juce::int64 stateStamp() override;
    void refresh() override;

    /** Factory presets and shapes. The preset operations take any integer and wrap it onto
        their table; `applyShape` takes 0..8. */
    void applyTlPreset (int n);
    void applySlPreset (int n);
    void applyShape (int i);

    /** The shimmer style lever asks for position p: 0 AIR, 1 CLASSIC FB, 2 VIOLIN. Parks and
        restores the reverb settings each style brings, stores the style, then refreshes. */
    void chooseShimStyle (int p);

    /** The reverb IR menu under LOAD IR, and what its item r does (0: nothing). */
    juce::PopupMenu irMenu() const;
    void irMenuResult (int r);

    /** The BINARY version menu, and its result r: 1 CLASSIC, 2 the stark double, 0 nothing. */
    juce::PopupMenu binaryVersionMenu() const;
    void binaryVersionResult (int r);

    /** A module's preset menu: its user presets (1000 + i), the factory rows (1 + i, row
        `current` ticked), "Save current <title> as..." (5000) and a delete submenu (4000 + i). */
    static juce::PopupMenu presetMenu (const juce::String& title, const juce::StringArray& factoryRows, int current,
                                       const juce::StringArray& userNames);
    /** Runs item r of a preset menu built over `userNames`. */
    void presetMenuResult (int r, const juce::String& module, const juce::String& title,
                           const juce::StringArray& userNames, const std::function<void (int)>& applyFactory);
    /** Opens a module's preset menu at the anchor. */
    void showPresetMenu (juce::Component& anchor, const juce::String& module, const juce::String& title,
                         const juce::StringArray& factoryRows, int currentIndex, std::function<void (int)> applyFactory);
    /** A one-column list with item i + 1 ticked when i is `current`. */
    static juce::PopupMenu listMenu (const juce::StringArray& items, int current);

    /** The factory rows of the TIME LAB and DUZOZ UDU menus ("01  SLAPBACK") and the shapes. */
    static juce::StringArray timeLabRows();
    static juce::StringArray spaceLabRows();
    static juce::StringArray shapeRows();

    /** The delay the TIME LAB shows: the synced note's length at the shared tempo, else tlTime. */
    double delayMs() const;
    /** The LCDs' first line, "P01 SLAPBACK"; empty for -1. */
    static juce::String presetLine (int index, const char* name);
    /** The TIME LAB LCD's time text, "500 ms · 1/4" while synced. */
    juce::String timeText() const;

    /** The LCD face: DejaVu Sans Mono Bold from the system's fonts, else the default monospace. */
    static juce::Font lcdFont (float height);

    // Art placement: rack pixels to page units.
    juce::Image rackImage, binaryImage;
    float rackScale = 0.615f, rackX = 246.4f, rackY = 99.71f, binaryY = 3.0f;
    juce::Point<float> rackPoint (float x, float y) const { return { rackX + rackScale * x, rackY + rackScale * y }; }
    juce::Point<float> stripPoint (float x, float y) const { return { rackX + rackScale * x, binaryY + rackScale * y }; }
    juce::Rectangle<float> rackRect (float x, float y, float w, float h) const;
    juce::Rectangle<float> stripRect (float x, float y, float w, float h) const;
    /** The voice map box on the page. */
    juce::Rectangle<float> voiceMap() const { return rackRect (258.0f, 704.0f, 430.0f, 104.0f); }
    /** The page point of voice i's dot. */
    juce::Point<float> voiceDot (int i) const;

    // Controls that refresh changes or tests drive (owned by the page's control list).
    juce::Slider *dbAmtKnob = nullptr, *dbSpreadKnob = nullptr, *dbCenterKnob = nullptr, *dbSpr2Knob = nullptr,
                 *dbDriftKnob = nullptr;
    BatToggle* dbWideToggle = nullptr;
    juce::Button* loadIrButton = nullptr;
    juce::Slider* shimmerKnob = nullptr;
    ThreeWayChoiceToggle* styleSwitch = nullptr;
    std::array<juce::Label*, 3> styleLabels {};
    juce::Slider *timeKnob = nullptr, *noteKnob = nullptr;
    juce::Label* delayMsLabel = nullptr;
    juce::Label* tempoLabel = nullptr;
    PressButton* freezeButton = nullptr;
    PressButton *tlPrevButton = nullptr, *tlNextButton = nullptr, *slPrevButton = nullptr, *slNextButton = nullptr;
    std::array<PressButton*, 6> steppers {};   // key down, key up, scale down, scale up, shape back, shape on
    ClickArea *tlDisplay = nullptr, *slDisplay = nullptr, *harmonyArea = nullptr, *keyArea = nullptr,
              *scaleArea = nullptr;

    int shapeIndex = 1;
    int dragVoice = -1;
    int tlPresetIndex = -1;
    int slPresetIndex = -1;

private:
    /** One host gesture straight on the parameter, not mirrored to the linked chain. */
    void writeDirect (const juce::String& id, float value);
    juce::Slider* rackKnob (const juce::String& id, juce::Point<float> centre, float r, bool bipolar, float lift,
                            float ringPad, float shadow, bool glow);
    PressButton* rackPress (juce::Point<float> centre, float w, float h, std::function<void()> action,
                            const juce::String& tooltip, std::function<bool()> isLit, const juce::String& pid = {});
    void buildTimeLab();
    void buildSpaceLab();
    void buildBinary();
    void buildRorevIri();
    void buildButtons();
    void buildColumns();
    void buildClickAreas();

    void paintBinary (juce::Graphics& g);
    void paintTimeLab (juce::Graphics& g);
    void paintSpaceLab (juce::Graphics& g);
    void paintRorevIri (juce::Graphics& g);
    void paintColumns (juce::Graphics& g);
    /** Draws `image` over `area` from a render made once per physical size. */
    void drawArt (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, juce::Image& render);

    juce::Image rackRender, binaryRender;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PostPage)
};

} // namespace vorn::ui
