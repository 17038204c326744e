// The counting hooks. They replace the C library's allocator entries and pthread_mutex_lock for
// the whole test executable, statically linked libraries included (FFTW's aligned buffers come
// through memalign), count while a Scope is armed on the calling thread, then hand over to the
// C library's own functions.

#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include <pthread.h>

namespace testalloc
{
thread_local bool armed = false;
thread_local long count = 0;
thread_local long locks = 0;
}

#ifdef VORN_COUNT_ALLOCATIONS
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
void* __libc_memalign (size_t, size_t);
void* __libc_valloc (size_t);
void* __libc_pvalloc (size_t);

// The C library keeps its own lock entry under an older version name; bind to it so that the
// hook below can call through.
int vorn_real_mutex_lock (pthread_mutex_t*);
__asm__ (".symver vorn_real_mutex_lock, __pthread_mutex_lock@GLIBC_2.2.5");
}

namespace
{
inline void seen() noexcept
{
    if (testalloc::armed)
        ++testalloc::count;
}
} // namespace

extern "C" void* malloc (size_t n)
{
    seen();
    return __libc_malloc (n);
}
extern "C" void* calloc (size_t count, size_t n)
{
    seen();
    return __libc_calloc (count, n);
}
extern "C" void* realloc (void* p, size_t n)
{
    seen();
    return __libc_realloc (p, n);
}
extern "C" void free (void* p)
{
    if (p != nullptr)
        seen();
    __libc_free (p);
}
extern "C" void* memalign (size_t alignment, size_t n)
{
    seen();
    return __libc_memalign (alignment, n);
}
extern "C" void* aligned_alloc (size_t alignment, size_t n)
{
    seen();
    return __libc_memalign (alignment, n);
}
extern "C" int posix_memalign (void** out, size_t alignment, size_t n)
{
    seen();
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign (alignment, n);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}
extern "C" void* valloc (size_t n)
{
    seen();
    return __libc_valloc (n);
}
extern "C" void* pvalloc (size_t n)
{
    seen();
    return __libc_pvalloc (n);
}
extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    if (testalloc::armed)
        ++testalloc::locks;
    return vorn_real_mutex_lock (m);
}
#endif
