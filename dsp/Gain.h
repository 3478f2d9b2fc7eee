#pragma once

namespace dorvi
{

/** Trim, per-channel polarity, balance and mono sum, applied in place as a 2×2 matrix.

    Matrix entries are left-from-left, left-from-right, right-from-left, right-from-right;
    a mono stage uses entry 0 only. Every change reaches the audio through a 20 ms linear
    crossfade that starts from the matrix in use, and whenever no crossfade runs `current`
    equals `target` exactly, so a neutral stage leaves the samples bit for bit as they were.

    Not thread-safe: one thread calls the setters and process(). Allocates nothing.
*/
class Gain
{
public:
    void prepare (double newSampleRate, int newNumChannels) noexcept;

    void setTrimDb (float db) noexcept;
    void setInvert (bool left, bool right) noexcept;
    void setMono (bool on) noexcept;
    void setBalance (float percent) noexcept;

    void retarget() noexcept;
    bool isNeutral() const noexcept;

    /** A stereo stage given no right channel (a host that sends a one-channel buffer to a
        stereo instance) treats the missing side as silence: the left output is the left-from-left
        entry times the input, and the crossfade keeps advancing so nothing jumps when the stereo
        buffers come back. The right pointer of a mono stage is never touched. */
    void process (float* left, float* right, int numSamples) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    float getTrimDb() const noexcept { return trimDb; }
    float getBalance() const noexcept { return balance; }
    int getRampRemaining() const noexcept { return rampRemaining; }
    const double* getCurrent() const noexcept { return current; }
    const double* getTarget() const noexcept { return target; }

private:
    void applyRamped (float* left, float* right, int numSamples) noexcept;
    void applySteady (float* left, float* right, int numSamples) const noexcept;

    double sampleRate = 48000.0;
    int numChannels = 2;
    float trimDb = 0.0f;
    float balance = 0.0f;
    bool invertL = false;
    bool invertR = false;
    bool mono = false;
    double current[4] { 1.0, 0.0, 0.0, 1.0 };
    double target[4] { 1.0, 0.0, 0.0, 1.0 };
    double step[4] { 0.0, 0.0, 0.0, 0.0 };
    int rampRemaining = 0;
};

} // namespace dorvi
