/*
 * Pins the editor's geometry. EditorLayout::of yields fixed design-space rectangles for a 500 ×
 * 300 face. The editor places its children in a body component at those bounds, and a transform on
 * the body scales the whole face to the window. The tests cover the rectangles, the parenting and
 * z-order of the children, the scale at each width, how a window off the 5:3 ratio shows the face,
 * and the limits and ratio the resize constrainer enforces.
 */
#include "support/EditorRunner.h"

#include <gtest/gtest.h>

TEST (EditorLayout, DesignSpaceAreas)
{
    // 500 × 300 is the face at scale 1, so every rectangle below is in design units.
    const auto l = EditorLayout::of (500, 300);
    using R = juce::Rectangle<int>;

    // clang-format off
    const std::pair<const char*, std::pair<R, R>> areas[] {
        { "header",           { l.header,           { 0, 0, 500, 48 } } },
        { "footer",           { l.footer,           { 0, 274, 500, 26 } } },
        { "infoButton",       { l.infoButton,       { 460, 10, 28, 28 } } },
        { "langButton",       { l.langButton,       { 422, 10, 34, 28 } } },
        { "trimKnob",         { l.trimKnob,         { 56, 76, 120, 120 } } },
        { "balanceKnob",      { l.balanceKnob,      { 248, 120, 72, 72 } } },
        { "invLButton",       { l.invLButton,       { 16, 230, 108, 32 } } },
        { "invRButton",       { l.invRButton,       { 130, 230, 108, 32 } } },
        { "monoButton",       { l.monoButton,       { 244, 230, 108, 32 } } },
        { "trimValueArea",    { l.trimValueArea,    { 16, 196, 201, 24 } } },
        { "balanceValueArea", { l.balanceValueArea, { 217, 196, 135, 24 } } },
        { "valueBoxArea",     { l.valueBoxArea,     { 61, 196, 110, 24 } } },
        { "meterArea",        { l.meterArea,        { 372, 60, 112, 202 } } },
        { "meterBarArea",     { l.meterBarArea,     { 406, 76, 78, 150 } } },
        { "readoutArea",      { l.readoutArea,      { 372, 234, 112, 28 } } },
    };
    // clang-format on

    for (const auto& [name, rects] : areas)
        EXPECT_EQ (rects.first, rects.second) << name;
}

TEST (EditorLayout, ChildrenSitWhereTheLayoutPutsThemInsideTheBody)
{
    EditorRunner r;
    auto& e = *r.editor;
    EXPECT_EQ (e.getWidth(), 500);
    EXPECT_EQ (e.getHeight(), 300);
    // At scale 1 the body sits at the design size in its parent, so child bounds can be compared
    // with layout rectangles directly.
    EXPECT_EQ (e.body.getBounds(), juce::Rectangle<int> (0, 0, 500, 300));

    const auto& l = e.layout;
    const std::pair<juce::Component*, juce::Rectangle<int>> children[] {
        { &e.trimKnob, l.trimKnob },     { &e.balanceKnob, l.balanceKnob }, { &e.meterHit, l.meterArea },
        { &e.langButton, l.langButton }, { &e.infoButton, l.infoButton },   { &e.invLButton, l.invLButton },
        { &e.invRButton, l.invRButton }, { &e.monoButton, l.monoButton },
    };

    for (const auto& [child, bounds] : children)
    {
        // Each child must hang off the body, not the editor, for the body's transform to scale it.
        EXPECT_EQ (child->getParentComponent(), &e.body);
        EXPECT_EQ (child->getBounds(), bounds) << child->getName();
    }

    // The value box is not among these children; the editor reports its area through valueBoxArea,
    // which lies inside trimValueArea (61..171 within 16..217).
    EXPECT_EQ (e.valueBoxArea(), l.valueBoxArea);
}

TEST (EditorLayout, ChildOrderPutsButtonsAboveTheMeterAndKnobs)
{
    EditorRunner r;
    auto& e = *r.editor;
    const juce::Component* expected[] { &e.trimKnob,   &e.balanceKnob, &e.valueEditor, &e.meterHit,  &e.invLButton,
                                        &e.invRButton, &e.monoButton,  &e.langButton,  &e.infoButton };

    // Children are indexed in z-order, later above earlier, so the buttons sit on top of the
    // meter's hit area and the knobs; any extra child would shift every index after it.
    ASSERT_EQ (e.body.getNumChildComponents(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (e.body.getChildComponent (i), expected[i]) << "child " << i;

    // The editor for typed values starts hidden, and the trim knob is fully transparent.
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
        // Scale is width / 500: 400 → 0.8, 1000 → 2.0, while the body's own bounds and the layout
        // stay in design units.
        EXPECT_EQ (e.body.getTransform(), juce::AffineTransform::scale (scale)) << width;
        EXPECT_EQ (e.body.getBounds(), juce::Rectangle<int> (0, 0, 500, 300));
        EXPECT_EQ (e.trimKnob.getBounds(), juce::Rectangle<int> (56, 76, 120, 120)) << width;
        EXPECT_EQ (e.layout.meterArea, juce::Rectangle<int> (372, 60, 112, 202)) << width;
    }
}

// A host may size the window off the ratio (Ardour's frame can be dragged to any shape): the
// whole face shows, at the largest 5:3 that fits, centred. It was scaled to the width and its
// bottom cut off.
TEST (EditorLayout, AWindowOffTheRatioShowsTheWholeFaceCentred)
{
    // 640 × 340 is bound by height (face 566.7 × 340, left edge at 36.7), 520 × 500 by width (face
    // 520 × 312, top at 94), 500 × 300 fits exactly, and 401 × 600 is tall.
    const std::pair<int, int> sizes[] { { 640, 340 }, { 520, 500 }, { 500, 300 }, { 1000, 400 }, { 401, 600 } };
    EditorRunner r;
    auto& e = *r.editor;

    for (const auto& [width, height] : sizes)
    {
        e.setBounds (0, 0, width, height);
        ASSERT_EQ (e.getWidth(), width);
        // Bounds in the parent include the body's transform, so this is the face as placed in the
        // window.
        const auto face = e.body.getBoundsInParent().toFloat();
        const auto where = testing::Message() << width << " x " << height << ": the face at " << face.toString();

        // The half-pixel margin absorbs rounding of the transformed edges.
        EXPECT_TRUE (e.getLocalBounds().toFloat().expanded (0.5f).contains (face)) << where;
        EXPECT_NEAR (face.getWidth() / face.getHeight(), 5.0 / 3.0, 0.01) << where;
        // The largest fit fills the window in one dimension to within a pixel.
        EXPECT_TRUE (std::abs (face.getWidth() - static_cast<float> (width)) <= 1.0f
                     || std::abs (face.getHeight() - static_cast<float> (height)) <= 1.0f)
            << where << " is not the largest that fits";
        EXPECT_NEAR (face.getCentreX(), width / 2.0, 1.0) << where;
        EXPECT_NEAR (face.getCentreY(), height / 2.0, 1.0) << where;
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
    // The ratio is 5:3, the design face's own shape.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 500.0 / 300.0);

    for (const auto& c : cases)
    {
        juce::Rectangle<int> bounds (0, 0, c.w, c.h);
        // The four flags mark the bottom and right edges as dragged and the top and left as fixed,
        // so the corner at (0, 0) stays put.
        constrainer->checkBounds (bounds, r.editor->getBounds(), juce::Desktop::getInstance().getDisplays().getTotalBounds (true),
                                  false, false, true, true);
        EXPECT_LE (bounds.getWidth(), 1000);
        EXPECT_GE (bounds.getWidth(), 400);
        // An integer check of exact 5:3: 400 × 240 gives 1200 on both sides.
        EXPECT_EQ (bounds.getWidth() * 3, bounds.getHeight() * 5) << c.w << " x " << c.h << " -> " << bounds.toString();

        // Off-ratio inputs carry an empty expected rectangle and skip the exact comparison, so
        // only the limits and ratio above are held for them.
        if (! c.expected.isEmpty())
        {
            EXPECT_EQ (bounds, c.expected) << c.w << " x " << c.h;
        }
    }
}
