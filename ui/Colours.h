#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

/** The interface's one palette. Every page, panel and painter takes its colours from here;
    a colour that appears only once lives as a literal next to the code that draws it. */
namespace vorn::ui::colours
{
inline const juce::Colour bg { 0xff0e0e11 };        // window background
inline const juce::Colour panel { 0xff17171b };     // popup menu background
inline const juce::Colour panelHi { 0xff222228 };   // combo box and text button background
inline const juce::Colour line { 0xff2e2e35 };      // combo box outline, knob track
inline const juce::Colour text { 0xffe6e6ea };      // labels, menus, buttons that are off
inline const juce::Colour dim { 0xff8d8e94 };       // secondary text, combo box arrow
inline const juce::Colour topLabel { 0xffc2bdb2 };  // header strip and page captions
inline const juce::Colour amber { 0xffffae42 };     // the accent
inline const juce::Colour teal { 0xff3ee0c0 };
}
