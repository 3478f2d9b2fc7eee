#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

/** A fixed table from a host's instance handle to what we keep beside that instance, read
    without a lock on the audio thread. Handles are added when the host creates an instance and
    removed when it destroys it; the host never runs an instance outside that span, so the slot a
    reader looks for is stable while it looks. Slots go from empty to used to free and back to
    used, never empty again, so a lookup stops at the first empty slot. */
template <typename Value, int capacity>
class InstanceTable
{
public:
    /** False when the table is full: the instance then has no entry. */
    bool add (const void* handle, Value* value) noexcept
    {
        for (int i = 0, at = start (handle); i < capacity; ++i, at = (at + 1) % capacity)
        {
            auto& slot = slots[at];
            auto key = slot.key.load();

            while (key == nullptr || key == freed())
            {
                if (slot.key.compare_exchange_weak (key, reserved()))
                {
                    slot.value.store (value);
                    slot.key.store (handle);
                    return true;
                }
            }
        }

        return false;
    }

    Value* find (const void* handle) const noexcept
    {
        for (int i = 0, at = start (handle); i < capacity; ++i, at = (at + 1) % capacity)
        {
            const auto key = slots[at].key.load();
            if (key == handle)
                return slots[at].value.load();
            if (key == nullptr)
                break;
        }

        return nullptr;
    }

    /** The value the handle had, now forgotten; null if it had none. */
    Value* remove (const void* handle) noexcept
    {
        for (int i = 0, at = start (handle); i < capacity; ++i, at = (at + 1) % capacity)
        {
            auto& slot = slots[at];
            const auto key = slot.key.load();

            if (key == handle)
            {
                auto* value = slot.value.exchange (nullptr);
                slot.key.store (freed());
                return value;
            }

            if (key == nullptr)
                break;
        }

        return nullptr;
    }

private:
    struct Slot
    {
        std::atomic<const void*> key { nullptr };
        std::atomic<Value*> value { nullptr };
    };

    // Two addresses no instance can have: a free slot and one being filled.
    static const void* freed() noexcept { return &marks[0]; }
    static const void* reserved() noexcept { return &marks[1]; }

    static int start (const void* handle) noexcept
    {
        const auto bits = reinterpret_cast<std::uintptr_t> (handle);
        return static_cast<int> (((bits >> 4) ^ (bits >> 16)) % static_cast<std::uintptr_t> (capacity));
    }

    static inline const char marks[2] {};
    Slot slots[static_cast<std::size_t> (capacity)];
};
