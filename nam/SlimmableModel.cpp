/*
 * Holds several complete models and plays one of them, so a change of size costs only a change of
 * index. Sizing and prewarming go to all the models alike, while process hands its buffers to the
 * active one alone. A copy first clones each model, then takes over the size limits and the index.
 */
#include "SlimmableModel.h"

#include <algorithm>

namespace nam
{

SwitchedModel::SwitchedModel (std::vector<std::unique_ptr<DSP>> m, std::vector<double> sizes, double expectedSampleRate)
    : DSP (1, 1, expectedSampleRate), models (std::move (m)), maxSizes (std::move (sizes))
{
    active = (int) models.size() - 1;
}

SwitchedModel::SwitchedModel (const SwitchedModel& other, std::vector<std::unique_ptr<DSP>> copies)
    : DSP (other), models (std::move (copies)), maxSizes (other.maxSizes), active (other.active)
{
}

SwitchedModel::~SwitchedModel() = default;

std::vector<std::unique_ptr<DSP>> SwitchedModel::cloneModels() const
{
    std::vector<std::unique_ptr<DSP>> copies;
    copies.reserve (models.size());
    for (const auto& m : models)
    {
        auto copy = m->clone();
        // One missing copy drops them all, and clone reads the empty list as failure.
        if (copy == nullptr)
            return {};
        copies.push_back (std::move (copy));
    }
    return copies;
}

std::unique_ptr<DSP> SwitchedModel::clone() const
{
    auto copies = cloneModels();
    if (copies.empty())
        return nullptr;
    return std::unique_ptr<DSP> (new SwitchedModel (*this, std::move (copies)));
}

void SwitchedModel::prewarm()
{
    // A block size set earlier is kept; otherwise a default one reaches all the models before they
    // prewarm.
    if (mMaxBufferSize <= 0)
        SetMaxBufferSize (kDefaultPrewarmBlock);
    for (auto& m : models)
        m->prewarm();
}

void SwitchedModel::process (float** input, float** output, int numFrames)
{
    models[(size_t) active]->process (input, output, numFrames);
}

int SwitchedModel::GetPrewarmSamples()
{
    int most = 0;
    for (auto& m : models)
        most = std::max (most, m->GetPrewarmSamples());
    return most;
}

void SwitchedModel::SetMaxBufferSize (int maxBufferSize)
{
    DSP::SetMaxBufferSize (maxBufferSize);
    for (auto& m : models)
        m->SetMaxBufferSize (maxBufferSize);
}

void SwitchedModel::SetSlimmableSize (double size)
{
    // With limits 0.25, 0.5, 0.75 and 1.0, a size of 0.3 stops at index 1, while 1.2 passes them
    // all and gets the last model.
    for (size_t i = 0; i < maxSizes.size(); ++i)
    {
        if (size <= maxSizes[i])
        {
            active = (int) i;
            return;
        }
    }
    active = (int) models.size() - 1;
}

} // namespace nam
