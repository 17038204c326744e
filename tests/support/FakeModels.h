#pragma once

#include "nam/DSP.h"
#include "nam/SlimmableModel.h"

#include <atomic>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace vorn::test
{

/** What a fake capture model saw during its life; outlives the model. */
struct ModelLog
{
    std::atomic<long> frames { 0 };
    std::atomic<bool> destroyed { false };
    std::thread::id destroyedOn;
    double lastRate = 0.0;
    int lastBlock = 0;
    double slimSize = -1.0;
};

/** Counts live fake models, so tests can tell that every engine was freed. */
inline std::atomic<int>& fakeModelsAlive()
{
    static std::atomic<int> alive { 0 };
    return alive;
}

/** A capture model whose output is its input times a gain. */
class FakeModel : public nam::DSP
{
public:
    FakeModel (std::shared_ptr<ModelLog> l, float g, double rate = 48000.0)
        : nam::DSP (1, 1, rate), log (std::move (l)), gain (g)
    {
        ++fakeModelsAlive();
    }

    ~FakeModel() override
    {
        log->destroyedOn = std::this_thread::get_id();
        log->destroyed = true;
        --fakeModelsAlive();
    }

    void process (float** input, float** output, int numFrames) override
    {
        for (int i = 0; i < numFrames; ++i)
            output[0][i] = input[0][i] * gain;
        log->frames += numFrames;
    }

    void Reset (double sampleRate, int maxBufferSize) override
    {
        log->lastRate = sampleRate;
        log->lastBlock = maxBufferSize;
        nam::DSP::Reset (sampleRate, maxBufferSize);
    }

    std::shared_ptr<ModelLog> log;
    float gain;
};

/** A capture that, once poisoned, keeps putting out NaN until it is reset, as a recurrent
    model whose state overflowed would. */
class PoisonableModel : public FakeModel
{
public:
    using FakeModel::FakeModel;
    void process (float** in, float** out, int n) override
    {
        FakeModel::process (in, out, n);
        if (poisoned)
            for (int i = 0; i < n; ++i)
                out[0][i] = std::numeric_limits<float>::quiet_NaN();
    }
    void Reset (double rate, int block) override
    {
        poisoned = false;
        ++resets;
        FakeModel::Reset (rate, block);
    }
    std::atomic<bool> poisoned { false };
    std::atomic<int> resets { 0 };
};

/** Opens once; everything waiting on it proceeds. */
struct Latch
{
    void open()
    {
        {
            const std::lock_guard<std::mutex> g (m);
            isOpen = true;
        }
        cv.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> g (m);
        cv.wait (g, [this] { return isOpen; });
    }
    std::mutex m;
    std::condition_variable cv;
    bool isOpen = false;
};

/** A slimmable fake; setting its size can be made to stall, to hold the slot's lock from a test. */
class FakeSlimmableModel : public FakeModel, public nam::SlimmableModel
{
public:
    using FakeModel::FakeModel;

    void SetSlimmableSize (double size) override
    {
        log->slimSize = size;
        if (entered != nullptr)
            entered->open();
        if (release != nullptr)
            release->wait();
    }

    Latch* entered = nullptr;
    Latch* release = nullptr;
};

} // namespace vorn::test
