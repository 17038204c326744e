#include "OpenExternally.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace vorn::platform
{

namespace
{
    /** An opener on its way: the process and what it was asked to open. */
    struct Opener
    {
        std::unique_ptr<juce::ChildProcess> process;
        juce::String target;
    };

    // execvp failing in the child ends it with _exit (-1).
    constexpr juce::uint32 kNotStarted = 255;

    void report (const juce::String& target, const juce::String& reason)
    {
        // A copy: the window being told may close and clear the reporter.
        if (auto reporter = openFailureReporter())
            reporter (target, reason);
    }

    /** The openers not yet ended and reaped; destroyed at exit with whatever still runs (a
        browser the player keeps open goes on by itself). */
    std::vector<Opener>& runningOpeners()
    {
        static std::vector<Opener> list;
        return list;
    }

    /** Polls the openers still running while there are any: a finished one is reaped (its exit
        status read once, which frees it) and, when it failed, reported. */
    class OpenerWatch : private juce::Timer
    {
    public:
        static OpenerWatch& instance()
        {
            // Never destroyed: a stopped timer outlives the message loop harmlessly at exit.
            static auto* watch = new OpenerWatch();
            return *watch;
        }

        void add (Opener opener)
        {
            runningOpeners().push_back (std::move (opener));
            if (! isTimerRunning())
                startTimer (100);
        }


    private:
        void timerCallback() override
        {
            auto& running = runningOpeners();
            std::vector<std::pair<juce::String, juce::uint32>> failed;
            for (auto i = running.begin(); i != running.end();)
            {
                // isRunning reaps an ended child; its status must be read right then, as a second
                // look finds no child any more.
                if (i->process->isRunning())
                {
                    ++i;
                    continue;
                }
                if (const auto code = i->process->getExitCode(); code != 0)
                    failed.emplace_back (i->target, code);
                i = running.erase (i);
            }
            if (running.empty())
                stopTimer();
            // Told after the list is settled: a reporter may open something again.
            for (const auto& [target, code] : failed)
                report (target, code == kNotStarted ? juce::String ("xdg-open is not installed")
                                                    : "xdg-open ended with error " + juce::String ((int) code));
        }
    };

    bool launch (const juce::StringArray& arguments, const juce::String& target)
    {
        if (auto& hook = externalLauncher())
            return hook (arguments);

        // The argument list goes to exec as it is: no shell ever reads the address.
        auto process = std::make_unique<juce::ChildProcess>();
        if (! process->start (arguments, 0))
        {
            report (target, "xdg-open could not be started");
            return false;
        }
        OpenerWatch::instance().add ({ std::move (process), target });
        return true;
    }

    bool isPlainAddress (const juce::String& url)
    {
        if (! url.startsWithIgnoreCase ("https://") || url.length() <= 8 || url.length() > 8192)
            return false;
        for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            if (c <= 0x20 || c == 0x7f)
                return false;
        }
        return true;
    }
} // namespace

std::function<bool (const juce::StringArray&)>& externalLauncher()
{
    static std::function<bool (const juce::StringArray&)> hook;
    return hook;
}

std::function<void (const juce::String&, const juce::String&)>& openFailureReporter()
{
    static std::function<void (const juce::String&, const juce::String&)> reporter;
    return reporter;
}

int openersRunning()
{
    return (int) runningOpeners().size();
}

bool openLink (const juce::String& url)
{
    if (! isPlainAddress (url))
    {
        report (url, "only https addresses are opened");
        return false;
    }
    return launch ({ "xdg-open", url }, url);
}

bool revealInFolder (const juce::File& item)
{
    if (item.getFullPathName().isEmpty())
        return false;
    if (! item.exists())
    {
        report (item.getFullPathName(), "it is not there");
        return false;
    }
    const auto folder = item.isDirectory() ? item : item.getParentDirectory();
    return launch ({ "xdg-open", folder.getFullPathName() }, folder.getFullPathName());
}

bool openDocument (const juce::File& document)
{
    if (document.getFullPathName().isEmpty())
        return false;
    if (! document.existsAsFile())
    {
        report (document.getFullPathName(), document.isDirectory() ? "it is a folder" : "it is not there");
        return false;
    }
    return launch ({ "xdg-open", document.getFullPathName() }, document.getFullPathName());
}

} // namespace vorn::platform
