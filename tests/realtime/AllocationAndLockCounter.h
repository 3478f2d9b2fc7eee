#pragma once

#include <atomic>

/** What the watched thread did between a Watch's construction and destruction. */
namespace realtime
{
extern std::atomic<int> allocations;
extern std::atomic<int> locks;

struct Watch
{
    Watch();
    ~Watch();
};
} // namespace realtime
