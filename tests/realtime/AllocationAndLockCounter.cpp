// Counts heap allocations and mutex acquisitions made by the thread under watch, by replacing
// the global allocation functions and interposing pthread_mutex_lock for this executable.

#include "realtime/AllocationAndLockCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

// These are glibc's own entry points. The replacements below forward to them, so they never call
// themselves.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);

namespace realtime
{
// thread_local means only the thread that built the Watch is counted, and other threads go on
// uncounted.
thread_local bool watching = false;
std::atomic<int> allocations { 0 };
std::atomic<int> locks { 0 };

// Resets the shared counters, so a test reads only what happened during this Watch.
Watch::Watch()
{
    allocations = 0;
    locks = 0;
    watching = true;
}

Watch::~Watch() { watching = false; }

namespace
{
    inline void countAllocation()
    {
        if (watching)
            ++allocations;
    }
} // namespace
} // namespace realtime

extern "C"
{
    void* malloc (size_t n)
    {
        realtime::countAllocation();
        return __libc_malloc (n);
    }

    void* calloc (size_t count, size_t n)
    {
        realtime::countAllocation();
        return __libc_calloc (count, n);
    }

    void* realloc (void* p, size_t n)
    {
        realtime::countAllocation();
        return __libc_realloc (p, n);
    }

    // Frees are not counted.
    void free (void* p) { __libc_free (p); }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        using Lock = int (*) (pthread_mutex_t*);
        // RTLD_NEXT finds the next definition after this executable. The lookup happens once, on
        // the first lock taken.
        static const auto real = reinterpret_cast<Lock> (::dlsym (RTLD_NEXT, "pthread_mutex_lock"));

        if (realtime::watching)
            ++realtime::locks;

        return real (mutex);
    }
}

void* operator new (size_t n)
{
    // A zero-size request asks for 1 byte, so each call gets a distinct pointer, and each call
    // counts as one allocation.
    if (void* p = malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

// The array forms go through operator new, so each is counted once.
void* operator new[] (size_t n) { return operator new (n); }
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, size_t) noexcept { free (p); }
void operator delete[] (void* p, size_t) noexcept { free (p); }
