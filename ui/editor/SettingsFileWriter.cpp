/*
 * Builds the settings document in memory, one VALUE element for each stored key, and replaces the
 * file with it in a single step. writeIfNeeded consults the file's own change flag, which write
 * clears.
 */
#include "SettingsFileWriter.h"

#include "store/SafeParse.h"
#include "store/SafeWrite.h"
#include "store/WriteFailures.h"

namespace vorn::ui
{

juce::String SettingsFileWriter::write (juce::PropertiesFile& file)
{
    // The tags and the value-as-element rule of JUCE's own XML form, so JUCE reads it back.
    juce::XmlElement doc ("PROPERTIES");
    const auto& values = file.getAllProperties();
    for (int i = 0; i < values.size(); ++i)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", values.getAllKeys()[i]);
        const auto& value = values.getAllValues()[i];
        // A value that starts with "<" but doesn't parse as XML is kept as plain text in the "val"
        // attribute.
        if (auto element = value.trimStart().startsWithChar ('<') ? SafeParse::parseXml (value) : nullptr)
            e->addChildElement (element.release());
        else
            e->setAttribute ("val", value);
    }

    const auto target = file.getFile();
    target.getParentDirectory().createDirectory();
    const auto failure = SafeWrite::replaceWithText (target, doc.toString(), "\r\n");
    // After a failed write, writeIfNeeded skips the file until a value changes and sets the flag
    // again.
    file.setNeedsToBeSaved (false);
    return WriteFailures::report (failure);
}

juce::String SettingsFileWriter::writeIfNeeded (juce::PropertiesFile& file)
{
    return file.needsToBeSaved() ? write (file) : juce::String();
}

} // namespace vorn::ui
