#pragma once

#include "processor/TrimRange.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

/** Loads the built plug-in bundles through JUCE's hosting layer, as a host would. */
struct PluginLoader
{
    static std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& fileOrId,
                                                            juce::PluginDescription* descriptionOut = nullptr,
                                                            double rate = 48000.0, int blockSize = 512)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, fileOrId);

        if (types.isEmpty())
            return nullptr;

        if (descriptionOut != nullptr)
            *descriptionOut = *types[0];

        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], rate, blockSize, error);
        return instance;
    }

    /** A hosted parameter by its name; formats differ in the order they list them. */
    static juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (100) == name)
                return p;

        return nullptr;
    }

    /** Sets the trim in dB as a host sets a value, inside a change gesture. */
    static void setTrimDb (juce::AudioPluginInstance& instance, float db)
    {
        auto* trim = parameter (instance, "Trim");
        if (trim == nullptr)
        {
            ADD_FAILURE() << "the host sees no parameter named Trim";
            return;
        }

        trim->beginChangeGesture();
        trim->setValueNotifyingHost ((db + kTrimLimitDb) / (2.0f * kTrimLimitDb));
        trim->endChangeGesture();
    }

    /** DORVI.vst3, three folders above the binary built inside it. */
    static juce::String vst3Bundle()
    {
        return juce::File (DORVI_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
    }
};
