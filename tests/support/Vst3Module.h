/*
 * Loads a VST3 module with dlopen and drives it as a host would, using minimal host objects: an
 * application, parameter queues and changes, and a memory stream. Plugin's constructor goes from
 * module entry to factory, component, controller and their connection, stopping at the first
 * failure. It reaches the processor only when every step worked, so ready() tells whether the
 * whole chain exists. After startProcessing succeeds, process runs blocks in place and getState
 * and setState move chunks through MemoryStream. The destructor undoes the steps in reverse.
 */
#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wzero-as-null-pointer-constant", "-Wsign-conversion", "-Wextra-semi",
                                     "-Wnon-virtual-dtor", "-Wunused-parameter")
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <vector>

/** A bare VST3 host as REAPER is one: it opens the module itself, makes the component and the
    edit controller from the module's factory, connects them, and runs audio through the
    component's IAudioProcessor. Nothing of JUCE's own hosting layer is involved. */
namespace vst3host
{

using namespace Steinberg;

/** FUnknown for objects the test owns: no reference counting, no other interfaces. */
#define VST3HOST_PLAIN_FUNKNOWN                                         \
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override \
    {                                                                   \
        *obj = nullptr;                                                 \
        return kNoInterface;                                            \
    }                                                                   \
    uint32 PLUGIN_API addRef() override { return 1; }                   \
    uint32 PLUGIN_API release() override { return 1; }

struct HostApplication : Vst::IHostApplication
{
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* text = "DORVI tests";
        // The loop runs through the terminating null, so the name is ended inside the
        // 128-character buffer.
        for (size_t i = 0; i <= std::strlen (text); ++i)
            name[i] = static_cast<Vst::TChar> (text[i]);
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        // Every request for a host-made object is refused.
        return kResultFalse;
    }

    VST3HOST_PLAIN_FUNKNOWN
};

struct ParamQueue : Vst::IParamValueQueue
{
    explicit ParamQueue (Vst::ParamID paramId) : id (paramId) {}

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32> (points.size()); }

    // index must lie in 0 to getPointCount() - 1.
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        offset = points[static_cast<size_t> (index)].first;
        value = points[static_cast<size_t> (index)].second;
        return kResultOk;
    }

    tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
    {
        // Points are kept in the order added, never sorted by offset; index receives the new
        // point's position.
        points.emplace_back (offset, value);
        index = static_cast<int32> (points.size()) - 1;
        return kResultOk;
    }

    VST3HOST_PLAIN_FUNKNOWN

    Vst::ParamID id;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

struct ParamChanges : Vst::IParameterChanges
{
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32> (queues.size()); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return queues[static_cast<size_t> (index)].get();
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        // Always appends a new queue, even for an id already present; process looks for an
        // existing queue first, so each parameter gets one. Queues sit behind unique_ptr, so
        // pointers already handed out stay valid as the vector grows.
        queues.push_back (std::make_unique<ParamQueue> (id));
        index = static_cast<int32> (queues.size()) - 1;
        return queues.back().get();
    }

    VST3HOST_PLAIN_FUNKNOWN

    std::vector<std::unique_ptr<ParamQueue>> queues;
};

/** A host's in-memory stream for getState / setState. */
struct MemoryStream : IBStream
{
    MemoryStream() = default;
    explicit MemoryStream (const juce::MemoryBlock& data) : block (data) {}

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Reads are clamped to what is left. With 10 bytes and position 8, asking for 4 gives 2
        // and leaves position at 10; a read at the end returns kResultOk with 0 bytes.
        const auto available = static_cast<int64> (block.getSize()) - position;
        const auto n = static_cast<int32> (juce::jlimit<int64> (0, numBytes, available));
        if (n > 0)
            std::memcpy (buffer, static_cast<const char*> (block.getData()) + position, static_cast<size_t> (n));
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        // Writing past the end grows the block first, so a write at the end appends.
        if (position + numBytes > static_cast<int64> (block.getSize()))
            block.setSize (static_cast<size_t> (position + numBytes));
        std::memcpy (static_cast<char*> (block.getData()) + position, buffer, static_cast<size_t> (numBytes));
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // Any mode other than set and current counts from the end, and the target is clamped to
        // the block. With 100 bytes, seeking -10 from the end lands on 90, and seeking past either
        // end stops at 100 or 0.
        const auto base = mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? position : static_cast<int64> (block.getSize()));
        position = juce::jlimit<int64> (0, static_cast<int64> (block.getSize()), base + pos);
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = position;
        return kResultOk;
    }

    VST3HOST_PLAIN_FUNKNOWN

    juce::MemoryBlock block;
    int64 position = 0;
};

#undef VST3HOST_PLAIN_FUNKNOWN

/** The loaded module, its component and controller, connected and ready to process stereo. */
class Plugin
{
public:
    explicit Plugin (const juce::String& binary)
    {
        // RTLD_NOW resolves every symbol at load time, so a module with an unresolvable symbol
        // fails here rather than in the middle of a test.
        handle = ::dlopen (binary.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;

        // ModuleEntry is called when the module exports it; its result is not checked.
        if (auto* entry = reinterpret_cast<bool (*) (void*)> (::dlsym (handle, "ModuleEntry")))
            entry (handle);

        auto* getFactory = reinterpret_cast<IPluginFactory* (*) ()> (::dlsym (handle, "GetPluginFactory"));
        factory = getFactory != nullptr ? getFactory() : nullptr;
        if (factory == nullptr)
            return;

        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
        }

        // Each early return leaves processor null, so ready() is false, and the destructor
        // releases whatever was made.
        if (component == nullptr || component->initialize (&host) != kResultOk)
            return;

        // The controller is made from the class the component names and is initialised with the
        // same host object.
        TUID controllerId;
        if (component->getControllerClassId (controllerId) != kResultOk
            || factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller))
                   != kResultOk
            || controller->initialize (&host) != kResultOk)
            return;

        // Connected as a host connects them: the controller finds the processor through this.
        component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));
        if (componentPoint == nullptr || controllerPoint == nullptr)
            return;

        // Each side is connected to the other, so messages can pass both ways.
        controllerPoint->connect (componentPoint);
        componentPoint->connect (controllerPoint);

        // Queried last: a non-null processor means every earlier step succeeded.
        component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
    }

    ~Plugin()
    {
        // Processing stops before the component is deactivated, the reverse of startProcessing;
        // only a fully built plug-in gets here.
        if (processor != nullptr)
        {
            processor->setProcessing (false);
            component->setActive (false);
            processor->release();
        }

        // The points are disconnected before either object is terminated, and each connection
        // point obtained through queryInterface is then released.
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }

        for (FUnknown* p : { static_cast<FUnknown*> (componentPoint), static_cast<FUnknown*> (controllerPoint) })
            if (p != nullptr)
                p->release();

        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }

        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }

        if (factory != nullptr)
            factory->release();

        if (handle != nullptr)
        {
            // ModuleExit runs before dlclose, so none of the module's code is called after it is
            // unloaded.
            if (auto* exit = reinterpret_cast<bool (*)()> (::dlsym (handle, "ModuleExit")))
                exit();
            ::dlclose (handle);
        }
    }

    bool ready() const { return processor != nullptr; }

    bool startProcessing (double rate, int blockSize)
    {
        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, rate };
        // The calls run in a host's order, and && stops at the first failure, leaving the rest
        // undone. setBusArrangements must answer kResultTrue and the others kResultOk, with one
        // stereo input and one stereo output bus.
        return processor->setBusArrangements (&stereo, 1, &stereo, 1) == kResultTrue
               && processor->setupProcessing (setup) == kResultOk
               && component->activateBus (Vst::kAudio, Vst::kInput, 0, true) == kResultOk
               && component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultOk
               && component->setActive (true) == kResultOk && processor->setProcessing (true) == kResultOk;
    }

    /** An automation point as a host gives it: a normalised value at an offset in the block. */
    struct Point
    {
        Vst::ParamID id;
        int32 offset;
        Vst::ParamValue value;
    };

    /** One stereo block in place, with these automation points (each parameter's in the order
        given); what the plug-in reports of its parameters goes to the controller, as a host
        passes it on. */
    bool process (float* left, float* right, int numSamples, const std::vector<Point>& points = {})
    {
        float* channels[] { left, right };
        Vst::AudioBusBuffers in {}, out {};
        in.numChannels = out.numChannels = 2;
        // Input and output share the same channel pointers, so the plug-in processes in place and
        // the caller's arrays hold the result.
        in.channelBuffers32 = out.channelBuffers32 = channels;

        ParamChanges inputChanges, outputChanges;
        for (const auto& point : points)
        {
            ParamQueue* queue = nullptr;
            // One queue per parameter: points for an id already seen join its queue, keeping the
            // order given.
            for (auto& q : inputChanges.queues)
                if (q->id == point.id)
                    queue = q.get();

            int32 index = 0;
            if (queue == nullptr)
                queue = static_cast<ParamQueue*> (inputChanges.addParameterData (point.id, index));
            queue->addPoint (point.offset, point.value, index);
        }

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        data.inputParameterChanges = &inputChanges;
        data.outputParameterChanges = &outputChanges;

        const bool ok = processor->process (data) == kResultOk;

        // Only the last point of each output queue reaches the controller, as the value at the end
        // of the block.
        for (auto& queue : outputChanges.queues)
            if (! queue->points.empty())
                controller->setParamNormalized (queue->id, queue->points.back().second);

        return ok;
    }

    juce::MemoryBlock getState()
    {
        MemoryStream stream;
        component->getState (&stream);
        // getState's result is not checked; the block holds whatever the component wrote.
        return stream.block;
    }

    /** Restores a state as a host does: into the component, then the controller. */
    tresult setState (const juce::MemoryBlock& chunk)
    {
        // Two streams over copies of the chunk, each starting at position 0, so the controller
        // reads from the start however far the component read.
        MemoryStream forComponent (chunk), forController (chunk);
        const auto result = component->setState (&forComponent);
        controller->setComponentState (&forController);
        // Only the component's result is returned; the controller's is not checked.
        return result;
    }

    /** The gain now applied: a constant 1.0 run past the 20 ms fade. */
    float measureGain (int blockSize = 512)
    {
        std::vector<float> left, right;
        // Three blocks, refilled with 1.0 each time because processing overwrites them in place.
        // At 48 kHz, three blocks of 512 span 32 ms, past the 20 ms fade.
        for (int i = 0; i < 3; ++i)
        {
            left.assign (static_cast<size_t> (blockSize), 1.0f);
            right.assign (static_cast<size_t> (blockSize), 1.0f);
            process (left.data(), right.data(), blockSize);
        }
        // With an input of 1.0, the last left sample is the gain itself.
        return left.back();
    }

    /** The controller's ID of the parameter with this title. */
    Vst::ParamID parameterId (const juce::String& title) const
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            // getParameterInfo's result is not checked; the zeroed info keeps the title from
            // holding leftover memory.
            Vst::ParameterInfo info {};
            controller->getParameterInfo (i, info);
            // ParameterInfo titles are UTF-16; the match is exact, and kNoParamId comes back when
            // no title matches.
            if (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title)))
                == title)
                return info.id;
        }
        return Vst::kNoParamId;
    }

    void* handle = nullptr;
    IPluginFactory* factory = nullptr;
    // The host object passed to both initialize calls; as a member it is destroyed only after the
    // destructor body has terminated both.
    HostApplication host;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
};

} // namespace vst3host
