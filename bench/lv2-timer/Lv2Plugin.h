#pragma once

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lv2timer
{

/** One LV2 plug-in instance driven the way a host drives it: lilv finds and instantiates it
    with the features a plain host offers (URID map, options with the block sizes, bounded
    block length), every port is connected to a buffer of ours, and values are changed either
    on a control port or, for plug-ins that take their parameters as messages, by a patch:Set
    at the start of the next run. Single-threaded: the timer does everything on one thread. */
class Lv2Plugin
{
public:
    struct Setting
    {
        std::string name;
        float value = 0.0f;
    };

    /** Loads the plug-ins of LV2_PATH (or lilv's default folders) and instantiates `uri`;
        `error()` says why when `ready()` is false. */
    Lv2Plugin (const std::string& uri, double sampleRate, int maxBlock);
    ~Lv2Plugin();

    bool ready() const { return instance != nullptr; }
    const std::string& error() const { return failure; }

    int numAudioInputs() const { return static_cast<int> (audioIn.size()); }
    int numAudioOutputs() const { return static_cast<int> (audioOut.size()); }
    float* input (int channel) { return audioIn[static_cast<size_t> (channel)].data(); }
    const float* output (int channel) const { return audioOut[static_cast<size_t> (channel)].data(); }

    /** A control input port's symbol or the last part of a parameter's URI; false when the
        plug-in has neither by that name. Takes effect at the next run. */
    bool set (const std::string& name, float value);

    void run (int frames);

    /** Ports and parameters, with their ranges, one per line. */
    std::string describe() const;

private:
    struct Parameter
    {
        LV2_URID urid = 0;
        std::string uri;
    };

    LV2_URID map (const char* uri);
    void connectPorts (int maxBlock);
    void findParameters();
    void writePendingMessages();

    std::string failure;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    std::map<std::string, LV2_URID> urids;
    std::vector<std::string> uris;
    LV2_URID_Map mapFeature {};
    LV2_URID_Unmap unmapFeature {};
    std::vector<LV2_Options_Option> options;
    int32_t maxBlockLength = 0, minBlockLength = 0, sequenceSize = 0;
    float rate = 0.0f;

    std::vector<std::vector<float>> audioIn, audioOut, cv;
    std::vector<float> controls;
    std::map<std::string, uint32_t> controlInputs;
    std::vector<std::vector<uint64_t>> atomIn, atomOut; // 64-bit words: atoms are 8-byte aligned
    std::map<std::string, Parameter> parameters;
    std::vector<Setting> pending;
};

} // namespace lv2timer
