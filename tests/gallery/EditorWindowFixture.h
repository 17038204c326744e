// The editor in a real window under Xvfb, used as a player uses it: mouse events go through the
// window's peer, so JUCE's own hit testing picks the control, and the test reads the parameter or
// the view that changed. Its views are compared with the committed references
// (tests/data/gallery/editor-*.png); with VORN_EDITOR_REFERENCES_OUT set to a folder the test
// writes its images there instead (tools/regen-gallery.sh). Every window test file of the
// program shares this fixture and the one processor made in EditorWindowMain.cpp.

#pragma once

#include "GalleryHost.h"
#include "support/UserDirScope.h"
#include "ui/UndoHistory.h"
#include "ui/editor/VornEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace editor_window_test
{
using vorn::VornEditor;
using vorn::VornProcessor;

inline std::unique_ptr<UserDirScope> userDir;           // made in main, before the processor
inline std::unique_ptr<VornProcessor> sharedProcessor;

inline juce::File referenceFolder() { return juce::File (VORN_SOURCE_DIR).getChildFile ("tests/data/gallery"); }

inline void setPlain (VornProcessor& p, const char* id, float plain)
{
    auto* q = p.apvts.getParameter (id);
    q->setValueNotifyingHost (q->convertTo0to1 (plain));
}

inline float raw (VornProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

/** The start values of every parameter of both chains and the state's "matchOn", taken before
    the first test. */
struct StartValues
{
    std::vector<float> a, b;
    juce::var matchOn;
    juce::var rigName, rigKind;   // the rig bar mirrors its identity here: a test that sets it leaves it
};
inline StartValues startValues;

inline std::vector<float> valuesOf (juce::AudioProcessor& p)
{
    std::vector<float> values;
    for (auto* q : p.getParameters())
        values.push_back (q->getValue());
    return values;
}

inline void setValues (juce::AudioProcessor& p, const std::vector<float>& values)
{
    const auto& params = p.getParameters();
    for (int i = 0; i < params.size() && i < (int) values.size(); ++i)
        if (params[i]->getValue() != values[(size_t) i])
            params[i]->setValueNotifyingHost (values[(size_t) i]);
}

inline void takeStartValues (VornProcessor& p)
{
    startValues = { valuesOf (p), p.chainB != nullptr ? valuesOf (*p.chainB) : std::vector<float>(),
                    p.apvts.state.getProperty ("matchOn"), p.apvts.state.getProperty ("rigName"),
                    p.apvts.state.getProperty ("rigKind") };
}

inline void restoreStartValues (VornProcessor& p)
{
    setValues (p, startValues.a);
    if (p.chainB != nullptr)
        setValues (*p.chainB, startValues.b);
    if (startValues.matchOn.isVoid())
        p.apvts.state.removeProperty ("matchOn", nullptr);
    else
        p.apvts.state.setProperty ("matchOn", startValues.matchOn, nullptr);
    p.apvts.state.setProperty ("rigName", startValues.rigName, nullptr);
    p.apvts.state.setProperty ("rigKind", startValues.rigKind, nullptr);
    p.apvts.state.setProperty ("rigEdited", false, nullptr);
    p.syncNonRealtimeState();
}

inline void pump (int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** An image of the window against its reference (tests/data/gallery/<name>.png); writes the image
    instead when asked to (VORN_EDITOR_REFERENCES_OUT), and keeps a failing one with its
    difference map in the failures folder. */
inline void expectImageLooksLike (const juce::Image& image, const juce::String& name)
{
    const juce::String fileName = name + ".png";
    if (const char* out = std::getenv ("VORN_EDITOR_REFERENCES_OUT"))
    {
        const auto file = juce::File (out).getChildFile (fileName);
        ASSERT_TRUE (gallery::writeReference (file, image)) << file.getFullPathName();
        return;
    }
    const auto reference = juce::ImageFileFormat::loadFrom (referenceFolder().getChildFile (fileName));
    ASSERT_FALSE (reference.isNull()) << "no reference " << fileName << " (run tools/regen-gallery.sh)";
    const auto difference = gallery::compare (reference.convertedToFormat (juce::Image::ARGB), image);
    if (difference.differing > gallery::kAllowedPixels)
    {
        const juce::File failures (VORN_GALLERY_OUT);
        failures.createDirectory();
        juce::FileOutputStream a (failures.getChildFile (name + "-actual.png"));
        juce::PNGImageFormat().writeImageToStream (image, a);
        juce::FileOutputStream d (failures.getChildFile (name + "-difference.png"));
        juce::PNGImageFormat().writeImageToStream (difference.map, d);
    }
    EXPECT_LE (difference.differing, gallery::kAllowedPixels) << name;
}

/** The editor on the desktop at design size, its timer and the undo history's stopped so that
    only the test moves them, over a processor put back to the start rig's values and an empty
    undo history. */
struct EditorWindow : ::testing::Test
{
    gallery::Scope scope;
    VornProcessor& processor = *sharedProcessor;
    std::unique_ptr<VornEditor> editor;

    void SetUp() override
    {
        // Whatever an earlier test turned, pressed or compared, each starts from the same window.
        restoreStartValues (processor);
        processor.compareSlot = 0;
        processor.compareRigs = {};
        processor.compareIdentities = {};
        processor.inputPeak = 0.0f;
        processor.outputPeak = 0.0f;
        processor.cpuLoad = 0.0f;
        processor.gateLevel = 1.0f;
        editor = std::make_unique<VornEditor> (processor);
        editor->stopTimer();
        // The rig bar's own edited check runs on its timer too: a picture must not depend on
        // whether a tick came before it.
        editor->rigBar->stopTimer();
        auto& history = *processor.undoHistory;
        history.stopTimer();
        history.manager.clearUndoHistory();
        history.onChange();
        editor->setSize (1280, 840);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->toFront (true);   // the keys go to this window, whatever dialog an earlier test opened
        // The pointer starts on a bare spot of the page, not where an earlier test left it: a knob
        // under it would show its value popup or tooltip in a picture once the hover delay passes.
        // The display's own pointer goes there too: JUCE reads it when a window or popup opens.
        juce::Desktop::setMousePosition (editor->localPointToGlobal (juce::Point<int> (1276, 700)));
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 1276.0f, 700.0f }, {}, 0.0f, 0.0f,
                                 juce::Time::currentTimeMillis());
        pump (100);
    }
    void TearDown() override { editor.reset(); }

    juce::ComponentPeer& peer() { return *editor->getPeer(); }

    /** A press and release at a canvas point (the window is at design size: window = canvas). */
    void click (juce::Point<float> at)
    {
        const auto t = juce::Time::currentTimeMillis();
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, t);
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, t + 1);
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, t + 60);
        pump();
    }

    /** A press at `from`, moves to `to` in small steps, and the release there. */
    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        auto t = juce::Time::currentTimeMillis();
        const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, from, {}, 0.0f, 0.0f, t);
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, from, down, 0.0f, 0.0f, t += 1);
        for (int i = 1; i <= 8; ++i)
            peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, from + (to - from) * (float) i / 8.0f,
                                     down, 0.0f, 0.0f, t += 20);
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, to, {}, 0.0f, 0.0f, t += 20);
        pump();
    }

    /** The editor's image at a display scale against its reference; writes the image instead
        when asked to. */
    void expectLooksLike (const juce::String& name, float scale = 1.0f)
    {
        editor->root->repaint();
        expectImageLooksLike (gallery::snapshot (*editor, scale), name);
    }
};
} // namespace editor_window_test
