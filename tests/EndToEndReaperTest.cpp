#include "dsp/TruePeak.h"
#include "embed/ReaperEmbedInterface.h"
#include "support/EmbedBitmap.h"
#include "support/SandboxHome.h"
#include "support/Vst3Module.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// REAPER's way in: the VST3 module's factory, a connected component and controller, and the
// embed interface asked of the controller by its ID.
TEST (EndToEndReaper, StripIsReachedThroughTheVst3ControllerAndShowsThePeak)
{
    SandboxHome home;
    home.setLocale ("LANG", "en_US.UTF-8");

    vst3host::Plugin plugin (DORVI_VST3_BINARY);
    ASSERT_TRUE (plugin.ready()) << "could not set up " << DORVI_VST3_BINARY;

    void* obj = nullptr;
    ASSERT_EQ (plugin.controller->queryInterface (reinterpret_cast<const char*> (reaper::kEmbedInterfaceId), &obj),
               Steinberg::kResultOk);
    auto* ui = static_cast<reaper::IReaperUIEmbedInterface*> (obj);
    ASSERT_NE (ui, nullptr);

    EXPECT_EQ (ui->embed_message (reaper::message::isSupported, 0, 0), 1u);
    reaper::SizeHints hints {};
    EXPECT_EQ (ui->embed_message (reaper::message::getSizeHints, 0, ptr (&hints)), 1u);
    EXPECT_EQ (hints.preferredAspect, 0x00030000);
    EXPECT_EQ (hints.maxWidth, 400);

    // Audio with a known true peak goes through the plug-in's own IAudioProcessor.
    ASSERT_TRUE (plugin.startProcessing (48000.0, 512));
    std::vector<float> left (512, 0.0f), right (512, 0.0f);
    left[100] = 0.5f;
    const float expectedPeak = dorvi::TruePeak().process (left.data(), 512);
    ASSERT_TRUE (plugin.process (left.data(), right.data(), 512));

    // The wide strip's bar spans x 62..298 from −60 to +3 dB, in the bottom 4.48 units.
    EmbedBitmap bitmap (300, 60, 320, true);
    const auto info = drawInfo (300, 60);
    ASSERT_EQ (ui->embed_message (reaper::message::paint, ptr (&bitmap), ptr (&info)), 1u);

    const float levelDb = 20.0f * std::log10 (expectedPeak);
    const int levelX = 62 + static_cast<int> ((levelDb + 60.0f) / 63.0f * 236.0f);
    EXPECT_EQ (bitmap.at (levelX - 3, 57).getARGB(), ui::palette::accent.getARGB()) << "bar up to " << levelDb << " dB";
    EXPECT_EQ (bitmap.at (levelX + 3, 57).getARGB(), ui::palette::control.getARGB());
    EXPECT_EQ (bitmap.at (0, 0).getARGB(), ui::palette::background.getARGB());
    EXPECT_TRUE (bitmap.paddingUntouched());

    // A drag on the knob from REAPER's thread reaches the host's controller with the next block.
    const auto trimId = plugin.parameterId ("Trim");
    ASSERT_NE (trimId, Steinberg::Vst::kNoParamId);
    EXPECT_NEAR (plugin.controller->getParamNormalized (trimId), 0.5, 1e-6);

    const auto down = drawInfo (300, 60, 256, 30, 30);
    const auto moved = drawInfo (300, 60, 256, 30, -70);
    EXPECT_EQ (ui->embed_message (reaper::message::leftButtonDown, 0, ptr (&down)),
               static_cast<Steinberg::TPtrInt> (reaper::kHandledRepaint));
    EXPECT_EQ (ui->embed_message (reaper::message::mouseMove, 0, ptr (&moved)),
               static_cast<Steinberg::TPtrInt> (reaper::kHandledRepaint));
    EXPECT_EQ (ui->embed_message (reaper::message::leftButtonUp, 0, ptr (&moved)),
               static_cast<Steinberg::TPtrInt> (reaper::kHandledRepaint));

    std::fill (left.begin(), left.end(), 0.0f);
    ASSERT_TRUE (plugin.process (left.data(), right.data(), 512));
    EXPECT_NEAR (plugin.controller->getParamNormalized (trimId), 1.0, 1e-6) << "+24 dB";

    // With the trim at +24 dB the next peak is an over: the readout turns to the warning colour,
    // and a click on it resets the held maximum, which turns it back.
    auto readoutIsWarning = [&] {
        EXPECT_EQ (ui->embed_message (reaper::message::paint, ptr (&bitmap), ptr (&info)), 1u);
        return textColourIn (bitmap, { 62, 29, 236, 24 }, ui::palette::background,
                             { ui::palette::warning, ui::palette::textMuted, ui::palette::text })
               == 0;
    };

    left[10] = 0.2f;
    ASSERT_TRUE (plugin.process (left.data(), right.data(), 512));
    EXPECT_TRUE (readoutIsWarning());

    const auto readout = drawInfo (300, 60, 256, 150, 40);
    EXPECT_EQ (ui->embed_message (reaper::message::leftButtonDown, 0, ptr (&readout)),
               static_cast<Steinberg::TPtrInt> (reaper::kHandledRepaint));
    EXPECT_FALSE (readoutIsWarning());

    ui->release();
}
