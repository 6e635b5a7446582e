/*
 * Replaces the program's global operator new and delete and wraps pthread_mutex_lock, so that each
 * counts, per thread, the allocations, frees and locks made while a watch::Scope is active. They
 * share two thread_local values: a flag and the counts. Scope's constructor zeroes the counts and
 * sets the flag, its destructor clears the flag, and counts() returns the counts. Memory always
 * comes from malloc or aligned_alloc and goes back to free, so the replacements work the same
 * whether or not a watch is on.
 */
#include "AudioThreadWatch.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

namespace
{
// Both values are per thread, so other threads' allocations and locks never count toward a scope.
thread_local bool watching = false;
thread_local watch::Counts counted;

void* allocate(std::size_t size)
{
    if (watching)
        ++counted.allocations;
    // A zero-byte request asks malloc for one byte, so it still gets a usable pointer. Failure
    // throws bad_alloc, as operator new requires.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (watching)
        ++counted.allocations;
    const auto a = static_cast<std::size_t>(alignment);
    // The size is rounded up to a multiple of the alignment for aligned_alloc. For example, 10
    // bytes at alignment 16 become 16, and 17 become 32.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}

void release(void* p) noexcept
{
    // Freeing null is not counted.
    if (p != nullptr && watching)
        ++counted.frees;
    std::free(p);
}
} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow form turns a bad_alloc into a null result.
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t a)
{
    return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return allocateAligned(size, a);
}
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}

// Every mutex lock in the process passes through here first (the executable's
// definition comes before the C library's).
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    using Lock = int (*)(pthread_mutex_t*);
    // Looks up the C library's own function once, on the first call, and passes every lock on to
    // it.
    static const auto next = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    if (watching)
        ++counted.locks;
    return next(mutex);
}

namespace watch
{
Scope::Scope()
{
    // Counts are zeroed before watching starts, so counts() reports only what this thread did
    // since the scope began.
    counted = {};
    watching = true;
}

Scope::~Scope()
{
    watching = false;
}

Counts Scope::counts() const
{
    return counted;
}
} // namespace watch
