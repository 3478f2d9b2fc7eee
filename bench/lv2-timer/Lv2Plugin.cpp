/*
 * Hosts one LV2 plug-in through lilv for the timer. The constructor loads the world, finds the
 * plug-in by URI, builds the URID map, the options and the feature list, reads the plug-in's
 * patch:writable parameters, instantiates, connects every port and activates, returning early with
 * a message in failure and a null instance when a step fails. A value goes either straight into a
 * control port's float or, for a parameter, into a pending list that run turns into patch:Set
 * messages on the first atom input before calling the plug-in. The urids and uris fields back the
 * map and unmap features and every message written, so a URI keeps one URID for the instance's
 * whole life.
 */
#include "Lv2Plugin.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/resize-port/resize-port.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace lv2timer
{
namespace
{
    // The least size of every atom port buffer, and the sequenceSize option given to the plug-in.
    constexpr size_t kAtomBufferBytes = 65536;

    /** A lilv node that frees itself. */
    struct Node
    {
        // Owns one lilv node for a scope; copying is deleted so that the node is never freed
        // twice.
        Node (LilvWorld* world, const char* uri) : node (lilv_new_uri (world, uri)) {}
        ~Node() { lilv_node_free (node); }
        Node (const Node&) = delete;
        Node& operator= (const Node&) = delete;
        LilvNode* node;
    };

    /** The part of a URI after its last '/', '#' or ':': how parameters are named on the command line. */
    std::string shortName (const std::string& uri)
    {
        const auto cut = uri.find_last_of ("/#:");
        return cut == std::string::npos ? uri : uri.substr (cut + 1);
    }

    // A missing value prints as "-"; any other node prints as its float value.
    std::string numberOrDash (const LilvNode* n)
    {
        if (n == nullptr)
            return "-";
        std::ostringstream s;
        s << lilv_node_as_float (n);
        return s.str();
    }
} // namespace

Lv2Plugin::Lv2Plugin (const std::string& uri, double sampleRate, int maxBlock)
{
    world = lilv_world_new();
    lilv_world_load_all (world);

    // Only needed for the lookup; the plugin pointer found belongs to the world and stays valid
    // until the world is freed.
    LilvNode* uriNode = lilv_new_uri (world, uri.c_str());
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    lilv_node_free (uriNode);

    // Instance stays null, so ready() is false; the destructor still frees the world.
    if (plugin == nullptr)
    {
        failure = "no LV2 plug-in " + uri + " in LV2_PATH or lilv's default folders";
        return;
    }

    // The handle is this, so both features point back into this object; the lambdas capture
    // nothing and so convert to the plain function pointers the LV2 structs hold.
    mapFeature = { this, [] (LV2_URID_Map_Handle h, const char* u) { return static_cast<Lv2Plugin*> (h)->map (u); } };
    unmapFeature = { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) -> const char* {
                        auto& all = static_cast<Lv2Plugin*> (h)->uris;
                        // URIDs are 1-based positions in uris, so 0 or an id never issued gives
                        // null.
                        return id >= 1 && id <= all.size() ? all[id - 1].c_str() : nullptr;
                    } };

    // Kept in members rather than locals because the options array holds pointers to them for as
    // long as the plug-in may read them.
    rate = static_cast<float> (sampleRate);
    maxBlockLength = maxBlock;
    minBlockLength = 1;
    sequenceSize = static_cast<int32_t> (kAtomBufferBytes);
    // The nominal block length below reuses maxBlockLength, so the plug-in is told to expect full
    // blocks.
    const auto intType = map (LV2_ATOM__Int), floatType = map (LV2_ATOM__Float);
    const auto option = [this] (const char* key, LV2_URID type, const void* value) {
        return LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, map (key), static_cast<uint32_t> (sizeof (int32_t)), type, value };
    };
    // The all-zero entry ends the array, as the options feature requires.
    options = { option (LV2_BUF_SIZE__maxBlockLength, intType, &maxBlockLength),
                option (LV2_BUF_SIZE__minBlockLength, intType, &minBlockLength),
                option (LV2_BUF_SIZE__nominalBlockLength, intType, &maxBlockLength),
                option (LV2_BUF_SIZE__sequenceSize, intType, &sequenceSize),
                option (LV2_PARAMETERS__sampleRate, floatType, &rate),
                LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };

    // These and the array below live only for the constructor, long enough for instantiation;
    // boundedBlockLength carries no data, it only promises that no run exceeds maxBlock.
    const LV2_Feature mapF { LV2_URID__map, &mapFeature }, unmapF { LV2_URID__unmap, &unmapFeature },
        optionsF { LV2_OPTIONS__options, options.data() }, boundedF { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] { &mapF, &unmapF, &optionsF, &boundedF, nullptr };

    // Needs only the plug-in's data and the URID map, not an instance.
    findParameters();
    instance = lilv_plugin_instantiate (plugin, sampleRate, features);

    if (instance == nullptr)
    {
        failure = "the plug-in " + uri + " could not be instantiated";
        return;
    }

    // Every port is connected before activation, so the plug-in never runs with an unconnected
    // buffer.
    connectPorts (maxBlock);
    lilv_instance_activate (instance);
}

// Deactivation comes before freeing the instance, and the world goes last because the plugin and
// its nodes belong to it.
Lv2Plugin::~Lv2Plugin()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
    lilv_world_free (world);
}

// A repeated URI returns its first id; a new one is appended, so ids count up from 1 in order of
// first use: the first URI mapped is 1, the next new one 2.
LV2_URID Lv2Plugin::map (const char* uri)
{
    if (const auto found = urids.find (uri); found != urids.end())
        return found->second;
    uris.emplace_back (uri);
    return urids[uri] = static_cast<LV2_URID> (uris.size());
}

void Lv2Plugin::connectPorts (int maxBlock)
{
    Node audioClass (world, LV2_CORE__AudioPort), controlClass (world, LV2_CORE__ControlPort), cvClass (world, LV2_CORE__CVPort),
        atomClass (world, LV2_ATOM__AtomPort), inputClass (world, LV2_CORE__InputPort),
        minimumSize (world, LV2_RESIZE_PORT__minimumSize);

    // lilv fills the three arrays with NaN where a port declares no such value.
    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> mins (numPorts), maxes (numPorts), defaults (numPorts);
    lilv_plugin_get_port_ranges_float (plugin, mins.data(), maxes.data(), defaults.data());
    // Indexed by port number and sized once, so the pointers handed to control ports below stay
    // valid.
    controls.assign (numPorts, 0.0f);

    // Reserved first, so that the buffers handed to the plug-in never move.
    audioIn.reserve (numPorts);
    audioOut.reserve (numPorts);
    cv.reserve (numPorts);
    atomIn.reserve (numPorts);
    atomOut.reserve (numPorts);

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        // Any port not marked as input is treated as an output.
        const bool isInput = lilv_port_is_a (plugin, port, inputClass.node);
        void* buffer = nullptr;

        if (lilv_port_is_a (plugin, port, audioClass.node))
            buffer = (isInput ? audioIn : audioOut).emplace_back (static_cast<size_t> (maxBlock), 0.0f).data();
        else if (lilv_port_is_a (plugin, port, cvClass.node))
            buffer = cv.emplace_back (static_cast<size_t> (maxBlock), 0.0f).data();
        else if (lilv_port_is_a (plugin, port, atomClass.node))
        {
            // At least 64 KiB, or more if the port asks for it, rounded up to whole 8-byte words:
            // a request of 100 000 bytes gives 12 500 words.
            size_t bytes = kAtomBufferBytes;
            if (LilvNode* size = lilv_port_get (plugin, port, minimumSize.node))
            {
                bytes = std::max (bytes, static_cast<size_t> (lilv_node_as_int (size)));
                lilv_node_free (size);
            }
            buffer = (isInput ? atomIn : atomOut).emplace_back ((bytes + 7) / 8, 0).data();
        }
        else if (lilv_port_is_a (plugin, port, controlClass.node))
        {
            // The start value is the default, else the minimum, else 0; output control ports also
            // get a slot here for the plug-in to write.
            controls[i] = std::isnan (defaults[i]) ? (std::isnan (mins[i]) ? 0.0f : mins[i]) : defaults[i];
            buffer = &controls[i];
            // Only input controls can be found by symbol, and so set.
            if (isInput)
                controlInputs[lilv_node_as_string (lilv_port_get_symbol (plugin, port))] = i;
        }

        // Ports of any other class are connected to null.
        lilv_instance_connect_port (instance, i, buffer);
    }
}

// Each writable parameter is keyed by its short name; two URIs with the same short name leave only
// the one found later.
void Lv2Plugin::findParameters()
{
    Node writable (world, LV2_PATCH__writable);
    // Asked of the plug-in, not the world: lilv reads the plug-in's own data only when asked.
    LilvNodes* found = lilv_plugin_get_value (plugin, writable.node);

    LILV_FOREACH (nodes, it, found)
    {
        const std::string uri = lilv_node_as_uri (lilv_nodes_get (found, it));
        parameters[shortName (uri)] = { map (uri.c_str()), uri };
    }

    lilv_nodes_free (found);
}

// A control port wins over a parameter of the same name; its float changes at once and the plug-in
// reads it at the next run.
bool Lv2Plugin::set (const std::string& name, float value)
{
    if (const auto port = controlInputs.find (name); port != controlInputs.end())
    {
        controls[port->second] = value;
        return true;
    }

    // A parameter can only be sent as a message, so without an atom input it counts as not found.
    if (parameters.count (name) == 0 || atomIn.empty())
        return false;

    // Repeated settings all queue and are sent in order, so the last one takes effect.
    pending.push_back ({ name, value });
    return true;
}

// Every atom input is reset to an empty sequence first, so a message is delivered in one run only
// and the other inputs stay empty.
void Lv2Plugin::writePendingMessages()
{
    for (auto& buffer : atomIn)
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (buffer.data());
        // The atom's size counts only the body, which makes the sequence empty; the zero unit
        // means frame times.
        sequence->atom = { static_cast<uint32_t> (sizeof (LV2_Atom_Sequence_Body)), map (LV2_ATOM__Sequence) };
        sequence->body = { 0, 0 };
    }

    if (pending.empty() || atomIn.empty())
        return;

    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &mapFeature);
    // The buffer's size in bytes: words times 8.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomIn.front().data()), atomIn.front().size() * 8);
    LV2_Atom_Forge_Frame sequenceFrame;
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);

    for (const auto& setting : pending)
    {
        LV2_Atom_Forge_Frame objectFrame;
        // Time 0 puts every change at the start of the block.
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &objectFrame, 0, map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
        // set already checked that the name is a parameter, so this lookup finds an entry.
        lv2_atom_forge_urid (&forge, parameters[setting.name].urid);
        lv2_atom_forge_key (&forge, map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, setting.value);
        lv2_atom_forge_pop (&forge, &objectFrame);
    }

    lv2_atom_forge_pop (&forge, &sequenceFrame);
    pending.clear();
}

// Messages are written and output atoms emptied before each run, so the plug-in sees fresh buffers
// every block.
void Lv2Plugin::run (int frames)
{
    writePendingMessages();

    // An output atom port is handed over empty, its capacity given as a chunk's size.
    for (auto& buffer : atomOut)
        *reinterpret_cast<LV2_Atom*> (buffer.data()) = { static_cast<uint32_t> (buffer.size() * 8 - sizeof (LV2_Atom)),
                                                         map (LV2_ATOM__Chunk) };

    lilv_instance_run (instance, static_cast<uint32_t> (frames));
}

// Controls are listed in order of symbol and parameters in order of short name; any missing bound
// or default shows as "-".
std::string Lv2Plugin::describe() const
{
    std::ostringstream s;
    s << audioIn.size() << " audio inputs, " << audioOut.size() << " audio outputs\n";

    for (const auto& [symbol, index] : controlInputs)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, index);
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        // The range nodes returned are the caller's to free, hence the three frees after printing.
        lilv_port_get_range (plugin, port, &def, &min, &max);
        s << "control " << symbol << ": " << numberOrDash (min) << " to " << numberOrDash (max) << ", default "
          << numberOrDash (def) << "\n";
        lilv_node_free (def);
        lilv_node_free (min);
        lilv_node_free (max);
    }

    // A parameter's range is read from the world's data about its URI, with lv2:minimum,
    // lv2:maximum and lv2:default.
    Node minimum (world, LV2_CORE__minimum), maximum (world, LV2_CORE__maximum), fallback (world, LV2_CORE__default);
    for (const auto& [name, parameter] : parameters)
    {
        LilvNode* subject = lilv_new_uri (world, parameter.uri.c_str());
        const auto get = [&] (const Node& predicate) {
            LilvNode* v = lilv_world_get (world, subject, predicate.node, nullptr);
            auto text = numberOrDash (v);
            lilv_node_free (v);
            return text;
        };
        s << "parameter " << name << " (" << parameter.uri << "): " << get (minimum) << " to " << get (maximum) << ", default "
          << get (fallback) << "\n";
        lilv_node_free (subject);
    }

    return s.str();
}

} // namespace lv2timer
