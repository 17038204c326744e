#pragma once

#include <juce_events/juce_events.h>

/** Whether a newer version of VORN exists: a small JSON manifest fetched in the background at
    most once a day on its own, or whenever the player asks; the answer and the what's-new lines
    of the running version kept in memory and in the ui settings; interested windows told through
    one change broadcaster.

    One set of state per process, behind two locks: `lock` for the answer and the settings,
    `netLock` only for the request in flight, so a halt can cancel it from another thread. The
    two are never held together, and neither is held while waiting for the network. Functions
    may be called from any thread unless noted. */
namespace vorn::update
{

/** The answer of `current()`. */
struct State
{
    bool available = false;
    juce::String latest, url, notes;
};

/** One check's result: at most 18 what's-new lines of at most 120 characters each. */
struct Manifest
{
    bool valid = false;
    juce::String latest, url, notes, minOs;
    juce::StringArray whatsNew;
};

/** The running version without its leading "v" ("1.76.51"). */
juce::String currentVersion();
/** Dotted numbers only (one leading "v"/"V" allowed), at most 20 characters, no empty part. */
bool isValidVersion (const juce::String& version);
/** -1, 0 or +1 as a is older, equal or newer; letters inside a part are dropped, missing parts
    count as 0 (1.10 > 1.9, 1.76.51 = v1.76.51.0, 1.2b3 = 1.23). */
int compareVersions (const juce::String& a, const juce::String& b);

/** VORN_UPDATE_URL when set, else "https://" + the update host + "/version.json". */
juce::String manifestUrl();
/** The host the manifest comes from, as failures name it. */
juce::String updateHost();
/** The process is a plug-in validator or the test runner: no network, no What's new card. */
bool quietHost();
/** False in a quiet host, or with VORN_NO_UPDATE_CHECK or VORN_OFFLINE set to anything. */
bool networkAllowed();
/** The ui setting "updAuto"; true when absent. */
bool autoCheckEnabled();

/** The last answer, with the decision whether it names an update the player wants to see. */
State current();
/** The fetched what's-new lines when they were fetched for this version, else none. */
juce::StringArray whatsNewFor (const juce::String& version);
/** The one-line status of the about panel. */
juce::String statusText();
/** The player skips this version: kept in "updSkip"; listeners are told. Message thread. */
void skipVersion (const juce::String& version);

/** Starts a check on the worker thread: forced, or the daily automatic one when a day has
    passed since the last check (or the last check is stamped more than a day ahead). */
void checkInBackground (bool force);
/** The check itself, on the worker thread; hands its result to the message thread. */
void checkNowBlocking (int timeoutMs);
/** Stores a result (message thread); a failed one keeps the previous answer. */
void apply (const Manifest& manifest, bool valid);
/** Reads a manifest document (at most 65,536 characters are looked at). */
Manifest parseManifest (const juce::String& text);
/** The broadcaster that tells windows of every change. */
juce::ChangeBroadcaster& changes();

/** Stops the worker: any request in flight is cancelled and its result dropped. Waits for the
    thread to end. */
void halt();
/** What the first main processor instance does: later checks may run again. */
void rearm();
/** What the last main processor instance does: the worker halts (or the module is told to quit
    when there is none), and a new window can start checks again. */
void stopWithLastInstance();
/** Gives the processor the two functions above. */
void installProcessorHooks();

/** Test seams: the process name `quietHost` reads (empty: the real executable's), and a fresh
    module state that reads the settings anew. */
void overrideProcessName (const juce::String& name);
void forgetStateForTests();

} // namespace vorn::update
