/*
 * Hosts the plug-in's LV2 bundle through lilv. It loads the bundle into a fresh world, finds the
 * plug-in by URI, and instantiates it with a URID map, bounded block length, block-length options
 * and, optionally, the queue-draw feature. Ports 0 to 8 are wired to fixed buffers, and every
 * input control port from 9 on starts at its default. Each runSine fills the audio, writes any
 * pending trim as a patch:Set event, and runs one block; lastRunReportedAPatchSet then scans what
 * the plug-in wrote back. When loading or instantiation fails, failureText says why and the
 * instance stays null.
 */
#include "support/LilvDorvi.h"
#include "support/SurfacePixels.h"

// lilv and the LV2 headers as JUCE carries them (its hosting code has lilv compiled in); they
// are not held to our warnings.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wparentheses", "-Wzero-as-null-pointer-constant", "-Wsign-conversion", "-Wcast-align",
                                     "-Wold-style-cast", "-Wshadow")
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cmath>

struct LilvDorvi::Features
{
    LV2_URID_Map mapData {};
    inlinedisplay::QueueDraw queueDrawData {};
    // Both arrays hold the same three values; which one the options point at depends on
    // integerOptionBytes.
    std::int32_t narrow[3] { 1, kMaxBlock, kMaxBlock }; // minimum, maximum and nominal block length
    std::int64_t wide[3] { 1, kMaxBlock, kMaxBlock };
    // The feature data pointers below are filled in by the constructor and point into this struct,
    // which sits on the heap behind a unique_ptr.
    std::vector<LV2_Options_Option> options;
    LV2_Feature map { LV2_URID__map, nullptr };
    LV2_Feature bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    LV2_Feature queueDraw { inlinedisplay::kQueueDrawUri, nullptr };
    // The feature list is null-terminated, as lilv_plugin_instantiate expects.
    std::vector<const LV2_Feature*> list;
};

namespace
{
// These casts give the untyped handles their lilv types.
LilvWorld* asWorld (void* w) { return static_cast<LilvWorld*> (w); }
LilvInstance* asInstance (void* i) { return static_cast<LilvInstance*> (i); }
const LilvPlugin* asPlugin (const void* p) { return static_cast<const LilvPlugin*> (p); }

// Reports whether the plug-in lists object among its values for predicate; every node created here
// is freed before returning.
bool pluginHas (LilvWorld* world, const LilvPlugin* plugin, const char* predicate, const char* object)
{
    LilvNode* p = lilv_new_uri (world, predicate);
    LilvNode* o = lilv_new_uri (world, object);
    LilvNodes* values = lilv_plugin_get_value (plugin, p);
    const bool has = values != nullptr && lilv_nodes_contains (values, o);
    lilv_nodes_free (values);
    lilv_node_free (o);
    lilv_node_free (p);
    return has;
}
} // namespace

LilvDorvi::LilvDorvi (const juce::File& bundle, const juce::String& uri, bool offerQueueDraw, double sampleRate,
                      int integerOptionBytes)
    : pluginUri (uri), rate (sampleRate), features (std::make_unique<Features>())
{
    world = lilv_world_new();
    // The trailing slash makes the file URI name the bundle directory.
    auto* bundleNode = lilv_new_file_uri (asWorld (world), nullptr, (bundle.getFullPathName() + "/").toRawUTF8());
    lilv_world_load_bundle (asWorld (world), bundleNode);
    lilv_node_free (bundleNode);

    auto* uriNode = lilv_new_uri (asWorld (world), uri.toRawUTF8());
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (asWorld (world)), uriNode);
    lilv_node_free (uriNode);

    if (plugin == nullptr)
    {
        failureText = "lilv finds no " + uri + " in " + bundle.getFullPathName();
        return;
    }

    auto& f = *features;
    // A lambda with no captures converts to the plain function pointer LV2 wants, and the handle
    // routes each call to this object's map.
    f.mapData = { this, [] (LV2_URID_Map_Handle self, const char* u) { return static_cast<LilvDorvi*> (self)->map (u); } };
    f.map.data = &f.mapData;
    const char* const blockLengths[] { LV2_BUF_SIZE__minBlockLength, LV2_BUF_SIZE__maxBlockLength,
                                       LV2_BUF_SIZE__nominalBlockLength };
    // Each block-length option declares integerOptionBytes as its size and points into wide when
    // that is 8, otherwise into narrow.
    for (size_t i = 0; i < 3; ++i)
        f.options.push_back ({ LV2_OPTIONS_INSTANCE, 0, map (blockLengths[i]), static_cast<std::uint32_t> (integerOptionBytes),
                               map (LV2_ATOM__Int),
                               integerOptionBytes == 8 ? static_cast<const void*> (&f.wide[i]) : &f.narrow[i] });
    // A zeroed entry ends the options array.
    f.options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
    f.optionsFeature.data = f.options.data();
    // The plug-in's queue-draw requests are only counted, in queueDraws.
    f.queueDrawData = { this, [] (void* self) { ++static_cast<LilvDorvi*> (self)->queueDraws; } };
    f.queueDraw.data = &f.queueDrawData;
    // The bounded-block-length feature carries no data; queue draw is added only when asked for.
    f.list = { &f.map, &f.bounded, &f.optionsFeature };
    if (offerQueueDraw)
        f.list.push_back (&f.queueDraw);
    f.list.push_back (nullptr);

    instance = lilv_plugin_instantiate (asPlugin (plugin), rate, f.list.data());
    if (instance == nullptr)
    {
        failureText = "lilv could not instantiate " + uri;
        return;
    }

    for (auto& channel : audio)
        channel.assign (kMaxBlock, 0.0f);
    // The atom buffers hold 64-bit words, which keeps the atoms 8-byte aligned; 1024 words give
    // 8192 bytes each.
    atomIn.assign (1024, 0);
    atomOut.assign (1024, 0);

    // Port layout: 0 to 3 are audio, 4 is atom input, 5 is atom output, 6 is latency, 7 is
    // free-wheeling and 8 is enabled.
    for (std::uint32_t port = 0; port < 4; ++port)
        lilv_instance_connect_port (asInstance (instance), port, audio[port].data());
    lilv_instance_connect_port (asInstance (instance), 4, atomIn.data());
    lilv_instance_connect_port (asInstance (instance), 5, atomOut.data());
    lilv_instance_connect_port (asInstance (instance), 6, &latency);
    lilv_instance_connect_port (asInstance (instance), 7, &freeWheeling);
    lilv_instance_connect_port (asInstance (instance), 8, &enabled);

    // The parameters' control ports, at their defaults.
    const auto ports = lilv_plugin_get_num_ports (asPlugin (plugin));
    // controls is sized to the whole port count so that a port's index is its slot.
    controls.assign (ports, 0.0f);
    std::vector<float> defaults (ports, 0.0f);
    lilv_plugin_get_port_ranges_float (asPlugin (plugin), nullptr, nullptr, defaults.data());
    auto* controlClass = lilv_new_uri (asWorld (world), LV2_CORE__ControlPort);
    auto* inputClass = lilv_new_uri (asWorld (world), LV2_CORE__InputPort);
    for (std::uint32_t index = 9; index < ports; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (asPlugin (plugin), index);
        if (lilv_port_is_a (asPlugin (plugin), port, controlClass) && lilv_port_is_a (asPlugin (plugin), port, inputClass))
        {
            controls[index] = defaults[index];
            lilv_instance_connect_port (asInstance (instance), index, &controls[index]);
        }
    }
    lilv_node_free (inputClass);
    lilv_node_free (controlClass);
    // The instance is activated only after every port it needs is connected.
    lilv_instance_activate (asInstance (instance));
}

LilvDorvi::~LilvDorvi()
{
    // A plug-in that never instantiated is skipped here, but the world is freed in every case.
    if (instance != nullptr)
    {
        lilv_instance_deactivate (asInstance (instance));
        lilv_instance_free (asInstance (instance));
    }

    lilv_world_free (asWorld (world));
}

// Each new URI gets its position plus one, so 0 is never handed out: the first URI maps to 1, the
// second to 2, and asking for the first again returns 1. The search is linear.
std::uint32_t LilvDorvi::map (const char* uri)
{
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return static_cast<std::uint32_t> (i + 1);

    uris.emplace_back (uri);
    return static_cast<std::uint32_t> (uris.size());
}

bool LilvDorvi::declaresExtensionData (const char* uri) const
{
    return plugin != nullptr && pluginHas (asWorld (world), asPlugin (plugin), LV2_CORE__extensionData, uri);
}

bool LilvDorvi::declaresOptionalFeature (const char* uri) const
{
    return plugin != nullptr && pluginHas (asWorld (world), asPlugin (plugin), LV2_CORE__optionalFeature, uri);
}

const inlinedisplay::Interface* LilvDorvi::inlineDisplay() const
{
    return instance == nullptr ? nullptr
                               : static_cast<const inlinedisplay::Interface*> (
                                   lilv_instance_get_extension_data (asInstance (instance), inlinedisplay::kInterfaceUri));
}

juce::Image LilvDorvi::render (std::uint32_t width, std::uint32_t maxHeight, const inlinedisplay::ImageSurface** raw) const
{
    const auto* display = inlineDisplay();
    const auto* surface =
        display != nullptr ? display->render (lilv_instance_get_handle (asInstance (instance)), width, maxHeight) : nullptr;
    if (raw != nullptr)
        *raw = surface;

    // Without the interface, a surface or a positive size, the result is an empty image; raw still
    // receives the surface for inspection.
    if (surface == nullptr || surface->data == nullptr || surface->width <= 0 || surface->height <= 0)
        return {};

    return imageOf (*surface);
}

void LilvDorvi::writeInputEvents()
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &features->mapData);
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (atomIn.data()), atomIn.size() * sizeof (std::uint64_t));

    LV2_Atom_Forge_Frame sequence;
    // A sequence head with unit 0 leaves the event times in frames.
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);

    // A value of 1000 marks that no trim is pending. Any value below 999 is sent once as a
    // patch:Set for the plug-in URI plus ":trim" at frame 0, and then cleared.
    if (pendingTrim < 999.0f)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, map ((pluginUri + ":trim").toRawUTF8()));
        lv2_atom_forge_key (&forge, map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, pendingTrim);
        lv2_atom_forge_pop (&forge, &object);
        pendingTrim = 1000.0f;
    }

    lv2_atom_forge_pop (&forge, &sequence);

    // The output sequence: the space the plug-in may fill.
    auto* out = reinterpret_cast<LV2_Atom*> (atomOut.data());
    // Before each run, the output is reset to a Chunk whose size is the buffer minus the atom
    // header (8192 - 8 = 8184 bytes), telling the plug-in how much it may write.
    out->type = map (LV2_ATOM__Chunk);
    out->size = static_cast<std::uint32_t> (atomOut.size() * sizeof (std::uint64_t) - sizeof (LV2_Atom));
}

bool LilvDorvi::setControl (const char* symbol, float value)
{
    auto* symbolNode = lilv_new_string (asWorld (world), symbol);
    const auto* port = lilv_plugin_get_port_by_symbol (asPlugin (plugin), symbolNode);
    lilv_node_free (symbolNode);

    if (port == nullptr)
        return false;

    const auto index = lilv_port_get_index (asPlugin (plugin), port);
    // Ports below 9 are the fixed ones, so a symbol naming one of them is refused, as is an
    // unknown symbol.
    if (index < 9 || index >= controls.size())
        return false;

    // The port is connected to this slot, so the new value takes effect at the next run.
    controls[index] = value;
    return true;
}

bool LilvDorvi::lastRunReportedAPatchSet()
{
    // This reads the sequence the plug-in wrote into atomOut during the last run; both Object and
    // Blank atoms count when their type is patch:Set.
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (atomOut.data());
    const auto object = map (LV2_ATOM__Object), blank = map (LV2_ATOM__Blank), set = map (LV2_PATCH__Set);

    for (const auto* event = lv2_atom_sequence_begin (&sequence->body);
         ! lv2_atom_sequence_is_end (&sequence->body, sequence->atom.size, event); event = lv2_atom_sequence_next (event))
    {
        if ((event->body.type == object || event->body.type == blank)
            && reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype == set)
            return true;
    }

    return false;
}

void LilvDorvi::runSine (float leftPeak, float rightPeak, int frames)
{
    // Frames are clamped to 0 through kMaxBlock, the length of each audio buffer.
    frames = juce::jlimit (0, kMaxBlock, frames);
    for (int i = 0; i < frames; ++i)
    {
        const auto s = static_cast<float> (std::sin (phase));
        // The phase carries over between calls, so a 997 Hz tone continues unbroken; at 48 kHz it
        // advances about 0.1305 radians per sample.
        phase += juce::MathConstants<double>::twoPi * 997.0 / rate;
        audio[0][static_cast<size_t> (i)] = leftPeak * s;
        audio[1][static_cast<size_t> (i)] = rightPeak * s;
    }

    // Events are written just before the run so that a pending trim arrives with this block.
    writeInputEvents();
    lilv_instance_run (asInstance (instance), static_cast<std::uint32_t> (frames));
}
