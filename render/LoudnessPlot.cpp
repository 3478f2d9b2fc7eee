/*
 * Draws a fixed 1200 × 500 picture of a render's loudness and writes it as a PNG. A plot area
 * carries a dB grid and a time axis, the true peak of each step as a filled stepped area, and
 * short-term loudness as a line. When the render was normalised it also carries dashed target and
 * ceiling lines, and a panel of figures and a legend sits to its right. loudnessPlotImage does all
 * the drawing under one static mutex, using levelRange for the vertical scale and the xOf and yOf
 * lambdas to map time and dB to pixels. drawLoudnessPlot encodes that image in memory, writes it
 * through a TemporaryOutputFile and hands the temporary to the caller, which gives it its final
 * name.
 */
#include "render/LoudnessPlot.h"

#include "render/Normalise.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <cmath>
#include <mutex>

namespace render
{

namespace
{
    // The figures box takes its width from kWidth, so changing the width moves the box's right
    // edge with it.
    constexpr int kWidth = 1200, kHeight = 500;

    // Turns a linear level into dB, with no value wherever levelDb has none.
    std::optional<float> toDb (float linear)
    {
        const auto db = levelDb (linear);
        return db ? std::optional<float> (static_cast<float> (*db)) : std::nullopt;
    }

    // One decimal and the unit, or "no value" when the measurement produced nothing.
    juce::String figure (const std::optional<double>& v, const char* unit)
    {
        return v ? juce::String::formatted ("%.1f ", *v) + unit : juce::String ("no value");
    }

    // Rounds to whole seconds before splitting, so 125.4 s becomes 125 and reads "2:05".
    juce::String timeText (double seconds)
    {
        const int s = static_cast<int> (std::round (seconds));
        return juce::String (s / 60) + ":" + juce::String (s % 60).paddedLeft ('0', 2);
    }

    /** A round step for about `count` ticks over `span`. */
    double tickStep (double span, int count)
    {
        // The step is the first of 1, 2, 5 or 10 times the power of ten below raw that covers raw.
        // For a span of 30 over 8 ticks, raw is 3.75, unit is 1, and the step is 5.
        const double raw = span / count;
        const double unit = std::pow (10.0, std::floor (std::log10 (raw)));

        for (double m : { 1.0, 2.0, 5.0, 10.0 })
            if (raw <= m * unit)
                return m * unit;

        // Reached only when none of the comparisons holds, as with a span that is not a number.
        return 10.0 * unit;
    }

    /** The vertical scale in dB: every value drawn fits, within sensible limits. */
    juce::Range<float> levelRange (const RenderOptions& options, const RenderResult& r)
    {
        // Starting from −30..0 keeps the scale at least that wide, even for a quiet or empty
        // curve.
        float low = -30.0f, high = 0.0f;

        const auto include = [&] (std::optional<float> v) {
            if (v)
            {
                low = std::min (low, *v);
                high = std::max (high, *v);
            }
        };

        // Silent short-term values carry no value and are skipped, so they never stretch the
        // scale.
        for (const auto& v : r.curves.shortTermLufs)
            include (v);
        for (float tp : r.curves.truePeak)
            include (toDb (tp));

        if (options.targetLufs)
            include (static_cast<float> (*options.targetLufs));

        // Adds 3 dB below and 1 dB above, then rounds out to multiples of 6 and 3 dB within
        // −72..24. For a lowest value of −41.2, (−44.2) / 6 floors to −8, giving −48; for a
        // highest of 0, 1 / 3 ceils to 1, giving 3.
        low = std::max (std::floor ((low - 3.0f) / 6.0f) * 6.0f, -72.0f);
        high = std::min (std::ceil ((high + 1.0f) / 3.0f) * 3.0f, 24.0f);
        return { low, high };
    }

    void drawFigures (juce::Graphics& g, juce::Rectangle<float> plot, const RenderOptions& options, const RenderResult& r)
    {
        juce::StringArray lines;
        const auto& l = r.loudness;
        lines.add ("integrated     " + figure (l.integratedLufs, "LUFS"));
        lines.add ("range          " + figure (l.rangeLu, "LU"));
        lines.add ("max momentary  " + figure (l.maxMomentaryLufs, "LUFS"));
        lines.add ("max short-term " + figure (l.maxShortTermLufs, "LUFS"));
        // The overall true peak in dB; a level with no dB value is printed as "-inf dBTP".
        const auto tp = toDb (static_cast<float> (r.overall.truePeak));
        lines.add ("true peak      " + (tp ? juce::String::formatted ("%.1f dBTP", *tp) : juce::String ("-inf dBTP")));
        // The trim is signed to two decimals, and the limit that decided it is added only when
        // there was a normalisation.
        lines.add ("trim           " + juce::String::formatted ("%+.2f dB", static_cast<double> (r.settings.trimDb))
                   + (r.normalisation ? juce::String (", by ") + limitName (r.normalisation->decidedBy) : juce::String()));

        if (const auto& n = r.normalisation)
        {
            lines.add ("target         " + juce::String::formatted ("%.1f LUFS%s", n->targetLufs, n->reached ? "" : " (missed)"));
            lines.add ("ceiling        " + juce::String::formatted ("%.1f dBTP", n->ceilingDbtp));
        }
        juce::ignoreUnused (options);

        // Beside the plot, never over a curve.
        const auto font = ui::monoFont (14.0f);
        const float lineHeight = 20.0f;
        // The plot ends at x 860, so the box starts at 872 and its width of 318 stops it 10 px
        // short of the image's right edge. Its height fits every line plus 8 px of padding above
        // and below.
        const juce::Rectangle<float> box (plot.getRight() + 12.0f, plot.getY(),
                                          static_cast<float> (kWidth) - plot.getRight() - 22.0f,
                                          lineHeight * static_cast<float> (lines.size()) + 16.0f);

        g.setColour (ui::palette::panel.withAlpha (0.92f));
        g.fillRoundedRectangle (box, 6.0f);
        g.setColour (ui::palette::text);
        g.setFont (font);

        // Each line sits inside the padded box, moved down one lineHeight per index.
        for (int i = 0; i < lines.size(); ++i)
            g.drawText (lines[i],
                        box.reduced (10.0f, 8.0f).withHeight (lineHeight).translated (0.0f, lineHeight * static_cast<float> (i)),
                        juce::Justification::centredLeft, false);

        // The legend, under the figures.
        const float y = box.getBottom() + 20.0f;
        g.setColour (ui::palette::accent);
        g.fillRect (juce::Rectangle<float> (box.getX() + 4.0f, y + 8.0f, 18.0f, 3.0f));
        g.drawText ("short-term loudness", juce::Rectangle<float> (box.getX() + 30.0f, y, box.getWidth() - 30.0f, 18.0f),
                    juce::Justification::centredLeft, false);
        g.setColour (ui::palette::sand.withAlpha (0.8f));
        g.fillRect (juce::Rectangle<float> (box.getX() + 7.0f, y + 26.0f, 12.0f, 14.0f));
        g.drawText ("true peak per 100 ms", juce::Rectangle<float> (box.getX() + 30.0f, y + 24.0f, box.getWidth() - 30.0f, 18.0f),
                    juce::Justification::centredLeft, false);
    }
} // namespace

juce::Image loudnessPlotImage (const RenderOptions& options, const RenderResult& r)
{
    // JUCE's typeface and glyph caches are shared and unguarded: a batch draws one picture at a
    // time.
    static std::mutex drawing;
    const std::lock_guard<std::mutex> lock (drawing);

    // Created cleared, then filled with the background so no transparent pixels remain.
    juce::Image image (juce::Image::ARGB, kWidth, kHeight, true);
    juce::Graphics g (image);
    g.fillAll (ui::palette::background);

    // The plot is 780 × 390 px from (80, 48), leaving 420 px on the right for the figures and the
    // legend.
    const juce::Rectangle<float> plot (80.0f, 48.0f, static_cast<float> (kWidth) - 420.0f, static_cast<float> (kHeight) - 110.0f);
    // At least one step long, so a render of zero frames still gives xOf a divisor that is not
    // zero.
    const double seconds = std::max (static_cast<double> (r.frames) / r.sampleRate, kStepSeconds);
    const auto range = levelRange (options, r);

    const auto xOf = [&] (double t) { return plot.getX() + static_cast<float> (t / seconds) * plot.getWidth(); };
    // Values off the scale are clamped to its edge. With a range of −48..3 (length 51), −22.5 dB
    // sits 25.5 / 51 × 390 = 195 px above the bottom.
    const auto yOf = [&] (float db) {
        return plot.getBottom()
               - (juce::jlimit (range.getStart(), range.getEnd(), db) - range.getStart()) / range.getLength() * plot.getHeight();
    };

    g.setColour (ui::palette::text);
    g.setFont (ui::boldFont (18.0f));
    // The title is the input's name, followed by an arrow and the output's name only when an
    // output is set.
    g.drawText (
        options.input.getFileName()
            + (options.output ? juce::String::fromUTF8 ("  \xe2\x86\x92  ") + options.output->getFileName() : juce::String()),
        juce::Rectangle<float> (plot.getX(), 8.0f, static_cast<float> (kWidth) - plot.getX() - 10.0f, 30.0f),
        juce::Justification::centredLeft, true);

    g.setColour (ui::palette::panel);
    g.fillRect (plot);

    // Grid and axes.
    g.setFont (ui::monoFont (13.0f));
    // About eight dB lines, starting at the first multiple of the step at or above the bottom. For
    // −48..3, raw is 6.375, so the step is 10 and the lines run from −40 to 0. The 1e-9 keeps the
    // top line despite the rounding of repeated addition.
    const double dbStep = tickStep (range.getLength(), 8);
    for (double db = std::ceil (range.getStart() / dbStep) * dbStep; db <= range.getEnd() + 1e-9; db += dbStep)
    {
        const float y = yOf (static_cast<float> (db));
        g.setColour (ui::palette::control.brighter (0.15f));
        g.drawHorizontalLine (static_cast<int> (y), plot.getX(), plot.getRight());
        g.setColour (ui::palette::textMuted);
        g.drawText (juce::String (static_cast<int> (std::round (db))),
                    juce::Rectangle<float> (plot.getX() - 52.0f, y - 8.0f, 44.0f, 16.0f), juce::Justification::centredRight,
                    false);
    }

    // At least 1 s, because timeText rounds to whole seconds and smaller steps would repeat
    // labels.
    const double timeStep = std::max (tickStep (seconds, 10), 1.0);
    for (double t = 0.0; t <= seconds + 1e-9; t += timeStep)
    {
        const float x = xOf (t);
        g.setColour (ui::palette::control.brighter (0.15f));
        g.drawVerticalLine (static_cast<int> (x), plot.getY(), plot.getBottom());
        g.setColour (ui::palette::textMuted);
        g.drawText (timeText (t), juce::Rectangle<float> (x - 30.0f, plot.getBottom() + 6.0f, 60.0f, 16.0f),
                    juce::Justification::centred, false);
    }

    g.setColour (ui::palette::textMuted);
    g.setFont (ui::boldFont (14.0f));
    g.drawText ("time (m:ss)", juce::Rectangle<float> (plot.getX(), plot.getBottom() + 26.0f, plot.getWidth(), 18.0f),
                juce::Justification::centred, false);
    {
        // A quarter turn anticlockwise about (20, centre), so the label rectangle centred on that
        // point reads from bottom to top.
        juce::Graphics::ScopedSaveState turned (g);
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, 20.0f, plot.getCentreY()));
        g.drawText ("level (LUFS, dBTP)", juce::Rectangle<float> (20.0f - 150.0f, plot.getCentreY() - 10.0f, 300.0f, 20.0f),
                    juce::Justification::centred, false);
    }

    {
        juce::Graphics::ScopedSaveState clip (g);
        // Clipping to the plot keeps the stepped area, the line and the dashed labels inside it.
        g.reduceClipRegion (plot.toNearestInt());

        // True peak per step: a stepped area up from the bottom, its edge drawn over it.
        juce::Path peaks;
        bool peaksOpen = false;
        for (size_t i = 0; i < r.curves.truePeak.size(); ++i)
        {
            // Step i spans i to i + 1 steps of time. A peak with no dB value is drawn at the
            // bottom of the scale.
            const float x0 = xOf (static_cast<double> (i) * kStepSeconds), x1 = xOf (static_cast<double> (i + 1) * kStepSeconds);
            const float y = yOf (toDb (r.curves.truePeak[i]).value_or (range.getStart()));

            // Only the first step starts the path at the bottom edge; each step then adds a
            // vertical rise and a flat top, which gives the stepped edge.
            if (! peaksOpen)
                peaks.startNewSubPath (x0, plot.getBottom());

            peaks.lineTo (x0, y);
            peaks.lineTo (x1, y);
            peaksOpen = true;
        }
        if (peaksOpen)
        {
            // The filled area is a copy closed down to the bottom at the end of the last step. The
            // edge is stroked from the unclosed path, so the closing lines are not outlined.
            auto area = peaks;
            area.lineTo (xOf (static_cast<double> (r.curves.truePeak.size()) * kStepSeconds), plot.getBottom());
            area.closeSubPath();
            g.setColour (ui::palette::sand.withAlpha (0.3f));
            g.fillPath (area);
            g.setColour (ui::palette::sand.withAlpha (0.8f));
            g.strokePath (peaks, juce::PathStrokeType (1.0f));
        }

        // Short-term loudness: a line, broken where it has no value.
        juce::Path line;
        bool open = false;
        for (size_t i = 0; i < r.curves.shortTermLufs.size(); ++i)
        {
            const auto& v = r.curves.shortTermLufs[i];
            if (! v)
            {
                open = false;
                continue;
            }

            // Each value is placed at the end of its step, time (i + 1) steps.
            const juce::Point<float> p (xOf (static_cast<double> (i + 1) * kStepSeconds), yOf (*v));
            // A missing value clears open, so the next value starts a new sub-path instead of
            // bridging the gap.
            open ? line.lineTo (p) : line.startNewSubPath (p);
            open = true;
        }
        g.setColour (ui::palette::accent);
        g.strokePath (line, juce::PathStrokeType (2.0f));

        const auto dashedLine = [&] (float db, juce::Colour colour, const juce::String& label) {
            const float y = yOf (db);
            const float dashes[] { 8.0f, 6.0f };
            g.setColour (colour);
            g.drawDashedLine (juce::Line<float> (plot.getX(), y, plot.getRight(), y), dashes, 2, 2.0f);
            g.setFont (ui::monoFont (13.0f));
            g.drawText (label, juce::Rectangle<float> (plot.getX() + 8.0f, y - 18.0f, 300.0f, 16.0f),
                        juce::Justification::centredLeft, false);
        };

        // The target and ceiling lines appear only for a normalised render.
        if (const auto& n = r.normalisation)
        {
            dashedLine (static_cast<float> (n->targetLufs), ui::palette::accent.brighter (0.3f),
                        juce::String::formatted ("target %.1f LUFS", n->targetLufs));
            dashedLine (static_cast<float> (n->ceilingDbtp), ui::palette::warning,
                        juce::String::formatted ("ceiling %.1f dBTP", n->ceilingDbtp));
        }
    }

    // Drawn after the clip's scope has ended, since the box lies outside the plot.
    drawFigures (g, plot, options, r);
    return image;
}

Expected<std::unique_ptr<TemporaryOutputFile>> drawLoudnessPlot (const juce::File& file, const RenderOptions& options,
                                                                 const RenderResult& result)
{
    // Creating the temporary comes first, so a file that cannot be created fails before any
    // drawing.
    auto temporary = TemporaryOutputFile::create (file);

    if (auto* failure = std::get_if<Failure> (&temporary))
        return *failure;

    const auto image = loudnessPlotImage (options, result);
    juce::MemoryOutputStream encoded;
    juce::PNGImageFormat png;

    // An encoding failure is reported under the final file's name.
    if (! png.writeImageToStream (image, encoded))
        return fileFailure ("cannot write " + quoted (file));

    if (auto failure = std::get<0> (temporary)->writeVerified (encoded.getMemoryBlock()))
        return std::get<0> (temporary)->named (*failure);

    // Ownership passes to the caller; nothing takes the final name until the pending render
    // commits.
    return std::move (std::get<0> (temporary));
}

} // namespace render
