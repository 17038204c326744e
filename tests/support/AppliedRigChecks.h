#pragma once

// What must hold after any rig was applied, however damaged the file: the rig-apply fuzz target
// and its replay test in the ordinary build check the same things.

#include "engine/VornProcessor.h"
#include "store/SafeParse.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace vorntest
{
/** The first parameter of one chain that is not finite or outside 0..1 (normalised); empty when
    none is. */
inline juce::String parameterProblem (const vorn::VornProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        const float v = param->getValue();
        if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
            return juce::String (p.isChainB ? "chain B " : "chain A ") + "parameter " + param->getName (64) + " at "
                   + juce::String (v);
    }
    return {};
}

/** parameterProblem, then the first recorded file (amp capture, capture pedals, cab A, cab B,
    reverb IR) that is neither empty nor a regular file. Empty when nothing is wrong. */
inline juce::String appliedChainProblem (const vorn::VornProcessor& p)
{
    const juce::String chain = p.isChainB ? "chain B " : "chain A ";
    if (const auto problem = parameterProblem (p); problem.isNotEmpty())
        return problem;

    const auto badPath = [] (const juce::String& path)
    { return path.isNotEmpty() && ! vorn::SafeParse::isRegularFile (juce::File (path)); };
    const auto named = [&] (const char* what, const juce::String& path)
    { return chain + what + " names no regular file: " + path; };
    if (badPath (p.ampCapturePath))
        return named ("ampCapturePath", p.ampCapturePath);
    for (const auto& file : p.pedalCaptureFiles)
        if (badPath (file.getFullPathName()))
            return named ("pedalCaptureFiles", file.getFullPathName());
    for (const auto& path : p.irPaths)
        if (badPath (path))
            return named ("irPaths", path);
    if (badPath (p.irBPath))
        return named ("irBPath", p.irBPath);
    if (badPath (p.irB2Path))
        return named ("irB2Path", p.irB2Path);
    if (badPath (p.spaceIrPath))
        return named ("spaceIrPath", p.spaceIrPath);
    return {};
}

/** appliedChainProblem of chain A, then of chain B. */
inline juce::String appliedRigProblem (const vorn::VornProcessor& p)
{
    if (const auto problem = appliedChainProblem (p); problem.isNotEmpty() || p.chainB == nullptr)
        return problem;
    return appliedChainProblem (*p.chainB);
}

/** Fills `buffer` with a quiet 220 Hz tone on every channel, going on from `phase` (radians,
    advanced), plays it through the processor and returns the first non-finite output sample as
    text; empty when all are finite. */
inline juce::String playedBlockProblem (vorn::VornProcessor& p, juce::AudioBuffer<float>& buffer, double sampleRate,
                                        double& phase)
{
    constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto s = (float) (0.25 * std::sin (phase));
        phase = std::fmod (phase + twoPi * 220.0 / sampleRate, twoPi);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, s);
    }
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return "a non-finite output sample on channel " + juce::String (ch) + " at " + juce::String (i);
    return {};
}

/** Copies of the test-data captures and small made IRs in `folder`, under the names the random
    rigs' files carry ("capture-N.nam", "ir-N.wav"): the rig-apply seeds name them as
    "~/rig-files/...", which resolves to such a folder in a sandbox's home. */
inline void writeRigFiles (const juce::File& folder, const juce::File& testData)
{
    folder.createDirectory();
    int n = 0;
    for (const auto* name : { "wavenet.nam", "lstm.nam", "slimmable_wavenet.nam" })
        testData.getChildFile ("nam/models").getChildFile (name).copyFileTo (folder.getChildFile ("capture-" + juce::String (++n) + ".nam"));
    for (int i = 0; i < 4; ++i)
    {
        const int length = 480 + 240 * i;
        juce::AudioBuffer<float> ir (1, length);
        float lp = 0.0f;
        juce::Random random (7 + i);
        for (int k = 0; k < length; ++k)
        {
            // A decaying, band-limited burst led by its peak, like a cabinet's response.
            lp += 0.5f * (random.nextFloat() * 2.0f - 1.0f - lp);
            ir.setSample (0, k, k == 0 ? 1.0f : lp * std::exp (-(float) k / (0.08f * (float) length)));
        }
        const auto file = folder.getChildFile ("ir-" + juce::String (i + 1) + ".wav");
        file.deleteFile();
        juce::WavAudioFormat format;
        auto stream = file.createOutputStream();
        if (stream == nullptr)
            continue;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 48000.0, 1, 32, {}, 0));
        if (writer == nullptr)
            continue;
        stream.release(); // the writer owns it now
        writer->writeFromAudioSampleBuffer (ir, 0, length);
    }
}
} // namespace vorntest
