#pragma once

// JUCE's FFT runs on FFTW (statically linked) and asks it for in-place real transforms. FFTW
// carries out an in-place real transform through a buffer that it allocates and frees on every
// execution, and the cabinet's and the reverb's convolutions execute those transforms on the
// audio thread. JUCE's DSP unit is therefore compiled with its FFTW entry points renamed to the
// functions below (see cmake/VornCore.cmake): each real plan runs out of place between two
// aligned arrays of its own, allocated with the plan, so executing it allocates nothing, and the
// in-place contract JUCE relies on still holds (the input is copied in, the result back out).
//
// The signatures are the ones JUCE declares for FFTW (sizes and flags as int, arrays as void*).

extern "C"
{
void* vorn_fftwf_plan_dft_1d (int n, void* in, void* out, int sign, int flags);
void* vorn_fftwf_plan_dft_r2c_1d (int n, void* in, void* out, int flags);
void* vorn_fftwf_plan_dft_c2r_1d (int n, void* in, void* out, int flags);
void vorn_fftwf_destroy_plan (void* plan);
void vorn_fftwf_execute_dft (void* plan, void* in, void* out);
void vorn_fftwf_execute_dft_r2c (void* plan, void* in, void* out);
void vorn_fftwf_execute_dft_c2r (void* plan, void* in, void* out);
}
