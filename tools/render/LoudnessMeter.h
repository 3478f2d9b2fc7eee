#pragma once

#include <memory>
#include <optional>
#include <vector>

namespace render
{

/** The loudness figures of EBU R 128 (ITU-R BS.1770-4). A figure the signal cannot give (silence;
    a file shorter than the 400 ms momentary window, or than the 3 s short-term window for the
    figures built on it) has no value. */
struct Loudness
{
    std::optional<double> integratedLufs, rangeLu, maxMomentaryLufs, maxShortTermLufs;
};

/** Measures with libebur128, fed in planar blocks. Every 100 ms of input (the figures' own
    step) it reads the momentary and short-term loudness, keeps their maxima and, if asked, the
    short-term curve. */
class LoudnessMeter
{
public:
    /** Nothing is measured (every figure without a value) at a rate libebur128 refuses. */
    LoudnessMeter (int numChannels, double sampleRate, bool keepCurve);
    ~LoudnessMeter();

    bool isMeasuring() const noexcept { return library != nullptr; }

    void add (const float* const* channels, int numFrames);

    /** Frames left before the next 100 ms step: callers end their blocks there. */
    int framesToNextStep() const noexcept { return static_cast<int> (nextStep - framesSeen); }

    Loudness result() const;

    /** Short-term loudness at the end of each 100 ms step, from the first full 3 s on. */
    const std::vector<std::optional<float>>& shortTermCurve() const noexcept { return curve; }

private:
    void step();

    struct Library;
    std::unique_ptr<Library> library;
    int numChannels;
    double sampleRate;
    bool keepCurve;
    std::vector<float> interleaved;
    long long framesSeen = 0, nextStep = 0;
    int steps = 0;
    std::optional<double> maxMomentary, maxShortTerm;
    std::vector<std::optional<float>> curve;
};

/** Frames in the i-th 100 ms step boundary at this rate, rounded: the same boundaries for the
    loudness and the true-peak curve. */
long long stepBoundary (int step, double sampleRate);

} // namespace render
