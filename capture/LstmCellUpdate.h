#pragma once

#include "LstmTanh.h"

#include <immintrin.h>

namespace nam::lstm::lstm_tanh
{

// The cell update takes the five activations as fractions p / q and brings their five divisions
// down to two: with i = (qi + pi) / 2qi, f = (qf + pf) / 2qf, c = pc / qc (the logistic gates as
// 0.5 + 0.5 tanh) the new cell f cell + i c is
//     ((qf + pf) cell qi qc + (qi + pi) pc qf) / (2 qf qi qc),
// and the hidden value o tanh (cell) is (qo + po) p / (2 qo q), p / q the cell's tanh. A divider
// takes a new vector only every few cycles, so the four gate divisions of every cell vector had
// queued up behind each other on the chain each sample waits on. The values differ from five
// divisions by rounding only. Lane by lane the 4-, 8- and 16-lane forms do the same, so the
// 256-bit and 512-bit kernels give the same samples to the bit.

/** One vector of cells from its four gates' sums (the logistic gates' sums halved): the cell
    state and the hidden value, in place, in two divisions (see above), in two halves as the
    side-by-side form below: the cell state with its tanh as p / q, then the hidden values. */
__attribute__ ((target ("avx2,fma"), always_inline)) inline void next_cells (__m256 gi, __m256 gf, __m256 gc, float* cell, __m256& p,
                                                                            __m256& q) noexcept
{
    __m256 pi, qi, pf, qf, pc, qc;
    tanh8_fraction (gi, pi, qi);
    tanh8_fraction (gf, pf, qf);
    tanh8_fraction (gc, pc, qc);
    const __m256 qiqc = _mm256_mul_ps (qi, qc);
    const __m256 kept = _mm256_mul_ps (_mm256_add_ps (qf, pf), _mm256_load_ps (cell));
    const __m256 added = _mm256_mul_ps (_mm256_mul_ps (_mm256_add_ps (qi, pi), pc), qf);
    const __m256 next = _mm256_div_ps (_mm256_fmadd_ps (kept, qiqc, added), _mm256_mul_ps (_mm256_add_ps (qf, qf), qiqc));
    _mm256_store_ps (cell, next);
    tanh8_fraction (next, p, q);
}

__attribute__ ((target ("avx2,fma"), always_inline)) inline void hidden_of_cells (__m256 go, __m256 p, __m256 q, float* hidden) noexcept
{
    __m256 po, qo;
    tanh8_fraction (go, po, qo);
    _mm256_store_ps (hidden, _mm256_div_ps (_mm256_mul_ps (_mm256_add_ps (qo, po), p), _mm256_mul_ps (_mm256_add_ps (qo, qo), q)));
}

/** One vector of cells as next_cells and hidden_of_cells give them, for kernels that update
    several cell vectors side by side, where the units rather than the chain each sample waits
    on are what is short:
    the gates' tanh in Horner's order, and three divisions (the forget gate, the input gate times
    the candidate, the output gate times the cell's tanh) where the shared denominators take two
    but more multiplies. The values differ from those by rounding only.

    In two halves: the new cell state, and its tanh as a fraction p / q, from the input, forget
    and cell gates' sums; then the hidden values from the output gate's sum. A kernel that updates
    several vectors runs the first half of all of them before the second, so the cell states,
    which the next sample waits on, go first. */
/** The gates' fractions: the logistic function of 2z as n / d, tanh z as p / q, of the sums as
    stored (divided by 32 for the scaled rational). */
template <bool Short, bool Scaled>
__attribute__ ((target ("avx2,fma"), always_inline)) inline void logistic8_gate (__m256 z, __m256& n, __m256& d) noexcept
{
    if constexpr (Scaled)
    {
        __m256 v, a, q;
        tanh8_scaled_parts (z, v, a, q);
        n = _mm256_fmadd_ps (v, a, q);
        d = _mm256_add_ps (q, q);
    }
    else
        logistic8_fraction_horner<Short> (z, n, d);
}

template <bool Short, bool Scaled>
__attribute__ ((target ("avx2,fma"), always_inline)) inline void tanh8_gate (__m256 z, __m256& p, __m256& q) noexcept
{
    if constexpr (Scaled)
    {
        __m256 v, a;
        tanh8_scaled_parts (z, v, a, q);
        p = _mm256_mul_ps (v, a);
    }
    else
        tanh8_fraction_horner<Short> (z, p, q);
}

template <bool Short = false, bool Scaled = false>
__attribute__ ((target ("avx2,fma"), always_inline)) inline void next_cells_side_by_side (__m256 gi, __m256 gf, __m256 gc, float* cell, __m256& p,
                                                                                         __m256& q) noexcept
{
    __m256 ni, di, nf, df, pc, qc;
    logistic8_gate<Short, Scaled> (gi, ni, di);
    logistic8_gate<Short, Scaled> (gf, nf, df);
    tanh8_gate<Short, Scaled> (gc, pc, qc);
    const __m256 f = _mm256_div_ps (nf, df);
    const __m256 added = _mm256_div_ps (_mm256_mul_ps (ni, pc), _mm256_mul_ps (di, qc));
    const __m256 next = _mm256_fmadd_ps (f, _mm256_load_ps (cell), added);
    _mm256_store_ps (cell, next);
    tanh8_fraction_of<Short> (next, p, q);  // the cell's tanh is on the chain: the shorter order
}

template <bool Short = false, bool Scaled = false>
__attribute__ ((target ("avx2,fma"), always_inline)) inline void hidden_side_by_side (__m256 go, __m256 p, __m256 q, float* hidden) noexcept
{
    __m256 no, dout;
    logistic8_gate<Short, Scaled> (go, no, dout);
    _mm256_store_ps (hidden, _mm256_div_ps (_mm256_mul_ps (no, p), _mm256_mul_ps (dout, q)));
}

/** Four cells: lane by lane the same operations as the 8-lane form. */
__attribute__ ((target ("avx2,fma"), always_inline)) inline void update_cells (__m128 gi, __m128 gf, __m128 gc, __m128 go, float* cell,
                                                                              float* hidden) noexcept
{
    __m128 pi, qi, pf, qf, pc, qc, po, qo;
    tanh4_fraction (gi, pi, qi);
    tanh4_fraction (gf, pf, qf);
    tanh4_fraction (gc, pc, qc);
    tanh4_fraction (go, po, qo);
    const __m128 qiqc = _mm_mul_ps (qi, qc);
    const __m128 kept = _mm_mul_ps (_mm_add_ps (qf, pf), _mm_load_ps (cell));
    const __m128 added = _mm_mul_ps (_mm_mul_ps (_mm_add_ps (qi, pi), pc), qf);
    const __m128 next = _mm_div_ps (_mm_fmadd_ps (kept, qiqc, added), _mm_mul_ps (_mm_add_ps (qf, qf), qiqc));
    _mm_store_ps (cell, next);
    __m128 p, q;
    tanh4_fraction (next, p, q);
    _mm_store_ps (hidden, _mm_div_ps (_mm_mul_ps (_mm_add_ps (qo, po), p), _mm_mul_ps (_mm_add_ps (qo, qo), q)));
}

__attribute__ ((target ("avx512f,avx512vl,avx2,fma"), always_inline)) inline void update_cells (__m512 gi, __m512 gf, __m512 gc, __m512 go, float* cell,
                                                                                             float* hidden) noexcept
{
    __m512 pi, qi, pf, qf, pc, qc, po, qo;
    tanh16_fraction (gi, pi, qi);
    tanh16_fraction (gf, pf, qf);
    tanh16_fraction (gc, pc, qc);
    tanh16_fraction (go, po, qo);
    const __m512 qiqc = _mm512_mul_ps (qi, qc);
    const __m512 kept = _mm512_mul_ps (_mm512_add_ps (qf, pf), _mm512_load_ps (cell));
    const __m512 added = _mm512_mul_ps (_mm512_mul_ps (_mm512_add_ps (qi, pi), pc), qf);
    const __m512 next = _mm512_div_ps (_mm512_fmadd_ps (kept, qiqc, added), _mm512_mul_ps (_mm512_add_ps (qf, qf), qiqc));
    _mm512_store_ps (cell, next);
    __m512 p, q;
    tanh16_fraction (next, p, q);
    _mm512_store_ps (hidden, _mm512_div_ps (_mm512_mul_ps (_mm512_add_ps (qo, po), p), _mm512_mul_ps (_mm512_add_ps (qo, qo), q)));
}

} // namespace nam::lstm::lstm_tanh
