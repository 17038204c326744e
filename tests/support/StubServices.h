#pragma once

#include "ui/EditorServices.h"

namespace testui
{
/** Editor services that only record the toasts: the pure operations and nothing else. */
struct StubServices : vorn::ui::EditorServices
{
    juce::StringArray toasts;
    void chooseFile (const juce::String&, const juce::String&, std::function<void (const juce::File&)>) override {}
    void toast (const juce::String& text) override { toasts.add (text); }
    void askName (const juce::String&, const juce::String&, const juce::String&, const juce::String&,
                  std::function<void (const juce::String&)>) override {}
    void confirm (const juce::String&, const juce::String&, const juce::String&, std::function<void()>) override {}
};
} // namespace testui
