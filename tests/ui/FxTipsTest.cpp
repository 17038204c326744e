// Frequencies written for people: whole hertz below 1 kHz, kilohertz with one decimal above.

#include "ui/FxTips.h"

#include <gtest/gtest.h>

namespace fx_tips_test
{
TEST (FxTips, HzLabelWritesHertzAndKilohertz)
{
    const std::pair<float, const char*> cases[] = {
        { 65.0f, "65 Hz" },     { 999.4f, "999 Hz" },   { 999.6f, "1000 Hz" },  { 1000.0f, "1 kHz" },
        { 1600.0f, "1.6 kHz" }, { 2040.0f, "2 kHz" },   { 2060.0f, "2.1 kHz" }, { 12000.0f, "12 kHz" },
    };
    for (const auto& [hz, text] : cases)
        EXPECT_EQ (vorn::ui::fxtips::hzLabel (hz), text) << hz;
}
} // namespace fx_tips_test
