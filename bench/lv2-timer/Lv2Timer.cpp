// dorvi-lv2-timer: what an LV2 plug-in costs the audio thread per frame, measured as a host runs
// it (lilv, blocks of a fixed size), so that DORVI can be timed beside the plug-ins users would
// otherwise put on every track. It also reads back what the plug-in does to the signal: whether
// the output is a bit-exact copy of the input, the mixing matrix, and the step after a change.
//
//   dorvi-lv2-timer [options] URI [name=value ...]
//
// Names are control port symbols or the last part of a parameter's URI (JUCE's LV2 plug-ins
// take their parameters as patch:Set messages). Run it several times, alternating plug-ins, and
// compare medians: a shared machine is noisy.

#include "Lv2Plugin.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <sched.h>
#include <string>
#include <vector>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
// Printed for -h and appended to the errors for an unknown option or a missing URI.
const char* const kUsage = "usage: dorvi-lv2-timer [options] URI [name=value ...]\n"
                           "  -r RATE      sample rate (48000)\n"
                           "  -b FRAMES    block length (512)\n"
                           "  -s SECONDS   audio per repetition (10)\n"
                           "  -n COUNT     repetitions (7)\n"
                           "  -w SECONDS   warm-up before the first repetition (2)\n"
                           "  -a LEVEL     peak of the white-noise input (0.5)\n"
                           "  -i FILE      a recording as input instead of noise (looped; a mono file feeds every input)\n"
                           "  -c CPU       pin to this CPU\n"
                           "  -A name=a:b  the value flips between a and b every block: the plug-in's smoothing never rests\n"
                           "  -M           print the mixing matrix at these settings instead of timing\n"
                           "  -R name=a:b  print the step from a to b on a steady input instead of timing\n"
                           "  -D           leave flush-to-zero and denormals-are-zero off (hosts set them)\n"
                           "  -l           list the plug-in's ports and parameters\n"
                           "  -q           print only the RESULT line\n"
                           "LV2_PATH chooses where plug-ins are looked for.\n";

// A setting that changes while the plug-in runs: for -A it alternates between a and b every block,
// for -R it steps once from a to b. An empty name means the option was not given.
struct Flip
{
    std::string name;
    float a = 0.0f, b = 0.0f;
};

// The defaults here are the ones kUsage lists.
struct Options
{
    double rate = 48000.0;
    int block = 512;
    double seconds = 10.0, warmUp = 2.0;
    int repetitions = 7;
    float level = 0.5f;
    std::string inputFile;
    int cpu = -1;
    bool matrix = false, list = false, quiet = false, denormalsOff = false;
    Flip flip, step;
    std::string uri;
    std::vector<std::pair<std::string, float>> settings;
};

/** What stops the timer: thrown, so that a loaded plug-in is always freed before it exits. */
struct Failure
{
    std::string message;
};

// main catches the Failure and exits with status 2 after printing the message, so the plug-in is
// destroyed on the way out.
[[noreturn]] void fail (const std::string& message) { throw Failure { message }; }

// The whole text must be a finite number: "", "1.5x", "inf", "nan" and values out of range all
// fail. errno is cleared first because strtod only sets it on error.
double number (const char* text, const char* what)
{
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod (text, &end);
    if (end == text || *end != '\0' || errno != 0 || ! std::isfinite (v))
        fail (std::string ("not a number for ") + what + ": " + text);
    return v;
}

// Splits at the first '=': "trim=-3" gives {"trim", -3}; "=3" fails here and "trim=" fails in
// number.
std::pair<std::string, float> setting (const std::string& text)
{
    const auto eq = text.find ('=');
    if (eq == std::string::npos || eq == 0)
        fail ("expected name=value: " + text);
    return { text.substr (0, eq), static_cast<float> (number (text.c_str() + eq + 1, text.c_str())) };
}

// The colon is looked for after the '=', so "mix=0:1" gives {"mix", 0, 1}; a name holding ':'
// still parses.
Flip flip (const std::string& text)
{
    const auto eq = text.find ('='), colon = text.find (':', eq == std::string::npos ? 0 : eq);
    if (eq == std::string::npos || colon == std::string::npos)
        fail ("expected name=a:b: " + text);
    const auto a = text.substr (eq + 1, colon - eq - 1), b = text.substr (colon + 1);
    return { text.substr (0, eq), static_cast<float> (number (a.c_str(), text.c_str())),
             static_cast<float> (number (b.c_str(), text.c_str())) };
}

// Options come first; the first argument not starting with '-', or a lone "-", is the URI, and
// every argument after it is a name=value setting.
Options parse (int argc, char** argv)
{
    Options o;
    int i = 1;
    // Returns the flag's argument and moves i past it, so the loop's increment lands on the next
    // flag.
    const auto value = [&] (const char* flag) -> const char* {
        if (i + 1 >= argc)
            fail (std::string (flag) + " needs a value");
        return argv[++i];
    };

    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i)
    {
        const std::string f = argv[i];
        if (f == "-r")
            o.rate = number (value ("-r"), "-r");
        else if (f == "-b")
            o.block = static_cast<int> (number (value ("-b"), "-b"));
        else if (f == "-s")
            o.seconds = number (value ("-s"), "-s");
        else if (f == "-n")
            o.repetitions = static_cast<int> (number (value ("-n"), "-n"));
        else if (f == "-w")
            o.warmUp = number (value ("-w"), "-w");
        else if (f == "-a")
            o.level = static_cast<float> (number (value ("-a"), "-a"));
        else if (f == "-i")
            o.inputFile = value ("-i");
        else if (f == "-c")
            o.cpu = static_cast<int> (number (value ("-c"), "-c"));
        else if (f == "-A")
            o.flip = flip (value ("-A"));
        else if (f == "-R")
            o.step = flip (value ("-R"));
        else if (f == "-M")
            o.matrix = true;
        else if (f == "-D")
            o.denormalsOff = true;
        else if (f == "-l")
            o.list = true;
        else if (f == "-q")
            o.quiet = true;
        else if (f == "-h" || f == "--help")
        {
            std::cout << kUsage;
            std::exit (0);
        }
        else
            fail ("unknown option " + f + "\n" + kUsage);
    }

    if (i >= argc)
        fail (std::string ("no plug-in URI\n") + kUsage);
    o.uri = argv[i++];
    for (; i < argc; ++i)
        o.settings.push_back (setting (argv[i]));

    // Checked only after parsing, so the order of flags does not matter; a negative -c means no
    // pinning and is allowed.
    if (o.block < 1 || o.block > 65536 || o.rate < 1.0 || o.seconds <= 0.0 || o.repetitions < 1 || o.warmUp < 0.0)
        fail ("block, rate, seconds and repetitions must be positive");
    return o;
}

/** The input, one vector per channel: white noise (the same every run) or a recording. */
std::vector<std::vector<float>> inputSignal (const Options& o)
{
    // Two channels of 10 seconds each, uniform in [-level, level), with a fixed seed so every run
    // times the same input.
    if (o.inputFile.empty())
    {
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-o.level, o.level);
        std::vector<std::vector<float>> noise (2, std::vector<float> (static_cast<size_t> (o.rate) * 10));
        for (auto& channel : noise)
            for (auto& x : channel)
                x = dist (rng);
        return noise;
    }

    SF_INFO info {};
    SNDFILE* file = sf_open (o.inputFile.c_str(), SFM_READ, &info);
    if (file == nullptr)
        fail ("cannot read " + o.inputFile + ": " + sf_strerror (nullptr));
    // A file with no frames is rejected here, so later modulo by the source length never divides
    // by zero.
    if (info.frames <= 0 || info.channels < 1)
        fail (o.inputFile + " holds no audio");

    std::vector<float> interleaved (static_cast<size_t> (info.frames * info.channels));
    const auto read = sf_readf_float (file, interleaved.data(), info.frames);
    sf_close (file);
    // A short read fails rather than looping over a part-filled buffer.
    if (read != info.frames)
        fail (o.inputFile + " ends before its header says");

    std::vector<std::vector<float>> channels (static_cast<size_t> (info.channels),
                                              std::vector<float> (static_cast<size_t> (read)));
    // Splits the interleaved frames into one vector per channel: sample c of frame i sits at i *
    // channels + c.
    for (sf_count_t i = 0; i < read; ++i)
        for (int c = 0; c < info.channels; ++c)
            channels[static_cast<size_t> (c)][static_cast<size_t> (i)] = interleaved[static_cast<size_t> (i * info.channels + c)];
    return channels;
}

void applySettings (lv2timer::Lv2Plugin& plugin, const Options& o)
{
    for (const auto& [name, v] : o.settings)
        if (! plugin.set (name, v))
            fail ("the plug-in has no control or parameter named " + name + " (-l lists them)");
}

/** Runs `frames` of a steady level on the inputs chosen by `level (input)`. */
template <typename Level>
void runSteady (lv2timer::Lv2Plugin& plugin, const Options& o, int frames, Level&& level)
{
    // The last call may be shorter: 48000 frames in blocks of 512 make 93 full blocks and one of
    // 384.
    for (int done = 0; done < frames; done += o.block)
    {
        const int n = std::min (o.block, frames - done);
        for (int c = 0; c < plugin.numAudioInputs(); ++c)
            std::fill (plugin.input (c), plugin.input (c) + n, level (c));
        plugin.run (n);
    }
}

/** Each input alone at a steady 0.25 for a second (past any smoothing): each output's last
    sample over 0.25 is that input's coefficient. */
int printMatrix (lv2timer::Lv2Plugin& plugin, const Options& o)
{
    // m[out][in]; each input gets a full second in turn, starting from whatever state the previous
    // input left.
    const int frames = static_cast<int> (o.rate);
    std::vector<std::vector<double>> m (static_cast<size_t> (plugin.numAudioOutputs()),
                                        std::vector<double> (static_cast<size_t> (plugin.numAudioInputs())));

    for (int in = 0; in < plugin.numAudioInputs(); ++in)
    {
        runSteady (plugin, o, frames, [in] (int c) { return c == in ? 0.25f : 0.0f; });
        // The index of the last frame in the final, possibly short, block: (48000 - 1) % 512 =
        // 383, the end of the 384-frame tail.
        const int last = (frames - 1) % o.block;
        for (int out = 0; out < plugin.numAudioOutputs(); ++out)
            m[static_cast<size_t> (out)][static_cast<size_t> (in)] = plugin.output (out)[last] / 0.25;
    }

    for (int out = 0; out < plugin.numAudioOutputs(); ++out)
    {
        std::printf ("  out%d =", out);
        for (int in = 0; in < plugin.numAudioInputs(); ++in)
            std::printf (" %+.5f in%d", m[static_cast<size_t> (out)][static_cast<size_t> (in)], in);
        std::printf ("\n");
    }
    return 0;
}

/** A steady 0.25 on every input, the value at a for a second, then b: the first output's path
    from its old level to its new one. */
int printStep (lv2timer::Lv2Plugin& plugin, const Options& o)
{
    // Only the first output is followed.
    const auto steady = [] (int) { return 0.25f; };
    plugin.set (o.step.name, o.step.a);
    runSteady (plugin, o, static_cast<int> (o.rate), steady);
    // The same last-frame index as in printMatrix, read from the second at value a.
    const int before = (static_cast<int> (o.rate) - 1) % o.block;
    const double from = plugin.output (0)[before];

    plugin.set (o.step.name, o.step.b);
    std::vector<double> y;
    // Whole blocks only, so with 512-frame blocks at 48 kHz y holds 94 blocks, 48128 frames; each
    // runSteady call is one run, so the output holds the whole block when it is copied.
    for (int done = 0; done < static_cast<int> (o.rate); done += o.block)
    {
        runSteady (plugin, o, o.block, steady);
        y.insert (y.end(), plugin.output (0), plugin.output (0) + o.block);
    }

    const double to = y.back();
    // The first frame that differs from the old level, or y.size() when none does; the two
    // comparisons avoid an exact float equality test.
    const auto firstMove = std::find_if (y.begin(), y.end(), [from] (double v) { return v < from || v > from; }) - y.begin();
    // Scanning back from the end, settled stops at the first frame from which every later frame
    // stays within 1 % of the change from the final level; when the output never moves the
    // tolerance is 0.
    const double tolerance = 0.01 * std::abs (to - from);
    auto settled = static_cast<long> (y.size());
    while (settled > 0 && std::abs (y[static_cast<size_t> (settled - 1)] - to) <= tolerance)
        --settled;

    std::printf ("step %s %g -> %g: output %.5f -> %.5f (%+.2f dB)\n", o.step.name.c_str(), o.step.a, o.step.b, from, to,
                 20.0 * std::log10 (std::abs (to / from)));
    std::printf ("  first change at frame %ld, within 1 %% of the change from frame %ld (%.2f ms)\n", firstMove, settled,
                 1000.0 * static_cast<double> (settled) / o.rate);
    // Samples past the end of y are not printed.
    for (const double ms : { 1.0, 5.0, 10.0, 15.0, 20.0, 25.0 })
        if (const auto i = static_cast<size_t> (ms * o.rate / 1000.0); i < y.size())
            std::printf ("  %5.1f ms: %.5f\n", ms, y[i]);
    return 0;
}

// Fills the inputs from the source, loops over it, times only the plug-in's run, and reports the
// median over the repetitions.
int time (lv2timer::Lv2Plugin& plugin, const Options& o)
{
    const auto source = inputSignal (o);
    const auto sourceLength = source.front().size();
    size_t position = 0;
    // Bit-exact is only claimed when there is something to compare, and any one changed block,
    // warm-up included, turns it to "changed".
    bool bitExact = plugin.numAudioOutputs() > 0 && plugin.numAudioInputs() > 0;
    // Shared by every call of runFor, so a flip keeps alternating across warm-up and repetitions.
    long block = 0;

    const auto runFor = [&] (double seconds) {
        const auto frames = static_cast<long> (seconds * o.rate);
        std::chrono::nanoseconds spent { 0 };

        for (long done = 0; done < frames; done += o.block, ++block)
        {
            const int n = static_cast<int> (std::min<long> (o.block, frames - done));
            for (int c = 0; c < plugin.numAudioInputs(); ++c)
            {
                // Channels wrap: a mono file feeds every input, and a stereo file on four inputs
                // gives 0, 1, 0, 1.
                const auto& channel = source[static_cast<size_t> (c) % source.size()];
                for (int i = 0; i < n; ++i)
                    plugin.input (c)[i] = channel[(position + static_cast<size_t> (i)) % sourceLength];
            }
            // position also carries over between calls, so each repetition continues the source
            // where the last stopped.
            position = (position + static_cast<size_t> (n)) % sourceLength;

            if (! o.flip.name.empty())
                plugin.set (o.flip.name, block % 2 == 0 ? o.flip.a : o.flip.b);

            // Only the run is timed: filling inputs, set and the comparison are not, though the
            // messages that run itself writes are.
            const auto start = std::chrono::steady_clock::now();
            plugin.run (n);
            spent += std::chrono::steady_clock::now() - start;

            for (int c = 0; c < std::min (plugin.numAudioInputs(), plugin.numAudioOutputs()); ++c)
                bitExact =
                    bitExact && std::memcmp (plugin.input (c), plugin.output (c), static_cast<size_t> (n) * sizeof (float)) == 0;
        }
        // Nanoseconds per frame for this call; the warm-up's figure is discarded.
        return static_cast<double> (spent.count()) / static_cast<double> (frames);
    };

    runFor (o.warmUp);
    std::vector<double> perFrame;
    for (int r = 0; r < o.repetitions; ++r)
    {
        perFrame.push_back (runFor (o.seconds));
        if (! o.quiet)
            std::printf ("repetition %d: %.3f ns per frame\n", r + 1, perFrame.back());
    }

    std::vector<double> sorted = perFrame;
    std::sort (sorted.begin(), sorted.end());
    // The middle value for an odd count, the upper of the two middle ones for an even count: 7
    // repetitions give index 3.
    const double median = sorted[sorted.size() / 2];

    std::string settings;
    for (const auto& [name, v] : o.settings)
    {
        char text[64];
        std::snprintf (text, sizeof text, " %s=%g", name.c_str(), static_cast<double> (v));
        settings += text;
    }
    if (! o.flip.name.empty())
        settings += " (" + o.flip.name + " flips every block)";

    std::printf ("RESULT %s%s: %.3f ns per frame (median of %d, %.3f to %.3f), blocks of %d at %.0f Hz, output %s\n",
                 o.uri.c_str(), settings.c_str(), median, o.repetitions, sorted.front(), sorted.back(), o.block, o.rate,
                 bitExact ? "bit-exact" : "changed");
    return 0;
}

// The order matters: pinning and the floating-point mode are set before the plug-in is loaded,
// settings before any run, and -M wins over -R, which wins over timing.
int run (int argc, char** argv)
{
    const auto o = parse (argc, argv);

    if (o.cpu >= 0)
    {
        cpu_set_t set;
        CPU_ZERO (&set);
        // Pid 0 pins the calling thread, the one that runs the plug-in.
        CPU_SET (static_cast<size_t> (o.cpu), &set);
        if (sched_setaffinity (0, sizeof set, &set) != 0)
            fail ("cannot pin to CPU " + std::to_string (o.cpu));
    }

#if defined(__SSE__)
    if (! o.denormalsOff)
        _mm_setcsr (_mm_getcsr() | 0x8040); // flush to zero, denormals are zero: as hosts run plug-ins
#endif

    lv2timer::Lv2Plugin plugin (o.uri, o.rate, o.block);
    if (! plugin.ready())
        fail (plugin.error());

    if (o.list)
    {
        std::cout << plugin.describe();
        return 0;
    }

    applySettings (plugin, o);

    // The changing values start at a, and their names are checked only here, so the later set
    // calls in printStep and time are not checked again.
    for (const auto* changing : { &o.flip, &o.step })
        if (! changing->name.empty() && ! plugin.set (changing->name, changing->a))
            fail ("the plug-in has no control or parameter named " + changing->name + " (-l lists them)");

    if (o.matrix)
        return printMatrix (plugin, o);
    if (! o.step.name.empty())
        return printStep (plugin, o);
    return time (plugin, o);
}
} // namespace

int main (int argc, char** argv)
{
    try
    {
        return run (argc, argv);
    }
    catch (const Failure& f)
    {
        std::cerr << "dorvi-lv2-timer: " << f.message << "\n";
        // Only Failure is caught; any other exception ends the program as the runtime decides.
        return 2;
    }
}
