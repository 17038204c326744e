#pragma once

#include "RizuvirurAmp.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <thread>

namespace vorn
{

/** Where one load of the RIZUVIRUR captures reads and writes. */
struct RizuvirurLoadPlaces
{
    juce::File copies;      // the embedded captures are written here and loaded from here
    juce::File extraModels; // a folder whose captures fill slots the embedded set left empty; none when invalid
};

/** What one load did. */
struct RizuvirurLoadResult
{
    juce::String message; // the status text: "RIZUVIRUR: 25 models (CLEAN 1, ...) loaded"
    int loadedNow = 0;    // captures this run loaded
    bool stopped = false; // the run was asked to stop and ended between two captures
};

/** Loads the RIZUVIRUR captures into the amp's slots: the level tables and the embedded captures
    (written as byte-checked copies into `places.copies`), then the extra folder's captures for slots
    still empty. Holds the amp's loadMutex throughout; checks `stop` before each capture. Loader
    thread (it reads and writes files and builds models). */
RizuvirurLoadResult loadRizuvirurModels (RizuvirurAmp& amp, const RizuvirurLoadPlaces& places,
                                         const std::atomic<bool>& stop);

/** Owns the thread that loads the RIZUVIRUR captures once in a processor's life.

    The state runs 0 (never asked) -> 1 (loading) -> 2 (done). A request that finds a state other
    than 0 does nothing; a thread that cannot be started puts the state back to 0 so a later request
    tries again. The status text is published before the state turns 2 and is read only then.
    Destruction asks a running load to stop after the capture it is loading and waits for it. */
class RizuvirurLoader
{
public:
    /** Receives the event-log lines (the processor's event log). Called on the message thread and
        on the loader thread. */
    using EventLog = std::function<void (const juce::String&)>;

    RizuvirurLoader (RizuvirurAmp& amp, EventLog eventLog);
    ~RizuvirurLoader();

    /** Starts the load unless it was started before. Message thread. */
    void request();

    /** 0 idle, 1 loading, 2 done. Any thread. */
    int state() const noexcept { return loadState.load(); }

    /** The status text once the load is done; empty before. Any thread. */
    juce::String statusText() const;

    /** True once destruction asked the load to stop. Any thread. */
    bool stopping() const noexcept { return stopRequested.load(); }

    /** The thread name the loader gives itself. Linux keeps 15 characters of a thread's name, so the
        name is the first 15 of "VORN RIZUVIRUR loader" without the trailing space. */
    static constexpr const char* kThreadName = "VORN RIZUVIRUR";

    /** The private copy folder ("VORN-builtin/rizuvirur" in the per-user temp folder) and the folder
        that VORN_RIZUVIRUR_MODELS names when it is an absolute path to an existing folder. Creates the
        copy folder. Loader thread. */
    static RizuvirurLoadPlaces defaultPlaces();

    /** Where the load reads and writes; called on the loader thread. Set before the first request. */
    std::function<RizuvirurLoadPlaces()> findPlaces = defaultPlaces;

    /** Starts a thread running the given body. Set before the first request. */
    std::function<std::thread (std::function<void()>)> startThread = [] (std::function<void()> body)
    {
        return std::thread (std::move (body));
    };

private:
    void run();

    RizuvirurAmp& amp;
    EventLog log;
    std::atomic<int> loadState { 0 };
    std::atomic<bool> stopRequested { false };
    juce::String status;   // written by the loader thread before loadState turns 2
    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE (RizuvirurLoader)
};

} // namespace vorn
