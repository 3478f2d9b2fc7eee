#include "render/measure/LoudnessMeter.h"

#include "dsp/ExactlyEqual.h"

#include <ebur128.h>
#include <juce_core/juce_core.h>

#include <cmath>

namespace render
{

namespace
{
    constexpr int kMomentarySteps = 4; // 400 ms
    constexpr int kShortTermSteps = 30; // 3 s

    /** One of libebur128's readings: none where it fails or reads silence (−inf). */
    template <typename Reading>
    std::optional<double> read (Reading reading, ebur128_state* state)
    {
        double value = 0.0;

        if (reading (state, &value) != EBUR128_SUCCESS || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    double energyOf (const std::optional<double>& lufs) { return lufs ? std::pow (10.0, (*lufs + 0.691) / 10.0) : 0.0; }

    void keepLarger (std::optional<double>& maximum, std::optional<double> value)
    {
        if (value && (! maximum || *value > *maximum))
            maximum = value;
    }
} // namespace

/** libebur128's state, which its header declares as an unnamed struct. */
struct LoudnessMeter::Library
{
    explicit Library (ebur128_state* s) : state (s) {}
    ~Library() { ebur128_destroy (&state); }

    ebur128_state* state;
};

/** Whole steps handed to the measuring thread, a few per chunk: each hand-over wakes a thread. */
struct LoudnessMeter::Steps
{
    static constexpr int kStepsPerChunk = 4;

    std::vector<float> interleaved;
    int frames = 0;
    std::vector<int> stepEnds; // frames into the chunk where a step ends

    void clear()
    {
        frames = 0;
        stepEnds.clear();
    }
};

long long stepBoundary (int step, double sampleRate)
{
    // libebur128's own 100 ms at a whole rate, so its windows end exactly at the steps.
    if (dorvi::exactlyEqual (std::floor (sampleRate), sampleRate) && sampleRate < 1.0e9)
        return step * std::max (1LL, (static_cast<long long> (sampleRate) + 5) / 10);

    return std::max (static_cast<long long> (step), std::llround (step * kStepSeconds * sampleRate));
}

namespace
{
    bool isWholeRate (double rate) { return rate >= 1.0 && rate <= 4.0e6 && dorvi::exactlyEqual (std::floor (rate), rate); }
} // namespace

bool LoudnessMeter::canMeasure (double rate)
{
    if (! isWholeRate (rate))
        return false;

    // Asked of the library itself, which knows its own limits.
    auto* state = ebur128_init (1, static_cast<unsigned long> (rate), EBUR128_MODE_M);

    if (state == nullptr)
        return false;

    ebur128_destroy (&state);
    return true;
}

LoudnessMeter::LoudnessMeter (int channels, double rate, Figures wanted)
    : numChannels (channels), sampleRate (rate), figures (wanted)
{
    // libebur128 takes whole hertz; a rate it cannot represent is not measured rather than
    // measured at a neighbouring rate.
    if (isWholeRate (rate))
        if (auto* state = ebur128_init (static_cast<unsigned> (channels), static_cast<unsigned long> (rate),
                                        wanted == Figures::integratedOnly ? EBUR128_MODE_I
                                                                          : EBUR128_MODE_I | EBUR128_MODE_S | EBUR128_MODE_LRA))
            library = std::make_shared<Library> (state);

    nextStep = stepBoundary (1, sampleRate);
    stepsAlign = library != nullptr && static_cast<long long> (rate) % 10 < 5;

    if (library != nullptr)
    {
        const auto stepSamples = static_cast<size_t> (stepBoundary (1, sampleRate) * channels);
        worker = std::make_unique<ChunkWorker<Steps>> (
            [stepSamples] (Steps& c) {
                c.interleaved.resize (stepSamples * Steps::kStepsPerChunk);
                c.stepEnds.reserve (Steps::kStepsPerChunk);
            },
            [this] (Steps& c) { measure (c.interleaved.data(), c.frames, c.stepEnds); });
    }
}

LoudnessMeter::~LoudnessMeter() { finish(); }

void LoudnessMeter::finish()
{
    if (worker != nullptr)
        worker->finish (worker->filling().frames > 0);
}

void LoudnessMeter::add (const float* const* channels, int numFrames)
{
    if (library == nullptr || numFrames <= 0)
        return;

    // Never across a step boundary: the figures are read exactly there.
    jassert (framesSeen + numFrames <= nextStep);

    auto& chunk = worker->filling();
    float* out = chunk.interleaved.data() + chunk.frames * numChannels;

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numFrames; ++i)
            out[i * numChannels + ch] = channels[ch][i];

    chunk.frames += numFrames;
    framesSeen += numFrames;

    if (framesSeen == nextStep)
    {
        chunk.stepEnds.push_back (chunk.frames);
        nextStep = stepBoundary (++stepsFed + 1, sampleRate);

        if (static_cast<int> (chunk.stepEnds.size()) == Steps::kStepsPerChunk)
            worker->handOver();
    }
}

// The momentary and short-term energies are the means of the last 4 and 30 steps' energies
// (100 ms each), which libebur128 gives for the price of one step. Reading the momentary or
// short-term loudness itself (a sum over 0.4 or 3 s of audio) is needed only where that mean
// could pass the largest value so far; the margin covers the different order of the sums and
// the dB values the energies are taken from. Where libebur128's 100 ms window is not exactly a
// step (a rate whose tenth it rounds up), every step is read.
bool LoudnessMeter::couldExceed (int numSteps, const std::optional<double>& maximumLufs) const
{
    if (! maximumLufs || ! stepsAlign)
        return true;

    double sum = 0.0;
    const auto count = static_cast<int> (stepEnergies.size());

    for (int back = 0; back < numSteps && back < count; ++back)
        sum += stepEnergies[static_cast<size_t> (count - 1 - back)];

    return sum / numSteps * (1.0 + 1.0e-9) >= energyOf (maximumLufs);
}

void LoudnessMeter::measure (const float* interleaved, int frames, const std::vector<int>& stepEnds)
{
    int done = 0;

    for (const int end : stepEnds)
    {
        ebur128_add_frames_float (library->state, interleaved + done * numChannels, static_cast<size_t> (end - done));
        step();
        done = end;
    }

    ebur128_add_frames_float (library->state, interleaved + done * numChannels, static_cast<size_t> (frames - done));
}

void LoudnessMeter::step()
{
    ++steps;

    if (figures == Figures::integratedOnly)
        return;

    const bool everyStep = figures == Figures::allWithCurve;

    // From the first step on: before 400 ms the windows hold the silence before the start.
    stepEnergies.push_back (
        energyOf (read ([] (ebur128_state* st, double* out) { return ebur128_loudness_window (st, 100, out); }, library->state)));
    if (stepEnergies.size() > kShortTermSteps)
        stepEnergies.pop_front();

    if (steps >= kMomentarySteps && (everyStep || couldExceed (kMomentarySteps, maxMomentary)))
        keepLarger (maxMomentary, read (ebur128_loudness_momentary, library->state));

    std::optional<double> shortTerm;

    if (steps >= kShortTermSteps && (everyStep || couldExceed (kShortTermSteps, maxShortTerm)))
    {
        shortTerm = read (ebur128_loudness_shortterm, library->state);
        keepLarger (maxShortTerm, shortTerm);
    }

    if (everyStep)
        curve.push_back (shortTerm ? std::optional<float> (static_cast<float> (*shortTerm)) : std::nullopt);
}

Loudness LoudnessMeter::combined (const std::vector<Record>& records)
{
    std::vector<ebur128_state*> states;

    for (const auto& r : records)
    {
        if (r == nullptr)
            return {};
        states.push_back (r->state);
    }

    Loudness l;

    if (states.empty())
        return l;

    double value = 0.0;

    if (ebur128_loudness_global_multiple (states.data(), states.size(), &value) == EBUR128_SUCCESS && std::isfinite (value))
        l.integratedLufs = value;

    if (l.integratedLufs && ebur128_loudness_range_multiple (states.data(), states.size(), &value) == EBUR128_SUCCESS
        && std::isfinite (value))
        l.rangeLu = value;

    return l;
}

Loudness LoudnessMeter::result() const
{
    Loudness l;

    if (library == nullptr)
        return l;

    l.integratedLufs = read (ebur128_loudness_global, library->state);

    if (figures == Figures::integratedOnly)
        return l;

    l.maxMomentaryLufs = maxMomentary;
    l.maxShortTermLufs = maxShortTerm;

    // The range is a spread of short-term values: none without a whole short-term window of a
    // signal that has a loudness at all.
    if (l.integratedLufs && steps >= kShortTermSteps)
    {
        l.rangeLu = read (ebur128_loudness_range, library->state);
    }

    return l;
}

} // namespace render
