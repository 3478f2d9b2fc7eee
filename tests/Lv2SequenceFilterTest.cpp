// The LV2's event output without JUCE's patch:Set reports: every other event stays, in order,
// whatever the host's buffer holds.

#include "embed/Lv2SequenceFilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr std::uint32_t kObject = 1, kBlank = 2, kSet = 3, kGet = 4, kMidi = 5, kChunk = 6;

/** A sequence written event by event as a host's forge writes it: each event padded to 8 bytes,
    the last one optionally without its padding. */
struct Sequence
{
    std::vector<std::uint64_t> words = std::vector<std::uint64_t> (64, 0);
    std::uint32_t used = sizeof (LV2_Atom_Sequence_Body);

    LV2_Atom_Sequence& atom() { return *reinterpret_cast<LV2_Atom_Sequence*> (words.data()); }
    std::uint8_t* body() { return reinterpret_cast<std::uint8_t*> (words.data()) + sizeof (LV2_Atom); }
    std::uint32_t capacity() const { return static_cast<std::uint32_t> (words.size() * sizeof (std::uint64_t)); }

    /** An event: an object of `otype` (as atom `type`), or raw bytes of `type` when otype is 0. */
    void add (std::int64_t frame, std::uint32_t type, std::uint32_t otype, bool padded = true)
    {
        LV2_Atom_Event event {};
        event.time.frames = frame;
        event.body.type = type;
        event.body.size = otype != 0 ? static_cast<std::uint32_t> (sizeof (LV2_Atom_Object_Body)) : 3u;
        std::memcpy (body() + used, &event, sizeof (event));
        if (otype != 0)
        {
            const LV2_Atom_Object_Body object { 0, otype };
            std::memcpy (body() + used + sizeof (event), &object, sizeof (object));
        }
        const auto size = static_cast<std::uint32_t> (sizeof (event)) + event.body.size;
        used += padded ? (size + 7u) & ~7u : size;
        atom().atom.type = 10;
        atom().atom.size = used;
    }

    /** Each remaining event as "frame:type". */
    std::string events()
    {
        std::string text;
        for (std::uint32_t at = sizeof (LV2_Atom_Sequence_Body); at < atom().atom.size;)
        {
            const auto* event = reinterpret_cast<const LV2_Atom_Event*> (body() + at);
            text += (text.empty() ? "" : " ") + std::to_string (event->time.frames) + ":" + std::to_string (event->body.type);
            at += (static_cast<std::uint32_t> (sizeof (LV2_Atom_Event)) + event->body.size + 7u) & ~7u;
        }
        return text;
    }
};

void filter (Sequence& s) { removeObjectEvents (s.atom(), s.capacity(), kSet, kObject, kBlank); }
} // namespace

TEST (Lv2SequenceFilter, RemovesEveryPatchSetAndKeepsTheRestInOrder)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> events; // atom type, object type (0: not an object)
        const char* kept;
    };

    const Case cases[] {
        { "nothing", {}, "" },
        { "only reports", { { kObject, kSet }, { kBlank, kSet } }, "" },
        { "reports between others",
          { { kMidi, 0 }, { kObject, kSet }, { kObject, kGet }, { kBlank, kSet }, { kChunk, 0 } },
          "0:5 2:1 4:6" },
        { "no reports", { { kMidi, 0 }, { kObject, kGet } }, "0:5 1:1" },
    };

    for (const auto& c : cases)
    {
        Sequence s;
        std::int64_t frame = 0;
        for (const auto& [type, otype] : c.events)
            s.add (frame++, type, otype);
        filter (s);
        EXPECT_EQ (s.events(), c.kept) << c.what;
    }
}

TEST (Lv2SequenceFilter, ALastEventWithoutItsPaddingIsKept)
{
    Sequence s;
    s.add (0, kObject, kSet);
    s.add (1, kMidi, 0, false);
    filter (s);
    EXPECT_EQ (s.events(), "1:5");
}

TEST (Lv2SequenceFilter, ReadsNothingBeyondTheHostsBuffer)
{
    Sequence s;
    s.add (0, kMidi, 0);
    s.add (1, kObject, kSet);
    s.atom().atom.size = 1u << 30; // a size past the buffer's end
    // Room for the sequence header and the first event only.
    removeObjectEvents (s.atom(), sizeof (LV2_Atom) + sizeof (LV2_Atom_Sequence_Body) + 24, kSet, kObject, kBlank);
    EXPECT_EQ (s.events(), "0:5");
}
