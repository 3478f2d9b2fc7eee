#pragma once

/** The trim's reach in dB either way from 0: the parameter is built on it, and a typed value
    (the value box, the command line) is limited to it. Views that hold the parameter read its
    own range instead. */
inline constexpr float kTrimLimitDb = 24.0f;
