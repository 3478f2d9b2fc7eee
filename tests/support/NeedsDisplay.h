#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

/** For tests that open real windows: without an X display they would crash or fail for no
    visible reason, so they fail at once and say how to run them. */
inline bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

#define DORVI_NEEDS_DISPLAY()                                                                                   \
    if (! hasDisplay())                                                                                         \
    GTEST_FAIL() << "this test opens real windows and needs an X display; run it under tools/with-display.sh, " \
                    "for instance: tools/with-display.sh ctest --preset default"
