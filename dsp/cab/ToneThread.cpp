#include "ToneThread.h"

#include "CabSim.h"

namespace vorn::dsp
{

ToneThread::ToneThread (CabSim& cab) : juce::Thread ("VORN cab tone"), owner (cab) {}

ToneThread::~ToneThread() = default;

void ToneThread::run()
{
    owner.runToneThread (*this);
}

} // namespace vorn::dsp
