#pragma once

#include "ui/PageBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorn::ui
{

/** Routes files dragged onto the editor window, and files opened with the application: rig
    files and shared rigs are imported by the window, module presets are turned away with a
    message, and every other dropped file goes to the page under the drop point, or, when that
    page refuses it, to the page its kind belongs on (audio to the cabinet, folders and amp
    captures to the amp, pedal captures to the pre-effects board). An opened file has no drop
    point and goes straight to the page of its kind. A file no page takes is answered with a
    message. Message thread only. */
class FileDropRouter
{
public:
    /** What the router needs of the window. Page indices are tab indices (0 AMP, 1 PRE FX, 2 CAB, ...). */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** The processor runs two chains and the window has chain B's pages. */
        virtual bool dualActive() const = 0;
        /** 0 chain A full size, 1 both chains side by side, 2 chain B full size. */
        virtual int viewMode() const = 0;
        /** Index of the page on show. */
        virtual int currentPage() const = 0;
        /** Number of chain A pages. */
        virtual int pageCount() const = 0;
        /** A page of chain A or chain B; null when that chain has no page at the index. */
        virtual PageBase* page (bool chainB, int index) = 0;
        /** A canvas point in the page's own 1280 x 720 units, through the page's place and scale
            (the half-size pages of the side-by-side view). */
        virtual juce::Point<int> toPagePoint (bool chainB, int index, juce::Point<int> canvasPoint) = 0;
        /** Selects a page as a tab click does. */
        virtual void showPage (int index) = 0;
        /** Imports a ".vornrig" file as the rig bar's import does. */
        virtual void importRigFile (const juce::File& file) = 0;
        /** Imports a shared rig saved as ".vornpreset". */
        virtual void importShareFile (const juce::File& file) = 0;
        /** Shows a one-line message over the canvas. */
        virtual void toast (const juce::String& text) = 0;
    };

    explicit FileDropRouter (Host& windowHost) : host (windowHost) {}

    /** True as soon as one path has a kind the window takes or names an existing folder; false
        for an empty list. */
    static bool isInterestedInFileDrag (const juce::StringArray& paths);

    /** A window position in canvas units: the canvas is scaled uniformly by
        s = min(width / 1280, height / 840), and the point is (trunc(x / s), trunc(y / s)).
        A window without area gives (0, 0). */
    static juce::Point<int> canvasPoint (int x, int y, int windowWidth, int windowHeight);

    /** Routes each path on its own, in list order; `point` is the drop point in canvas units. */
    void filesDropped (const juce::StringArray& paths, juce::Point<int> point);

    /** Routes files opened with the application, each on its own in list order, as a drop that
        lands on no page: rig files and shared rigs as a drop does, every other file to the page
        of its kind (an impulse response to the cabinet, a capture to the amp or, a pedal capture,
        to the pre-effects board). A path that names nothing gets missingMessage: the launch that
        named it has ended and has no window of its own to say it in. */
    void filesOpened (const juce::StringArray& paths);

    /** The toast for a file that no page takes (an mp3, say, or a kind nothing here opens). */
    static juce::String notTakenMessage (const juce::File& file);
    /** The toast for a file opened with the application that is not there: "Couldn't find " and
        its full path. */
    static juce::String missingMessage (const juce::File& file);

    /** A capture's metadata "gear_type", trimmed and lower-cased; empty when the file is missing,
        a folder, larger than the capture loader reads, not a JSON object, or has no such string
        in a "metadata" object that ends within its first megabyte (where trainers write it). */
    static juce::String gearTypeOf (const juce::File& file);

    /** The kinds of file a drag is taken for, and a launch opens, as juce::File::hasFileExtension
        takes them (any letter case). */
    static constexpr const char* kDropKinds = "nam;wav;aif;aiff;flac;mp3;ogg;vornrig;vornpreset";

    /** The toast for a ".vornpreset" that holds a module preset (or cannot be read). */
    static constexpr const char* kModulePresetMessage = "That .vornpreset is a module preset, not a shared rig";

private:
    // The canvas the window scales, the header band above the page area, and the split between
    // the two half-size chains of the side-by-side view (canvas units).
    static constexpr double kCanvasWidth = 1280.0;
    static constexpr double kCanvasHeight = 840.0;
    static constexpr int kPageTop = 104;
    static constexpr int kHalfSplit = 640;
    // Tab indices of the pages a fallback selects; the first three have a chain B twin.
    static constexpr int kAmpPage = 0;
    static constexpr int kPreFxPage = 1;
    static constexpr int kCabPage = 2;
    static constexpr int kDualPages = 3;
    // Impulse responses, as juce::File::hasFileExtension takes them.
    static constexpr const char* kAudioKinds = "wav;aif;aiff;flac";

    void route (const juce::File& file, juce::Point<int> point);
    /** Imports a rig or shared rig, or answers a module preset; false for every other kind. */
    bool takeRigFile (const juce::File& file);
    bool offerToPageUnderPoint (const juce::File& file, juce::Point<int> point);
    /** Selects the page of the file's kind and offers the file to it; false when no page did. */
    bool fallBackByKind (const juce::File& file);
    bool offer (bool chainB, int index, const juce::File& file, juce::Point<int> point);

    Host& host;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileDropRouter)
};

} // namespace vorn::ui
