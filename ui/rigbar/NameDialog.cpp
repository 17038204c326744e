#include "NameDialog.h"

namespace vorn::ui
{

NameDialog::NameDialog()
{
    setVisible (false);
}

NameDialog::~NameDialog() = default;

void NameDialog::open (const juce::String& titleText, const juce::String& promptText, const juce::String& initial,
                       bool showTextField, const juce::String& okText, bool destructive,
                       std::function<void (const juce::String&)> onOk)
{
    title = titleText;
    prompt = promptText;
    text = initial;
    showField = showTextField;
    okLabel = okText;
    isDestructive = destructive;
    onCommit = std::move (onOk);
}

} // namespace vorn::ui
