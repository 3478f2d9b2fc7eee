#pragma once

#include "render/measure/ChunkWorker.h"

#include <deque>
#include <functional>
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
    step) it reads the momentary and short-term loudness where they could be a new maximum, or
    at every step where a curve is kept. libebur128 runs on a thread of its own, a step at a time, so
    reading, processing and writing the file go on meanwhile. */
class LoudnessMeter
{
public:
    enum class Figures
    {
        integratedOnly, // what choosing a trim needs
        all,
        allWithCurve // and the short-term loudness at every step, for a picture
    };

    /** Nothing is measured (every figure without a value) at a rate libebur128 refuses. */
    LoudnessMeter (int numChannels, double sampleRate, Figures figures);
    ~LoudnessMeter();

    bool isMeasuring() const noexcept { return library != nullptr; }

    /** Whether libebur128 takes this rate: whole hertz it accepts. */
    static bool canMeasure (double sampleRate);

    /** Blocks must not cross a step boundary (see stepBoundary). */
    void add (const float* const* channels, int numFrames);

    /** Waits for every frame given to be measured; then the figures can be read. */
    void finish();

    Loudness result() const;

    /** libebur128's record of what was measured, kept after the meter is gone: a set of files
        (an album, stems) reads its loudness as one programme from the records of its files. */
    struct Library;
    using Record = std::shared_ptr<const Library>;
    Record record() const { return library; }

    /** The integrated loudness and the range of several records read as one programme (their
        gating blocks together); none where a record is missing or nothing passes the gates. */
    static Loudness combined (const std::vector<Record>& records);

    /** Short-term loudness at the end of each 100 ms step, from the first full 3 s on. */
    const std::vector<std::optional<float>>& shortTermCurve() const noexcept { return curve; }

private:
    void measure (const float* interleaved, int frames, const std::vector<int>& stepEnds);
    void step();
    bool couldExceed (int numSteps, const std::optional<double>& maximumLufs) const;

    struct Steps;
    std::shared_ptr<Library> library;
    std::unique_ptr<ChunkWorker<Steps>> worker;
    int numChannels;
    double sampleRate;
    Figures figures;
    long long framesSeen = 0, nextStep = 0;
    int stepsFed = 0;

    // The worker's own: touched by the caller only after finish().
    int steps = 0;
    std::optional<double> maxMomentary, maxShortTerm;
    std::deque<double> stepEnergies; // the last 30 steps' energies, newest last
    bool stepsAlign = false; // libebur128's 100 ms window is exactly one step
    std::vector<std::optional<float>> curve;
};

/** The step of the figures and of the curves, in seconds. */
constexpr double kStepSeconds = 0.1;

/** The frame where the i-th 100 ms step ends: the same boundaries for the loudness and the
    true-peak curve, and for libebur128's own windows. */
long long stepBoundary (int step, double sampleRate);

} // namespace render
