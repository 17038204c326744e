#include "FftwPlans.h"

#include <fftw3.h>

#include <cstring>
#include <new>

namespace
{
/** One of JUCE's plans: FFTW's own plan and, for the real transforms, the two aligned arrays it
    runs between. The caller's arrays are copied in and out, which also lets FFTW use its aligned
    vector kernels whatever the caller's alignment: copies and all, this runs faster than FFTW's
    own in-place route at every size the convolutions use. */
struct Plan
{
    fftwf_plan plan = nullptr;
    float* in = nullptr;  // n + 2 floats: a real signal or n / 2 + 1 complex bins
    float* out = nullptr; // the same
    int n = 0;
};

void release (Plan* p)
{
    if (p->plan != nullptr)
        fftwf_destroy_plan (p->plan);
    fftwf_free (p->in);
    fftwf_free (p->out);
    delete p;
}

/** A plan with its two arrays, or null when they cannot be had. */
Plan* makeRealPlan (int n)
{
    auto* p = new (std::nothrow) Plan;
    if (p == nullptr)
        return nullptr;
    p->n = n;
    p->in = fftwf_alloc_real ((size_t) n + 2);
    p->out = fftwf_alloc_real ((size_t) n + 2);
    if (p->in == nullptr || p->out == nullptr)
    {
        release (p);
        return nullptr;
    }
    return p;
}

void* finish (Plan* p, fftwf_plan plan)
{
    p->plan = plan;
    if (plan == nullptr)
    {
        release (p);
        return nullptr;
    }
    return p;
}

// The plans run on our own aligned arrays only, so they need not allow for unaligned ones.
unsigned alignedFlags (int flags) { return (unsigned) flags & ~(unsigned) FFTW_UNALIGNED; }
} // namespace

extern "C"
{
void* vorn_fftwf_plan_dft_1d (int n, void* in, void* out, int sign, int flags)
{
    // Complex transforms run out of place on the caller's arrays, as JUCE plans them.
    auto* p = new (std::nothrow) Plan;
    if (p == nullptr)
        return nullptr;
    p->n = n;
    return finish (p, fftwf_plan_dft_1d (n, (fftwf_complex*) in, (fftwf_complex*) out, sign, (unsigned) flags));
}

void* vorn_fftwf_plan_dft_r2c_1d (int n, void*, void*, int flags)
{
    auto* p = makeRealPlan (n);
    if (p == nullptr)
        return nullptr;
    return finish (p, fftwf_plan_dft_r2c_1d (n, p->in, (fftwf_complex*) p->out, alignedFlags (flags)));
}

void* vorn_fftwf_plan_dft_c2r_1d (int n, void*, void*, int flags)
{
    auto* p = makeRealPlan (n);
    if (p == nullptr)
        return nullptr;
    return finish (p, fftwf_plan_dft_c2r_1d (n, (fftwf_complex*) p->in, p->out, alignedFlags (flags)));
}

void vorn_fftwf_destroy_plan (void* plan)
{
    if (plan != nullptr)
        release (static_cast<Plan*> (plan));
}

void vorn_fftwf_execute_dft (void* plan, void* in, void* out)
{
    fftwf_execute_dft (static_cast<Plan*> (plan)->plan, (fftwf_complex*) in, (fftwf_complex*) out);
}

void vorn_fftwf_execute_dft_r2c (void* plan, void* in, void* out)
{
    // n real samples in, n / 2 + 1 bins out; the output may be the input.
    auto* p = static_cast<Plan*> (plan);
    std::memcpy (p->in, in, sizeof (float) * (size_t) p->n);
    fftwf_execute (p->plan);
    std::memcpy (out, p->out, sizeof (float) * ((size_t) p->n + 2));
}

void vorn_fftwf_execute_dft_c2r (void* plan, void* in, void* out)
{
    // n / 2 + 1 bins in, n real samples out; the output may be the input.
    auto* p = static_cast<Plan*> (plan);
    std::memcpy (p->in, in, sizeof (float) * ((size_t) p->n + 2));
    fftwf_execute (p->plan);
    std::memcpy (out, p->out, sizeof (float) * (size_t) p->n);
}
}
