/*
 * Implements the strip REAPER embeds in its panels through the VST3 extension interface. REAPER
 * gets the view by asking queryIEditController for its interface ID, then sends every request
 * through embed_message, which routes painting to Impl::paint and pointer events to Impl::mouse.
 * Painting advances the bar's fall, renders a StripFace into a JUCE image and copies it row by row
 * into REAPER's bitmap. Mouse handling turns drags, Alt+clicks, double-clicks and wheel turns into
 * trim changes wrapped in host gestures, and clicks on the readout or bar reset the held peak.
 */
#include "embed/DorviEmbedImpl.h"

#include "embed/EmbedLayout.h"
#include "embed/StripFace.h"
#include "processor/PluginProcessor.h"
#include "ui/MeterScale.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr Steinberg::tresult kOk = 0;
constexpr Steinberg::tresult kNoSuchInterface = -1;
// A drag over this many logical units of height covers the trim's whole range; the fine value
// applies while Shift is held.
constexpr float kDragUnits = 200.0f, kFineDragUnits = 2000.0f;
constexpr float kWheelDb = 0.5f, kFineWheelDb = 0.1f;

bool isEmbedInterface (const Steinberg::TUID id)
{
    // Compares every byte of the ID, so only REAPER's exact embed interface matches.
    return std::memcmp (id, reaper::kEmbedInterfaceId, sizeof reaper::kEmbedInterfaceId) == 0;
}

bool inside (juce::Rectangle<float> r, juce::Point<float> p)
{
    // Half-open: a point on the right or bottom edge lies outside.
    return p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() && p.y < r.getBottom();
}
} // namespace

//==============================================================================
DorviEmbed::DorviEmbed (DorviAudioProcessor& processor) : impl (std::make_unique<Impl> (*this, processor)) {}

DorviEmbed::~DorviEmbed() = default;

juce::VST3ClientExtensions* DorviEmbed::extensions() noexcept { return impl.get(); }

//==============================================================================
DorviEmbed::Impl::Impl (DorviEmbed& owner, DorviAudioProcessor& p) : processor (p), view (owner) {}

DorviEmbed::Impl::~Impl() = default;

int32_t DorviEmbed::Impl::queryIEditController (const Steinberg::TUID interfaceId, void** obj)
{
    if (isEmbedInterface (interfaceId))
    {
        // The extra reference goes to the caller along with the pointer, as COM-style queries
        // require.
        view.addRef();
        *obj = &view;
        return kOk;
    }

    *obj = nullptr;
    return kNoSuchInterface;
}

//==============================================================================
DorviEmbed::Impl::Ui::Ui (DorviEmbed& ownerEmbed) : owner (&ownerEmbed) {}

DorviEmbed::Impl::Ui::~Ui() = default;

Steinberg::tresult PLUGIN_API DorviEmbed::Impl::Ui::queryInterface (const Steinberg::TUID interfaceId, void** obj)
{
    if (isEmbedInterface (interfaceId))
    {
        addRef();
        *obj = this;
        return kOk;
    }

    *obj = nullptr;
    return kNoSuchInterface;
}

// Counting only: neither this nor release ever deletes, since the view is a member of Impl.
Steinberg::uint32 PLUGIN_API DorviEmbed::Impl::Ui::addRef() { return static_cast<Steinberg::uint32> (++refCount); }

Steinberg::uint32 PLUGIN_API DorviEmbed::Impl::Ui::release() { return static_cast<Steinberg::uint32> (--refCount); }

Steinberg::TPtrInt DorviEmbed::Impl::Ui::embed_message (int msg, Steinberg::TPtrInt parm2, Steinberg::TPtrInt parm3)
{
    auto& impl = *owner->impl;
    // Every message has parm3 read as drawing info; getSizeHints reads the same parameter as its
    // hints instead.
    const auto* info = reinterpret_cast<const reaper::DrawInfo*> (parm3);

    switch (msg)
    {
        // Answers yes to every isSupported query, whatever it asks about.
        case reaper::message::isSupported: return 1;

        case reaper::message::paint:
            return static_cast<Steinberg::TPtrInt> (impl.paint (reinterpret_cast<reaper::Bitmap*> (parm2), info));

        case reaper::message::getSizeHints:
        {
            auto* hints = reinterpret_cast<reaper::SizeHints*> (parm3);
            if (hints == nullptr)
                return 0;

            hints->preferredAspect = 0x00030000; // 3:1
            hints->minimumAspect = 0x00008000; // 1:2
            hints->minWidth = 40;
            hints->minHeight = 20;
            hints->maxWidth = 400;
            hints->maxHeight = 200;
            return 1;
        }

        case reaper::message::mouseMove:
        case reaper::message::leftButtonDown:
        case reaper::message::leftButtonUp:
        case reaper::message::leftButtonDoubleClick:
        // Each pointer message goes to mouse, which returns 0 when it does not handle the event.
        case reaper::message::mouseWheel: return static_cast<Steinberg::TPtrInt> (impl.mouse (msg, info));

        default: return 0;
    }
}

//==============================================================================
void DorviEmbed::Impl::advanceMeter()
{
    const float dt = ui::meterScale::secondsSince (lastPaintMs, clock());
    // Exchanging with zero takes each block's peak exactly once; the louder channel feeds the
    // single bar.
    const float peak = juce::jmax (processor.embedPeak[0].exchange (0.0f), processor.embedPeak[1].exchange (0.0f));
    shownDb = ui::meterScale::afterFall (shownDb, dt, peak);
}

std::intptr_t DorviEmbed::Impl::paint (reaper::Bitmap* bitmap, const reaper::DrawInfo* info)
{
    if (bitmap == nullptr || info == nullptr)
        return 0;

    const int width = bitmap->getWidth(), height = bitmap->getHeight(), rowSpan = bitmap->getRowSpan();
    auto* bits = bitmap->getBits();

    // Rows narrower than the picture would put it outside the bitmap: nothing is drawn.
    if (width <= 0 || height <= 0 || rowSpan < width || bits == nullptr)
        return 0;

    // The bar keeps falling whether or not anything is drawn.
    advanceMeter();

    const auto layout = EmbedLayout::of (*info);
    const auto& trimParam = *processor.trimParam;
    const float trim = trimParam.get();
    const float maxLinear = processor.peakMax.load();
    const auto readout = StripFace::readoutText (maxLinear);

    // The key holds everything the picture depends on: the trim to two decimals, the readout text,
    // the bar in half-dB steps clamped at −60, the size and the scale. A bar at −12.3 dB gives
    // round(−24.6) = −25; every level below −60 gives −120, so a bar still falling under the scale
    // leaves the key unchanged.
    const auto key = juce::String (static_cast<double> (trim), 2) + "|" + readout + "|"
                     + juce::String (juce::roundToInt (2.0f * juce::jmax (shownDb, -60.0f))) + "|" + juce::String (width) + "x"
                     + juce::String (height) + "|" + juce::String (static_cast<double> (layout.scale), 0);

    // An optional paint whose key matches the last one returns without touching the bitmap.
    if ((info->flags & reaper::kOptionalPaint) != 0 && key == lastKey)
        return 0;

    lastKey = key;

    StripFace face;
    face.trimDb = trim;
    face.trimProportion = trimParam.convertTo0to1 (trim);
    face.maxLinear = maxLinear;
    face.barDb[0] = shownDb;

    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        // The layout is in logical units; scaling the graphics context maps it onto the bitmap's
        // pixels.
        g.addTransform (juce::AffineTransform::scale (layout.scale));
        face.paint (g, layout);
    }

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const bool flipped = bitmap->isFlipped();

    for (int row = 0; row < height; ++row)
    {
        // A flipped bitmap gets the image's first row written to its last line.
        const auto target = static_cast<size_t> (flipped ? height - 1 - row : row);
        // Copies width × 4 bytes per row, one 32-bit ARGB pixel each, from the JUCE image into
        // REAPER's bitmap.
        std::memcpy (bits + target * static_cast<size_t> (rowSpan), pixels.getLinePointer (row), static_cast<size_t> (width) * 4);
    }

    return 1;
}

//==============================================================================
void DorviEmbed::Impl::setTrim (float db)
{
    auto& trim = *processor.trimParam;
    trim.setValueNotifyingHost (trim.convertTo0to1 (db));
}

std::intptr_t DorviEmbed::Impl::mouse (int msg, const reaper::DrawInfo* info)
{
    if (info == nullptr)
        return 0;

    const auto layout = EmbedLayout::of (*info);
    // REAPER's mouse position is in pixels; dividing by the scale puts it in the layout's logical
    // units.
    const juce::Point<float> pointer (static_cast<float> (info->mouseX) / layout.scale,
                                      static_cast<float> (info->mouseY) / layout.scale);
    const auto mods = modifiers();
    auto& trim = *processor.trimParam;

    switch (msg)
    {
        case reaper::message::leftButtonDown:
            if (inside (layout.knob, pointer))
            {
                // The gesture opens before either branch; Alt+click closes it at once after
                // resetting to 0 dB.
                trim.beginChangeGesture();

                if (mods.isAltDown())
                {
                    setTrim (0.0f);
                    trim.endChangeGesture();
                }
                else
                {
                    // The gesture stays open until the button comes up.
                    dragging = true;
                    dragLastY = pointer.y;
                    // The drag starts from the current trim and accumulates from here, so where on
                    // the knob the press lands does not matter.
                    dragValue = trim.get();
                }

                return reaper::kHandledRepaint;
            }

            if (inside (layout.line2, pointer) || inside (layout.bar, pointer))
            {
                // A click on the readout line or the bar clears the held maximum.
                processor.peakMax.exchange (0.0f);
                return reaper::kHandledRepaint;
            }

            return 0;

        case reaper::message::mouseMove:
        {
            if (! dragging)
                return 0;

            const auto& range = trim.getNormalisableRange();
            const float units = mods.isShiftDown() ? kFineDragUnits : kDragUnits;
            // Moving up raises the trim: for a 48 dB range, 1 unit up adds 48 / 200 = 0.24 dB, or
            // 0.024 dB with Shift, and the sum is clamped to the range on each move.
            dragValue =
                juce::jlimit (range.start, range.end, dragValue + (dragLastY - pointer.y) * (range.end - range.start) / units);
            dragLastY = pointer.y;
            setTrim (dragValue);
            return reaper::kHandledRepaint;
        }

        case reaper::message::leftButtonUp:
            // Only a drag ends a gesture here, so a release after an Alt+click or a reset click is
            // ignored.
            if (! dragging)
                return 0;

            dragging = false;
            trim.endChangeGesture();
            return reaper::kHandledRepaint;

        case reaper::message::leftButtonDoubleClick:
            if (! inside (layout.knob, pointer))
                return 0;

            // A double-click on the knob resets to 0 dB in a gesture of its own.
            trim.beginChangeGesture();
            setTrim (0.0f);
            trim.endChangeGesture();
            return reaper::kHandledRepaint;

        case reaper::message::mouseWheel:
        {
            // A wheel amount of 120 counts as one step, so 240 with Shift held moves the trim by 2
            // × 0.1 = 0.2 dB; the wheel works anywhere in the strip, not only over the knob.
            const float steps = static_cast<float> (info->mouseWheelAmount) / 120.0f;
            trim.beginChangeGesture();
            const auto& range = trim.getNormalisableRange();
            setTrim (juce::jlimit (range.start, range.end, trim.get() + steps * (mods.isShiftDown() ? kFineWheelDb : kWheelDb)));
            trim.endChangeGesture();
            return reaper::kHandledRepaint;
        }

        default: return 0;
    }
}
