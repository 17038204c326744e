#pragma once

// A gain-ladder amp whose slots hold fake captures, for the amp's tests.

#include "engine/RizuvirurAmp.h"
#include "FakeModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace vorn::test
{

/** A capture model that delays its input by a fixed number of samples and scales it. */
class DelayModel : public FakeModel
{
public:
    DelayModel (std::shared_ptr<ModelLog> l, float g, int delaySamples)
        : FakeModel (std::move (l), g), line ((size_t) delaySamples + 1, 0.0f)
    {
    }

    void process (float** input, float** output, int numFrames) override
    {
        const size_t len = line.size();
        for (int i = 0; i < numFrames; ++i)
        {
            line[pos] = input[0][i];
            output[0][i] = gain * line[(pos + 1) % len];
            pos = (pos + 1) % len;
        }
    }

    std::vector<float> line;
    size_t pos = 0;
};

struct LadderFixture
{
    static constexpr double kRate = 48000.0;

    explicit LadderFixture (int block = 96) : blockSize (block)
    {
        for (auto& bank : amp.slots)
            for (auto& slot : bank)
                slot.hissLimit = false; // the fakes have no hiss; keep the path linear
        amp.prepare (kRate, block);
    }

    /** Queues `model` in a slot and marks it loaded, as the loader does. */
    void install (int bank, int slot, std::unique_ptr<nam::DSP> model)
    {
        auto& s = amp.slots[bank][slot];
        NamSlot::Prepared p;
        p.engine = std::make_unique<NamSlot::Engine>();
        p.engine->model = std::move (model);
        p.info.path = "fake.nam";
        s.configure (*p.engine);
        p.preparedRate = s.hostRate;
        p.preparedBlock = s.hostBlock;
        ASSERT_TRUE (s.commitPrepared (std::move (p)).isEmpty());
        amp.loaded[bank][slot] = true;
    }

    /** A bank of linear fakes; `gains` by slot, slots with gain 0 left empty. */
    void installBank (int bank, const std::vector<float>& gains)
    {
        for (int s = 0; s < (int) gains.size(); ++s)
            if (gains[(size_t) s] > 0.0f)
                install (bank, s, std::make_unique<FakeModel> (log, gains[(size_t) s]));
    }

    /** Adopts everything queued and lets each new capture's muted start run out. */
    void adoptAndSettle()
    {
        amp.applyPending (true);
        std::vector<float> quiet ((size_t) blockSize, 0.0f);
        for (auto& bank : amp.slots)
            for (auto& slot : bank)
                for (int i = 0; i < 8; ++i)
                    slot.process (quiet.data(), blockSize, false);
    }

    /** One block of a 1 kHz sine (a whole number of periods for blocks of 48k/1000 multiples). */
    std::vector<float> tone (float amplitude = 0.25f)
    {
        std::vector<float> b ((size_t) blockSize);
        for (auto& x : b)
            x = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) (t++) / kRate);
        return b;
    }

    /** Plays one tone block; returns its level relative to the input, in dB. */
    double playDb (int bank, const dsp::AmpSettings& settings, bool swapAllowed = false)
    {
        auto in = tone();
        auto out = in;
        amp.process (out.data(), blockSize, settings, bank, swapAllowed);
        return 20.0 * std::log10 (rms (out) / rms (in));
    }

    static double rms (const std::vector<float>& v)
    {
        double e = 0.0;
        for (float x : v)
            e += (double) x * x;
        return std::sqrt (e / (double) std::max<size_t> (1, v.size())) + 1e-30;
    }

    static dsp::AmpSettings knob (float gain)
    {
        dsp::AmpSettings s;
        s.model = 3;
        s.gain = gain;
        return s;
    }

    RizuvirurAmp amp;
    std::shared_ptr<ModelLog> log = std::make_shared<ModelLog>();
    int blockSize;
    long t = 0;
};

} // namespace vorn::test
