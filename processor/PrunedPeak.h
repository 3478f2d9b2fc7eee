#pragma once

#include <atomic>

/** A block's peak measured only above a floor (dorvi::TruePeak::processAbove), raising meter
    values exactly as the block's full true peak would.

    The floor is the lowest of the values the peak could raise, loaded before measuring. Readers
    may lower a value (exchange, reset) at any moment after that; whenever a raise meets a value
    below the floor and the measured peak is not known to be exact, the block is measured again
    in full (`measureFully`, at most once) and that peak is used. Every raise therefore leaves
    what a raise of the full peak would have left, under every interleaving. */
template <typename MeasureFully>
class PrunedPeak
{
public:
    PrunedPeak (float floorUsed, float measured, MeasureFully measureFully) noexcept
        : floor (floorUsed), peak (measured), exact (measured > floorUsed), measure (measureFully)
    {}

    /** Store if greater; never lowers, and an equal peak writes nothing. */
    void raise (std::atomic<float>& value) noexcept
    {
        auto seen = value.load();

        for (;;)
        {
            if (! exact && seen < floor)
            {
                peak = measure();
                exact = true;
            }

            // Not exact means the full peak is at most the floor, and so at most `seen`.
            if (! (peak > seen) || value.compare_exchange_weak (seen, peak))
                return;
        }
    }

private:
    const float floor;
    float peak;
    bool exact;
    MeasureFully measure;
};
