#pragma once

#include <functional>

namespace dorvi
{

/** Floating-point equality with no tolerance, where exactness is the point: a setting that did
    not change, a coefficient that is exactly zero, output that must match to the bit. Spelt
    out so a reader (and -Wfloat-equal) sees it is meant. A NaN equals nothing, itself included. */
template <typename T>
constexpr bool exactlyEqual (T a, T b) noexcept
{
    return std::equal_to<T>() (a, b);
}

} // namespace dorvi
