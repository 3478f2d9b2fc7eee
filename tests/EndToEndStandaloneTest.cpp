#include "support/NeedsDisplay.h"
#include "support/RealWindow.h"
#include "support/RunCommand.h"
#include "support/SandboxHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

// The built standalone application, driven with real X input on the private display the way a
// person drives it. Pictures of each step are left in the build folder (standalone-steps/).
namespace
{
// Places in the editor, in its design units (500 × 300, the window's opening size).
const juce::Point<int> kTrimValue { 116, 208 }, kTrimKnob { 116, 136 }, kHeader { 200, 24 }, kMeterColumn { 410, 200 };
const juce::Rectangle<int> kValueBox { 61, 196, 110, 24 };

struct EndToEndStandalone : testing::Test
{
    EndToEndStandalone()
    {
        home.setLocale ("LANG", "en_US.UTF-8");
        steps.createDirectory();
    }

    ~EndToEndStandalone() override
    {
        if (app.isRunning())
            app.kill();
    }

    bool launch()
    {
        if (! app.start (juce::StringArray { DORVI_STANDALONE_BINARY }, 0))
            return false;

        window = std::make_unique<RealWindow> (RealWindow::find ("DORVI"));
        juce::Thread::sleep (800); // first paint
        return window->exists();
    }

    /** The editor sits at the bottom centre of the window, under JUCE's title and notice bars. */
    juce::Point<int> at (juce::Point<int> inEditor) const
    {
        const auto size = picture().getBounds();
        const int border = (size.getWidth() - 500) / 2;
        return inEditor + juce::Point<int> (border, size.getHeight() - 300 - border);
    }

    juce::Image picture() const { return window->capture(); }

    juce::Image step (const juce::String& name) const
    {
        auto image = picture();
        juce::FileOutputStream out (steps.getChildFile (name + ".png"));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
        return image;
    }

    /** How many pixels of the value box's place differ between two pictures. */
    int boxDifference (const juce::Image& a, const juce::Image& b) const
    {
        int differing = 0;
        const auto box = kValueBox + at ({ 0, 0 });
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return differing;
    }

    /** The trim the application saved when it quit (the standalone keeps the plug-in's state). */
    std::optional<float> savedTrim() const
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "DORVI";
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        juce::PropertiesFile settings (options);

        juce::MemoryBlock chunk;
        if (! chunk.fromBase64Encoding (settings.getValue ("filterState")))
            return {};

        if (auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize())))
            for (auto* param : xml->getChildIterator())
                if (param->getStringAttribute ("id") == "trim")
                    return static_cast<float> (param->getDoubleAttribute ("value"));

        return {};
    }

    void quit()
    {
        // JUCE's own close button, drawn at the right end of the title bar.
        window->click ({ picture().getWidth() - 20, 15 });
        app.waitForProcessToFinish (10000);
    }

    SandboxHome home;
    juce::File steps = juce::File::getCurrentWorkingDirectory().getChildFile ("standalone-steps");
    juce::ChildProcess app;
    std::unique_ptr<RealWindow> window;
};
} // namespace

TEST_F (EndToEndStandalone, ValueBoxClosesOnPressesElsewhereAndReturnNeverSwitchesTheLanguage)
{
    DORVI_NEEDS_DISPLAY();
    ASSERT_TRUE (launch()) << "no window titled DORVI from " << DORVI_STANDALONE_BINARY;
    const auto closed = step ("1-opened");

    // Double-click the value, type a number, then drag the trim instead of pressing Return.
    window->click (at (kTrimValue), 2);
    const auto typing = step ("2-value-box");
    EXPECT_GT (boxDifference (closed, typing), 100) << "the box did not open";
    window->type ("12");

    window->drag (at (kTrimKnob), at (kTrimKnob) + juce::Point<int> (0, -40));
    const auto dragged = step ("3-after-drag");
    EXPECT_GT (boxDifference (typing, dragged), 100) << "the box still covers the value";

    // The Return that a box still open would take, and a second one for the focus after it.
    window->key ("Return");
    window->key ("Return");
    step ("4-after-returns");

    // Escape, Return; then a press on the painted header and on the meter with the box open.
    window->click (at (kTrimValue), 2);
    window->type ("-20");
    window->key ("Escape");
    window->key ("Return");
    for (auto place : { kHeader, kMeterColumn })
    {
        window->click (at (kTrimValue), 2);
        window->type ("-20");
        window->click (at (place));
        window->key ("Return");
    }
    step ("5-after-escape-and-presses");

    EXPECT_FALSE (home.settingsFile().exists()) << "a Return switched the language (the settings file was written)";

    quit();
    ASSERT_FALSE (app.isRunning());
    const auto trim = savedTrim();
    ASSERT_TRUE (trim.has_value()) << "the application saved no state";
    EXPECT_GT (*trim, 1.0f) << "the drag did not reach the trim";
    EXPECT_LT (*trim, 11.0f) << "a stale value from the box was applied";
}

namespace
{
/** Sets the X server's resources (what `xrdb` sets) to `Xft.dpi` alone, or none at all. */
bool setXftDpi (int dpi)
{
    const auto args = dpi > 0 ? juce::StringArray { "-root",
                                                    "-format",
                                                    "RESOURCE_MANAGER",
                                                    "8s",
                                                    "-set",
                                                    "RESOURCE_MANAGER",
                                                    "Xft.dpi:\t" + juce::String (dpi) + "\n" }
                              : juce::StringArray { "-root", "-remove", "RESOURCE_MANAGER" };
    return runCommand ("/usr/bin/xprop", args).exitCode == 0;
}

/** The mean difference of two pictures of one size, per channel (0-255). */
double meanDifference (const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                   + std::abs (p.getBlue() - q.getBlue());
        }
    return sum / (3.0 * a.getWidth() * a.getHeight());
}
} // namespace

// KDE, most desktops other than GNOME and xrdb users give the scale as Xft.dpi in the X
// resources, where JUCE does not look: the application opened at 500 × 300 on a 4K screen. At
// 144 and 192 dpi it opens at 1.5 and 2 times its size, the same picture larger.
TEST_F (EndToEndStandalone, OpensAtTheScaleXftDpiGives)
{
    DORVI_NEEDS_DISPLAY();

    const auto open = [this] (int dpi) {
        EXPECT_TRUE (setXftDpi (dpi)) << "xprop could not set Xft.dpi";
        EXPECT_TRUE (launch()) << "no window titled DORVI at " << dpi << " dpi";
        auto shot = window != nullptr && window->exists() ? step ("dpi-" + juce::String (dpi)) : juce::Image();
        if (app.isRunning())
            app.kill();
        app.waitForProcessToFinish (5000);
        return shot;
    };

    const auto normal = open (0);
    const auto larger = open (144);
    const auto double_ = open (192);
    setXftDpi (0);
    ASSERT_TRUE (normal.isValid() && larger.isValid() && double_.isValid());

    EXPECT_NEAR (larger.getWidth(), 1.5 * normal.getWidth(), 2.0);
    EXPECT_NEAR (larger.getHeight(), 1.5 * normal.getHeight(), 2.0);
    EXPECT_NEAR (double_.getWidth(), 2.0 * normal.getWidth(), 2.0);
    EXPECT_NEAR (double_.getHeight(), 2.0 * normal.getHeight(), 2.0);

    // The editor, at the bottom centre under JUCE's bars, is the same picture twice as large.
    const auto editorOf = [] (const juce::Image& shot, int scale) {
        const int w = 500 * scale, h = 300 * scale, border = (shot.getWidth() - w) / 2;
        return shot.getClippedImage ({ border, shot.getHeight() - h - border, w, h });
    };
    const auto halved = editorOf (double_, 2).rescaled (500, 300, juce::Graphics::highResamplingQuality);
    EXPECT_LT (meanDifference (halved, editorOf (normal, 1)), 8.0);
}
