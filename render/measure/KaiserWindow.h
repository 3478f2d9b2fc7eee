#pragma once

#include <algorithm>
#include <cmath>

namespace render
{

/** The Kaiser window at r (−1 .. 1 across it) for shape beta: I0 (β √(1 − r²)) / I0 (β). */
inline double kaiserWindow (double r, double beta)
{
    const auto besselI0 = [] (double x) {
        double sum = 1.0, term = 1.0;

        for (int k = 1; k < 64; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }

        return sum;
    };

    return besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (beta);
}

} // namespace render
