#include "support/EditorRunner.h"

#include <gtest/gtest.h>

TEST (EditorLayout, ChildrenSitAtTheirDesignBoundsInsideTheBody)
{
    EditorRunner r;
    auto& e = *r.editor;
    EXPECT_EQ (e.getWidth(), 500);
    EXPECT_EQ (e.getHeight(), 300);
    EXPECT_EQ (e.body.getBounds(), juce::Rectangle<int> (0, 0, 500, 300));

    const std::pair<juce::Component*, juce::Rectangle<int>> children[] {
        { &e.trimKnob, { 56, 76, 120, 120 } },    { &e.balanceKnob, { 248, 120, 72, 72 } },
        { &e.meterHit, { 372, 60, 112, 202 } },   { &e.langButton, { 422, 10, 34, 28 } },
        { &e.infoButton, { 460, 10, 28, 28 } },   { &e.invLButton, { 16, 230, 108, 32 } },
        { &e.invRButton, { 130, 230, 108, 32 } }, { &e.monoButton, { 244, 230, 108, 32 } },
    };

    for (const auto& [child, bounds] : children)
    {
        EXPECT_EQ (child->getParentComponent(), &e.body);
        EXPECT_EQ (child->getBounds(), bounds) << child->getName();
    }

    EXPECT_EQ (e.trimValueArea, juce::Rectangle<int> (16, 196, 201, 24));
    EXPECT_EQ (e.balanceValueArea, juce::Rectangle<int> (217, 196, 135, 24));
    EXPECT_EQ (e.meterArea, juce::Rectangle<int> (372, 60, 112, 202));
    EXPECT_EQ (e.meterBarArea, juce::Rectangle<int> (406, 76, 78, 150));
    EXPECT_EQ (e.readoutArea, juce::Rectangle<int> (372, 234, 112, 28));
    EXPECT_EQ (e.valueBoxArea(), juce::Rectangle<int> (61, 196, 110, 24));
}

TEST (EditorLayout, ChildOrderPutsButtonsAboveTheMeterAndKnobs)
{
    EditorRunner r;
    auto& e = *r.editor;
    const juce::Component* expected[] { &e.trimKnob,   &e.balanceKnob, &e.valueEditor, &e.meterHit,  &e.invLButton,
                                        &e.invRButton, &e.monoButton,  &e.langButton,  &e.infoButton };

    ASSERT_EQ (e.body.getNumChildComponents(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (e.body.getChildComponent (i), expected[i]) << "child " << i;

    EXPECT_FALSE (e.valueEditor.isVisible());
    EXPECT_EQ (e.trimKnob.getAlpha(), 0.0f);
}

TEST (EditorLayout, BodyScalesWithTheWindowAndKeepsItsLayout)
{
    const std::pair<int, float> cases[] { { 400, 0.8f }, { 500, 1.0f }, { 800, 1.6f }, { 1000, 2.0f } };
    EditorRunner r;
    auto& e = *r.editor;

    for (const auto& [width, scale] : cases)
    {
        e.setSize (width, width * 3 / 5);
        EXPECT_EQ (e.body.getTransform(), juce::AffineTransform::scale (scale)) << width;
        EXPECT_EQ (e.body.getBounds(), juce::Rectangle<int> (0, 0, 500, 300));
        EXPECT_EQ (e.trimKnob.getBounds(), juce::Rectangle<int> (56, 76, 120, 120)) << width;
        EXPECT_EQ (e.meterArea, juce::Rectangle<int> (372, 60, 112, 202)) << width;
    }
}

TEST (EditorLayout, ConstrainerKeepsLimitsAndRatio)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> expected;
    };

    // clang-format off
    const Case cases[] {
        { 1000, 600, { 0, 0, 1000, 600 } }, { 200, 120, { 0, 0, 400, 240 } }, { 2000, 1200, { 0, 0, 1000, 600 } },
        { 600, 300, {} },                   { 800, 900, {} }, // off the ratio: only limits and ratio are fixed
    };
    // clang-format on

    EditorRunner r;
    auto* constrainer = r.editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 500.0 / 300.0);

    for (const auto& c : cases)
    {
        juce::Rectangle<int> bounds (0, 0, c.w, c.h);
        constrainer->checkBounds (bounds, r.editor->getBounds(), juce::Desktop::getInstance().getDisplays().getTotalBounds (true),
                                  false, false, true, true);
        EXPECT_LE (bounds.getWidth(), 1000);
        EXPECT_GE (bounds.getWidth(), 400);
        EXPECT_EQ (bounds.getWidth() * 3, bounds.getHeight() * 5) << c.w << " x " << c.h << " -> " << bounds.toString();

        if (! c.expected.isEmpty())
        {
            EXPECT_EQ (bounds, c.expected) << c.w << " x " << c.h;
        }
    }
}
