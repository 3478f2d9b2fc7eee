#include "support/NeedsDisplay.h"
#include "support/RealWindow.h"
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
