/*
 * Compacts an atom sequence in place, walking events with a read offset, copying the kept ones
 * down to a write offset, and finally setting the sequence size to that write offset. Reads stay
 * within both the atom's own size and the capacity the host gave.
 */
#include "embed/Lv2SequenceFilter.h"

#include <cstring>

namespace
{
// Rounds up to the 8-byte alignment of events in a sequence, so 13 becomes 16.
constexpr std::uint32_t padded (std::uint32_t size) { return (size + 7u) & ~7u; }
} // namespace

void removeObjectEvents (LV2_Atom_Sequence& sequence, std::uint32_t capacity, std::uint32_t objectType, std::uint32_t atomObject,
                         std::uint32_t atomBlank) noexcept
{
    if (capacity < sizeof (LV2_Atom) || sequence.atom.size < sizeof (LV2_Atom_Sequence_Body))
        return;

    // The body read is the smaller of the declared size and what fits in the capacity.
    const auto bodySize = sequence.atom.size < capacity - sizeof (LV2_Atom)
                              ? sequence.atom.size
                              : static_cast<std::uint32_t> (capacity - sizeof (LV2_Atom));
    auto* const body = reinterpret_cast<std::uint8_t*> (&sequence.body);
    std::uint32_t read = sizeof (LV2_Atom_Sequence_Body);
    std::uint32_t write = read;

    while (read + sizeof (LV2_Atom_Event) <= bodySize)
    {
        const auto* event = reinterpret_cast<const LV2_Atom_Event*> (body + read);
        const auto unpadded = static_cast<std::uint32_t> (sizeof (LV2_Atom_Event)) + event->body.size;

        // An event claiming more bytes than remain ends the walk, and it and anything after it
        // fall outside the new size.
        if (unpadded > bodySize - read)
            break;

        // The last event may end without its padding.
        const auto eventSize = padded (unpadded) < bodySize - read ? padded (unpadded) : bodySize - read;

        // Only objects large enough to hold an otype are inspected.
        const bool isObject = (event->body.type == atomObject || event->body.type == atomBlank)
                              && event->body.size >= sizeof (LV2_Atom_Object_Body);
        const bool drop = isObject && reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype == objectType;

        if (! drop)
        {
            // The ranges may overlap, hence memmove, and the copy is skipped while nothing has
            // been dropped yet.
            if (write != read)
                std::memmove (body + write, body + read, eventSize);
            write += eventSize;
        }

        read += eventSize;
    }

    sequence.atom.size = write;
}
