/*
 * Builds, without the AAX SDK, the description an AAX host would receive from the plug-in. It
 * starts from fixed package and effect fields. It then counts the processor's meter parameters.
 * Next it tries every input and output pair of the offered stem formats against
 * checkBusesLayoutSupported. Each accepted pair becomes a component with its stem codes,
 * four-character IDs and default plug-in IDs.
 */
#include "support/AaxDescription.h"

namespace dorvi::aax
{

namespace
{
    // Puts the stem index in the upper 16 bits and the channel count in the lower ones; stemCode
    // (1, 2) is 0x00010002, which is 65538.
    constexpr std::uint32_t stemCode (std::uint32_t index, std::uint32_t channels) { return (index << 16) | channels; }

    juce::String fourCharCode (std::uint32_t code)
    {
        juce::String text;

        // Reads the bytes from most to least significant, so 0x41424344 becomes "ABCD".
        for (int shift = 24; shift >= 0; shift -= 8)
            text << static_cast<char> ((code >> shift) & 0xffu);

        return text;
    }

    // JUCE's list of AAX layouts; a layout's index here is its character in the plug-in ID.
    const std::vector<juce::AudioChannelSet>& idLayouts()
    {
        // Index 0 is disabled, so a layout missing from this list gets the same character as a
        // disabled one.
        static const std::vector<juce::AudioChannelSet> layouts {
            juce::AudioChannelSet::disabled(),
            juce::AudioChannelSet::mono(),
            juce::AudioChannelSet::stereo(),
            juce::AudioChannelSet::createLCR(),
            juce::AudioChannelSet::createLCRS(),
            juce::AudioChannelSet::quadraphonic(),
            juce::AudioChannelSet::create5point0(),
            juce::AudioChannelSet::create5point1(),
            juce::AudioChannelSet::create6point0(),
            juce::AudioChannelSet::create6point1(),
            juce::AudioChannelSet::create7point0(),
            juce::AudioChannelSet::create7point1(),
            juce::AudioChannelSet::create7point0SDDS(),
            juce::AudioChannelSet::create7point1SDDS(),
            juce::AudioChannelSet::create7point0point2(),
            juce::AudioChannelSet::create7point1point2(),
            juce::AudioChannelSet::ambisonic (1),
            juce::AudioChannelSet::ambisonic (2),
            juce::AudioChannelSet::ambisonic (3),
        };
        return layouts;
    }
} // namespace

const std::vector<StemFormat>& stemFormats()
{
    // The formats a host without feature information is offered (stem index 12 and below).
    static const std::vector<StemFormat> formats {
        { juce::AudioChannelSet::mono(), stemCode (0, 1) },
        { juce::AudioChannelSet::stereo(), stemCode (1, 2) },
        { juce::AudioChannelSet::createLCR(), stemCode (2, 3) },
        { juce::AudioChannelSet::createLCRS(), stemCode (3, 4) },
        { juce::AudioChannelSet::quadraphonic(), stemCode (4, 4) },
        { juce::AudioChannelSet::create5point0(), stemCode (5, 5) },
        { juce::AudioChannelSet::create5point1(), stemCode (6, 6) },
        { juce::AudioChannelSet::create6point0(), stemCode (7, 6) },
        { juce::AudioChannelSet::create6point1(), stemCode (8, 7) },
        { juce::AudioChannelSet::create7point0SDDS(), stemCode (9, 7) },
        { juce::AudioChannelSet::create7point1SDDS(), stemCode (10, 8) },
        { juce::AudioChannelSet::create7point0(), stemCode (11, 7) },
        { juce::AudioChannelSet::create7point1(), stemCode (12, 8) },
    };
    return formats;
}

juce::String pluginId (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output, bool audioSuite)
{
    static const char* alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const auto& layouts = idLayouts();

    auto indexOf = [&] (const juce::AudioChannelSet& set) {
        const auto found = std::find (layouts.begin(), layouts.end(), set);
        // A layout not in the list maps to 0, the index of disabled.
        return found == layouts.end() ? 0 : static_cast<int> (found - layouts.begin());
    };

    juce::String id ("j");
    // With mono in and stereo out on native, the ID is 'j', 'c', alphabet[1] 'b', alphabet[2] 'c',
    // giving "jcbc"; all 19 indices fit within the 62-character alphabet.
    id << (audioSuite ? 'y' : 'c') << alphabet[indexOf (input)] << alphabet[indexOf (output)];
    return id;
}

Collection describe (juce::AudioProcessor& processor)
{
    Collection collection;
    collection.manufacturerName = JucePlugin_Manufacturer;
    collection.packageNames = { JucePlugin_Desc, JucePlugin_Name };
    collection.packageVersion = static_cast<std::uint32_t> (JucePlugin_VersionCode);

    auto& effect = collection.effect;
    effect.identifier = JUCE_STRINGIFY (JucePlugin_AAXIdentifier);
    effect.names = processor.getAlternateDisplayNames();
    effect.names.insert (0, JucePlugin_Name);
    // JUCE keeps the first of each case-sensitive duplicate, so the plug-in name inserted at 0
    // stays first.
    effect.names.removeDuplicates (false);
    effect.category = JucePlugin_AAXCategory;

    for (auto* parameter : processor.getParameters())
        if ((static_cast<int> (parameter->getCategory()) >> 16) == 2) // JUCE's meter categories
            ++effect.meters;

    for (const auto& in : stemFormats())
    {
        for (const auto& out : stemFormats())
        {
            // Starting from the current layout leaves every bus but the two main ones as they are;
            // 13 by 13 gives 169 pairs to try.
            auto layout = processor.getBusesLayout();
            layout.getChannelSet (true, 0) = in.channels;
            layout.getChannelSet (false, 0) = out.channels;

            // Pairs the processor refuses get no component, so components follow input-major order
            // over only the supported pairs.
            if (! processor.checkBusesLayoutSupported (layout))
                continue;

            Component component;
            component.input = in;
            component.output = out;
            component.manufacturerId = fourCharCode (JucePlugin_AAXManufacturerCode);
            component.productId = fourCharCode (JucePlugin_AAXProductId);
            component.nativeId = pluginId (in.channels, out.channels, false);
            component.audioSuiteId = pluginId (in.channels, out.channels, true);
            // Counts one MIDI node for MIDI in and one for MIDI out, so the value is 0, 1 or 2.
            component.midiNodes = (processor.acceptsMidi() ? 1 : 0) + (processor.producesMidi() ? 1 : 0);
            component.meters = effect.meters;
            effect.components.push_back (component);
        }
    }

    return collection;
}

} // namespace dorvi::aax
