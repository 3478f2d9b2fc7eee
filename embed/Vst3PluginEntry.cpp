// The VST3 entry point: JUCE's factory (compiled under another name, see cmake/Vst3Entry.cmake),
// its audio component wrapped so that each automation point takes effect at its offset in the
// block (Vst3PointOffsets). Everything else is JUCE's own objects: the wrapper answers only for
// the component's identity, IComponent and IAudioProcessor, and hands every other interface
// query to JUCE's component.

#include "embed/Vst3PointOffsets.h"
#include "embed/Vst3Sdk.h"

#include <atomic>

// JUCE's own factory entry; GetPluginFactory calls it on each of its own calls and wraps what it
// returns.
extern "C" Steinberg::IPluginFactory* PLUGIN_API dorvi_juce_GetPluginFactory();

namespace
{
using namespace Steinberg;

// Compares an interface id the host passes with an SDK FUID.
bool sameIid (const TUID a, const FUID& b) { return FUnknownPrivate::iidEqual (a, b.toTUID()); }

/** An object's COM references, one held by whoever made it. */
class References
{
public:
    // Returns the new count, as addRef must.
    uint32 add() { return ++count; }

    template <typename Owner>
    uint32 release (Owner* owner)
    {
        // Decrements atomically and deletes the owner when this was the last reference; the count
        // after the decrement is returned.
        const auto left = --count;
        if (left == 0)
            delete owner;
        return left;
    }

private:
    // Starts at one, the creator's reference, which it either hands on to a caller or drops with
    // release.
    std::atomic<uint32> count { 1 };
};

// Wraps JUCE's audio component and holds one reference to each of its IComponent and
// IAudioProcessor faces. Factory::createInstance takes those references and the destructor drops
// them, so JUCE's object lives as long as the wrapper.
class Component final : public Vst::IComponent, public Vst::IAudioProcessor
{
public:
    Component (Vst::IComponent& c, Vst::IAudioProcessor& p) : component (c), processor (p) {}

    ~Component()
    {
        processor.release();
        component.release();
    }

    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override
    {
        // The identity interfaces answer with this object, so the host sees the wrapper's
        // IComponent and IAudioProcessor rather than JUCE's; any other id goes to JUCE's
        // component, whose answer carries its own reference.
        if (sameIid (requested, FUnknown::iid) || sameIid (requested, IPluginBase::iid)
            || sameIid (requested, Vst::IComponent::iid))
            *obj = static_cast<Vst::IComponent*> (this);
        else if (sameIid (requested, Vst::IAudioProcessor::iid))
            *obj = static_cast<Vst::IAudioProcessor*> (this);
        else
            return component.queryInterface (requested, obj);

        // A returned interface pointer carries one reference, which the caller must release.
        addRef();
        return kResultOk;
    }

    uint32 PLUGIN_API addRef() override { return references.add(); }
    uint32 PLUGIN_API release() override { return references.release (this); }

    // IPluginBase, IComponent: JUCE's.
    tresult PLUGIN_API initialize (FUnknown* context) override { return component.initialize (context); }
    tresult PLUGIN_API terminate() override { return component.terminate(); }
    tresult PLUGIN_API getControllerClassId (TUID classId) override { return component.getControllerClassId (classId); }
    tresult PLUGIN_API setIoMode (Vst::IoMode mode) override { return component.setIoMode (mode); }
    int32 PLUGIN_API getBusCount (Vst::MediaType type, Vst::BusDirection dir) override
    {
        return component.getBusCount (type, dir);
    }

    tresult PLUGIN_API getBusInfo (Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus) override
    {
        return component.getBusInfo (type, dir, index, bus);
    }

    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo& in, Vst::RoutingInfo& out) override
    {
        return component.getRoutingInfo (in, out);
    }

    tresult PLUGIN_API activateBus (Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state) override
    {
        return component.activateBus (type, dir, index, state);
    }

    tresult PLUGIN_API setActive (TBool state) override { return component.setActive (state); }
    tresult PLUGIN_API setState (IBStream* state) override { return component.setState (state); }
    tresult PLUGIN_API getState (IBStream* state) override { return component.getState (state); }

    // IAudioProcessor: JUCE's, the block split at the automation points.
    tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns, Vst::SpeakerArrangement* outputs,
                                           int32 numOuts) override
    {
        return processor.setBusArrangements (inputs, numIns, outputs, numOuts);
    }

    tresult PLUGIN_API getBusArrangement (Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr) override
    {
        return processor.getBusArrangement (dir, index, arr);
    }

    tresult PLUGIN_API canProcessSampleSize (int32 size) override { return processor.canProcessSampleSize (size); }
    uint32 PLUGIN_API getLatencySamples() override { return processor.getLatencySamples(); }
    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override { return processor.setupProcessing (setup); }
    tresult PLUGIN_API setProcessing (TBool state) override { return processor.setProcessing (state); }
    // This is the only call that is not passed through unchanged: the block is split at the
    // automation point offsets before JUCE's processor sees it.
    tresult PLUGIN_API process (Vst::ProcessData& data) override { return dorvi::vst3::processAtPointOffsets (processor, data); }
    uint32 PLUGIN_API getTailSamples() override { return processor.getTailSamples(); }

private:
    Vst::IComponent& component;
    Vst::IAudioProcessor& processor;
    References references;
};

// Wraps JUCE's factory so that instances go through the Component wrapper; the info calls and
// setHostContext pass straight through.
class Factory final : public IPluginFactory3
{
public:
    /** Keeps the reference to JUCE's factory it is given, until its own last reference goes:
        JUCE 7 shares one factory, JUCE 8 makes one for each call of the entry point, and either
        lets go of the host's context only when its last reference goes (a JUCE 8 host reports
        the context as leaked otherwise). */
    explicit Factory (IPluginFactory3& f) : juce (&f) {}
    // Drops the reference that GetPluginFactory took on JUCE's factory.
    ~Factory() { juce->release(); }

    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override
    {
        // Only the factory interfaces are answered, all with this object; any other id gets null
        // and kNoInterface.
        if (sameIid (requested, FUnknown::iid) || sameIid (requested, IPluginFactory::iid)
            || sameIid (requested, IPluginFactory2::iid) || sameIid (requested, IPluginFactory3::iid))
        {
            *obj = this;
            addRef();
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return references.add(); }
    uint32 PLUGIN_API release() override { return references.release (this); }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return juce->getFactoryInfo (info); }
    int32 PLUGIN_API countClasses() override { return juce->countClasses(); }
    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override { return juce->getClassInfo (index, info); }
    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override { return juce->getClassInfo2 (index, info); }
    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        return juce->getClassInfoUnicode (index, info);
    }
    tresult PLUGIN_API setHostContext (FUnknown* context) override { return juce->setHostContext (context); }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString requested, void** obj) override
    {
        *obj = nullptr;
        FUnknown* made = nullptr;
        // Asks JUCE for the base interface first, so the object can be queried for both faces
        // whatever the host requested.
        const auto result = juce->createInstance (cid, FUnknown::iid, reinterpret_cast<void**> (&made));
        // An OK answer that gives no object is reported as kResultFalse; a failure passes JUCE's
        // code on.
        if (result != kResultOk || made == nullptr)
            return result == kResultOk ? kResultFalse : result;

        Vst::IComponent* component = nullptr;
        Vst::IAudioProcessor* processor = nullptr;
        // Each successful query adds a reference; a failed query leaves the pointer null.
        made->queryInterface (Vst::IComponent::iid, reinterpret_cast<void**> (&component));
        made->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));

        FUnknown* given = made;
        if (component != nullptr && processor != nullptr)
        {
            given = static_cast<Vst::IComponent*> (new Component (*component, *processor));
            // The Component now holds the two query references, which keep JUCE's object alive, so
            // the creation reference can go.
            made->release();
        }
        else
        {
            // With only one face or none, JUCE's object is handed out unwrapped, and any reference
            // a query took is given back.
            for (FUnknown* extra : { static_cast<FUnknown*> (component), static_cast<FUnknown*> (processor) })
                if (extra != nullptr)
                    extra->release();
        }

        // The caller's reference comes from this query. Once the local reference is dropped, an
        // object that answered no interface has nothing left holding it and is deleted.
        const auto answer = given->queryInterface (requested, obj);
        given->release();
        return answer;
    }

private:
    IPluginFactory3* const juce;
    References references;
};
} // namespace

// The exported entry the host calls; it returns null when JUCE gives no factory or gives one
// without IPluginFactory3.
extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    auto* made = dorvi_juce_GetPluginFactory();
    if (made == nullptr)
        return nullptr;

    IPluginFactory3* juce = nullptr;
    made->queryInterface (IPluginFactory3::iid, reinterpret_cast<void**> (&juce));
    // The query added its own reference, so the one from the entry call is released; Factory keeps
    // the queried reference until its destructor.
    made->release();
    return juce != nullptr ? new Factory (*juce) : nullptr;
}
