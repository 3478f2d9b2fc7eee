#include "dsp/Gain.h"
#include "dsp/ExactlyEqual.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace dorvi
{

namespace
{
    constexpr double kFadeSeconds = 0.02;

    inline void applyMatrix (const double* m, float* left, float* right, int i) noexcept
    {
        const double l = left[i];

        if (right == nullptr)
        {
            left[i] = static_cast<float> (m[0] * l);
            return;
        }

        // A cross term whose coefficient is exactly 0 is left out rather than added as 0 · x: the
        // same result for every finite x, but an infinity or NaN on one channel must not turn
        // the other, unmixed channel into NaN.
        const double r = right[i];
        left[i] = static_cast<float> (exactlyEqual (m[1], 0.0) ? m[0] * l : m[0] * l + m[1] * r);
        right[i] = static_cast<float> (exactlyEqual (m[2], 0.0) ? m[3] * r : m[2] * l + m[3] * r);
    }
} // namespace

void Gain::prepare (double newSampleRate, int newNumChannels) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    numChannels = newNumChannels == 1 ? 1 : 2;
    retarget();
    std::copy (std::begin (target), std::end (target), std::begin (current));
    rampRemaining = 0;
}

void Gain::setTrimDb (float db) noexcept
{
    if (exactlyEqual (db, trimDb))
        return;

    trimDb = db;
    retarget();
}

void Gain::setInvert (bool left, bool right) noexcept
{
    if (left == invertL && right == invertR)
        return;

    invertL = left;
    invertR = right;
    retarget();
}

void Gain::setMono (bool on) noexcept
{
    if (on == mono)
        return;

    mono = on;
    retarget();
}

void Gain::setBalance (float percent) noexcept
{
    // A NaN passes the clamp and then counts as a change, like a NaN trim.
    const auto clamped = percent < -100.0f ? -100.0f : (percent > 100.0f ? 100.0f : percent);

    if (exactlyEqual (clamped, balance))
        return;

    balance = clamped;
    retarget();
}

void Gain::retarget() noexcept
{
    const double g = std::pow (10.0, static_cast<double> (trimDb) / 20.0);
    const double sL = invertL ? -1.0 : 1.0;
    const double sR = invertR ? -1.0 : 1.0;

    if (numChannels == 1)
    {
        target[0] = g * sL;
        target[1] = target[2] = target[3] = 0.0;
    }
    else
    {
        const double b = static_cast<double> (balance) / 100.0;
        const double gL = std::min (1.0 - b, 1.0) * g;
        const double gR = std::min (1.0 + b, 1.0) * g;

        if (mono)
        {
            target[0] = 0.5 * gL * sL;
            target[1] = 0.5 * gL * sR;
            target[2] = 0.5 * gR * sL;
            target[3] = 0.5 * gR * sR;
        }
        else
        {
            target[0] = gL * sL;
            target[1] = 0.0;
            target[2] = 0.0;
            target[3] = gR * sR;
        }
    }

    const auto n = static_cast<int> (std::lround (sampleRate * kFadeSeconds));
    rampRemaining = n >= 2 ? n : 1;

    for (int i = 0; i < 4; ++i)
        step[i] = (target[i] - current[i]) / static_cast<double> (rampRemaining);
}

bool Gain::isNeutral() const noexcept
{
    if (! exactlyEqual (trimDb, 0.0f) || invertL)
        return false;

    return numChannels == 1 || (! invertR && ! mono && exactlyEqual (balance, 0.0f));
}

void Gain::process (float* left, float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (numChannels == 1)
        right = nullptr;

    int done = 0;

    if (rampRemaining > 0)
    {
        // The countdown cannot restart inside a block, so the ramp covers a prefix of it.
        done = std::min (rampRemaining, numSamples);
        applyRamped (left, right, done);
    }

    if (done < numSamples && ! isNeutral())
        applySteady (left + done, right != nullptr ? right + done : nullptr, numSamples - done);
}

void Gain::applyRamped (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        if (--rampRemaining > 0)
        {
            for (int k = 0; k < 4; ++k)
                current[k] += step[k];
        }
        else
        {
            // The last sample lands on the exact target, never on an accumulated sum.
            std::copy (std::begin (target), std::end (target), std::begin (current));

            if (isNeutral())
                continue;
        }

        applyMatrix (current, left, right, i);
    }
}

void Gain::applySteady (float* left, float* right, int numSamples) const noexcept
{
    // The matrix is fixed for the whole block, so the choice of loop is made once, not per sample;
    // each loop computes exactly what applyMatrix would, sample by sample, so the compiler may run
    // them in vector lanes without changing a bit. The channels are separate buffers.
    const double m0 = current[0], m1 = current[1], m2 = current[2], m3 = current[3];
    float* __restrict l = left;

    if (right == nullptr)
    {
        for (int i = 0; i < numSamples; ++i)
            l[i] = static_cast<float> (m0 * static_cast<double> (l[i]));

        return;
    }

    float* __restrict r = right;

    if (exactlyEqual (m1, 0.0) && exactlyEqual (m2, 0.0))
    {
        for (int i = 0; i < numSamples; ++i)
        {
            l[i] = static_cast<float> (m0 * static_cast<double> (l[i]));
            r[i] = static_cast<float> (m3 * static_cast<double> (r[i]));
        }
    }
    else if (! exactlyEqual (m1, 0.0) && ! exactlyEqual (m2, 0.0))
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const double x = l[i], y = r[i];
            l[i] = static_cast<float> (m0 * x + m1 * y);
            r[i] = static_cast<float> (m2 * x + m3 * y);
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            applyMatrix (current, left, right, i);
    }
}

} // namespace dorvi
