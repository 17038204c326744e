#pragma once

#include "engine/factory/RigPresets.h"
#include "support/ContentDirScope.h"
#include "support/UserDirScope.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

/** Hearing factory rigs through whole processors: the rigs by name, a render of both channels,
    the distance of one render from another, and a suite on the project's factory content. */
namespace factoryrighearing
{

/** The factory rig of that name; a failure and rig 0 when there is none. */
inline int rigIndex (const char* name)
{
    const auto& rigs = vorn::rigPresets();
    for (size_t i = 0; i < rigs.size(); ++i)
        if (juce::String (rigs[i].name) == name)
            return (int) i;
    ADD_FAILURE() << name;
    return 0;
}

struct Stereo
{
    std::vector<float> l, r;
};

/** Energy of the difference between two renders over samples [from, to) against the reference's
    energy there, dB; -400 where they are identical. */
inline double differenceDb (const Stereo& a, const Stereo& reference, size_t from = 0, size_t to = SIZE_MAX)
{
    double d = 0.0, e = 0.0;
    for (size_t i = from; i < std::min (to, reference.l.size()); ++i)
    {
        const double dl = (double) a.l[i] - reference.l[i], dr = (double) a.r[i] - reference.r[i];
        d += dl * dl + dr * dr;
        e += (double) reference.l[i] * reference.l[i] + (double) reference.r[i] * reference.r[i];
    }
    return d == 0.0 ? -400.0 : 10.0 * std::log10 (d / std::max (e, 1.0e-30));
}

/** A suite in a scratch user folder with the project's factory content, from its first test to
    its last. */
struct FactoryContentSuite : ::testing::Test
{
    static inline std::unique_ptr<UserDirScope> userDir;
    static inline std::unique_ptr<ContentDirScope> content;

    static void SetUpTestSuite()
    {
        userDir = std::make_unique<UserDirScope>();
        content = std::make_unique<ContentDirScope> (juce::File (VORN_SOURCE_DIR).getChildFile ("assets/content"));
    }
    static void TearDownTestSuite()
    {
        content.reset();
        userDir.reset();
    }
};

} // namespace factoryrighearing
