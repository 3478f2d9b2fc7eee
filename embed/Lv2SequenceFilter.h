#pragma once

#include <lv2/atom/atom.h>

#include <cstdint>

/** Removes from an atom sequence, in place, every event that is an object of the given type (an
    atom:Object or atom:Blank whose otype is `objectType`), keeping the others in order. JUCE's LV2
    reports each parameter change on its event output as a patch:Set of a property the plug-in no
    longer declares (its parameters are control ports): a host would warn of an unknown property
    at every automated cycle. `capacity`: the bytes the host gave the port, beyond which nothing is
    read. Audio thread: no allocation. */
void removeObjectEvents (LV2_Atom_Sequence& sequence, std::uint32_t capacity, std::uint32_t objectType, std::uint32_t atomObject,
                         std::uint32_t atomBlank) noexcept;
