#include "WriteFailures.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace vorn
{
namespace
{
struct Listeners
{
    // Recursive: a listener on the message thread shows the failure at once, and what it shows
    // may end in another report.
    std::recursive_mutex lock;
    std::vector<WriteFailures::Listener*> list;
};

Listeners& listeners()
{
    static Listeners l;
    return l;
}
} // namespace

juce::String WriteFailures::report (const juce::String& failure)
{
    if (failure.isEmpty())
        return failure;
    auto& l = listeners();
    const std::lock_guard<std::recursive_mutex> sl (l.lock);
    // By index: a listener added meanwhile on this thread is no reason to read past the end.
    for (size_t i = 0; i < l.list.size(); ++i)
        l.list[i]->writeRefused (failure);
    return failure;
}

void WriteFailures::addListener (Listener* listener)
{
    if (listener == nullptr)
        return;
    auto& l = listeners();
    const std::lock_guard<std::recursive_mutex> sl (l.lock);
    l.list.push_back (listener);
}

void WriteFailures::removeListener (Listener* listener)
{
    auto& l = listeners();
    const std::lock_guard<std::recursive_mutex> sl (l.lock);
    l.list.erase (std::remove (l.list.begin(), l.list.end(), listener), l.list.end());
}

} // namespace vorn
