#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

namespace nam::wavenet
{

/** A zero-filled float array on a 64-byte boundary, so that rows of 8-float multiples sit on
    whole cache lines and vector loads never straddle one. Sized off the audio thread only. */
class AlignedFloats
{
public:
    AlignedFloats() = default;
    AlignedFloats (AlignedFloats&&) noexcept = default;
    AlignedFloats& operator= (AlignedFloats&&) noexcept = default;

    /** A copy of the values on a boundary of its own. Allocates; throws std::bad_alloc. */
    AlignedFloats (const AlignedFloats& other) { *this = other; }
    AlignedFloats& operator= (const AlignedFloats& other)
    {
        if (this != &other)
        {
            // Copied straight into fresh storage: zeroing first would touch every page twice,
            // and a model's history rings run to megabytes.
            storage.reset (allocate (other.count));
            count = other.count;
            std::copy (other.storage.get(), other.storage.get() + other.count, storage.get());
        }
        return *this;
    }

    /** Replaces the contents with n zeros. Allocates; throws std::bad_alloc. */
    void assign_zeros (size_t n)
    {
        storage.reset (allocate (n));
        count = n;
        std::fill (storage.get(), storage.get() + n, 0.0f);
    }

    float* data() noexcept { return storage.get(); }
    const float* data() const noexcept { return storage.get(); }
    size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    float& operator[] (size_t i) noexcept { return storage[i]; }
    const float& operator[] (size_t i) const noexcept { return storage[i]; }

private:
    static constexpr size_t kAlign = 64;
    static float* allocate (size_t n)
    {
        return n > 0 ? static_cast<float*> (::operator new[] (n * sizeof (float), std::align_val_t { kAlign })) : nullptr;
    }
    struct Free
    {
        void operator() (float* p) const noexcept { ::operator delete[] (p, std::align_val_t { kAlign }); }
    };
    std::unique_ptr<float[], Free> storage;
    size_t count = 0;
};

} // namespace nam::wavenet
