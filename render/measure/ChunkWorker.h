#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace render
{

/** A thread that works through chunks handed to it, with a few of them going round between the
    caller (filling one) and the thread (working on the others), so that measuring overlaps
    reading, processing and writing. Chunk needs clear(), called before the caller fills it again. */
template <typename Chunk>
class ChunkWorker
{
public:
    /** prepare readies each chunk once (sizes its buffers); work runs on the thread. */
    ChunkWorker (const std::function<void (Chunk&)>& prepare, std::function<void (Chunk&)> work) : process (std::move (work))
    {
        for (auto& c : chunks)
            prepare (c);

        thread = std::thread ([this] { run(); });
    }

    ~ChunkWorker() { finish(); }

    ChunkWorker (const ChunkWorker&) = delete;
    ChunkWorker& operator= (const ChunkWorker&) = delete;

    /** The chunk the caller fills now. */
    Chunk& filling() { return chunks[fillIndex % kChunks]; }

    /** Hands the filled chunk over and waits, if need be, for the next one to come back. */
    void handOver()
    {
        std::unique_lock<std::mutex> lock (mutex);
        ++fillIndex;
        changed.notify_all();
        changed.wait (lock, [this] { return fillIndex - doneIndex < kChunks; });
        chunks[fillIndex % kChunks].clear();
    }

    /** Hands over the chunk being filled, if it holds anything, and waits for all to be done. */
    void finish (bool lastHoldsSomething)
    {
        if (! thread.joinable())
            return;

        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (lastHoldsSomething)
                ++fillIndex;
            stopping = true;
        }

        changed.notify_all();
        thread.join();
    }

    void finish() { finish (false); }

private:
    void run()
    {
        for (;;)
        {
            std::unique_lock<std::mutex> lock (mutex);
            changed.wait (lock, [this] { return doneIndex < fillIndex || stopping; });

            if (doneIndex == fillIndex)
                return;

            auto& chunk = chunks[doneIndex % kChunks];
            lock.unlock();
            process (chunk);
            lock.lock();
            ++doneIndex;
            changed.notify_all();
        }
    }

    static constexpr size_t kChunks = 4;
    Chunk chunks[kChunks];
    size_t fillIndex = 0, doneIndex = 0; // chunks handed over and done so far
    bool stopping = false;
    std::function<void (Chunk&)> process;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
};

} // namespace render
