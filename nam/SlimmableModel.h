#pragma once

#include "DSP.h"

#include <memory>
#include <vector>

namespace nam
{

/** A capture that can play at several sizes, from lite (0.0) to full (1.0). */
class SlimmableModel
{
public:
    virtual ~SlimmableModel() = default;

    /** Chooses the size that plays from now on; 0.0 smallest, 1.0 full. Allocates nothing,
        so the audio thread may call it between blocks. */
    virtual void SetSlimmableSize (double size) = 0;
};

/** A slimmable capture made of complete models, each valid up to its own largest size.
    Every model is sized and prewarmed together, so changing the size only moves an index.
    The last model plays until a size is set. */
class SwitchedModel : public DSP, public SlimmableModel
{
public:
    /** maxSizes[i] is the largest slimmable size at which models[i] plays. */
    SwitchedModel (std::vector<std::unique_ptr<DSP>> models, std::vector<double> maxSizes, double expectedSampleRate);
    ~SwitchedModel() override;

    void prewarm() override;
    /** Copies every model with its history and the size that plays, as a SwitchedModel (the
        kinds built on it hold nothing of their own); null when one of the models has no copy. */
    std::unique_ptr<DSP> clone() const override;
    void process (float** input, float** output, int numFrames) override;
    int GetPrewarmSamples() override;
    void SetMaxBufferSize (int maxBufferSize) override;

    /** The first model whose largest size is at least size plays; above them all, the last. */
    void SetSlimmableSize (double size) override;

    /** Which model plays, counted from 0 in the file's order. */
    int GetActiveIndex() const noexcept { return active; }

protected:
    /** A copy of other playing `copies`, the copies of its models in their order. */
    SwitchedModel (const SwitchedModel& other, std::vector<std::unique_ptr<DSP>> copies);

    /** The copy of each model in turn, or none at all when one of them has no copy. */
    std::vector<std::unique_ptr<DSP>> cloneModels() const;

private:
    std::vector<std::unique_ptr<DSP>> models;
    std::vector<double> maxSizes;
    int active = 0;
};

} // namespace nam
