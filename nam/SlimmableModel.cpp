#include "SlimmableModel.h"

#include <algorithm>

namespace nam
{

SwitchedModel::SwitchedModel (std::vector<std::unique_ptr<DSP>> m, std::vector<double> sizes, double expectedSampleRate)
    : DSP (1, 1, expectedSampleRate), models (std::move (m)), maxSizes (std::move (sizes))
{
    active = (int) models.size() - 1;
}

SwitchedModel::~SwitchedModel() = default;

void SwitchedModel::prewarm()
{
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
