#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

// Reads the digests of files' first bytes (VTRLFileInfo::preliminaryMD5HashOfFile) on a few
// threads of their own, ahead of the one thread that compares files, which takes each
// digest when it gets to the file.
//
// The duplicates search walks on one thread and compares on another; every file whose size
// another file has needs its first bytes read, and that open and read is most of a small
// file's cost. The walk knows which files those are as soon as it meets them, so it hands
// them here. A digest is the same whichever thread reads it: the comparing thread sees the
// groups, in the order, it would have seen reading each file itself.
//
// A digest is taken at most once. A path never handed here, or one no reader has started
// yet, is read by the taker itself. The readers stop, leaving the digests not yet read, when
// the cancel flag is set or this is destroyed.
class PrefixDigestReaders
{
public:
    PrefixDigestReaders(int threads, const std::atomic<bool>* cancel);
    ~PrefixDigestReaders();
    PrefixDigestReaders(const PrefixDigestReaders&) = delete;
    PrefixDigestReaders& operator=(const PrefixDigestReaders&) = delete;

    // Have a reader read the digest of the file's first bytes. Waits while the readers are
    // far behind, so that what waits to be read stays bounded. A path already handed here
    // and not yet taken is not read twice.
    void readAhead(std::string_view nativePath, quint64 size);
    // The digest of the file's first bytes: the one read ahead (waiting for the reader that
    // has it in hand), or read here. nullopt: the file could not be read.
    std::optional<QString> take(std::string_view nativePath, quint64 size);

    // What waits to be read at most; the walk waits beyond it.
    static constexpr size_t kMostWaiting = 4096;

private:
    enum class State
    {
        Waiting,
        Reading,
        Done,
    };
    struct Job
    {
        std::string path;
        quint64 size = 0;
        State state = State::Waiting;
        std::optional<QString> digest;
    };

    void readJobs();
    bool isCancelled() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }

    const std::atomic<bool>* m_cancel;
    std::mutex m_lock;
    std::condition_variable m_work;                                    // a job waits, or stopping
    std::condition_variable m_done;                                    // a job was read
    std::condition_variable m_room;                                    // the queue shrank
    std::deque<std::shared_ptr<Job>> m_queue;                          // not yet started
    std::unordered_map<std::string_view, std::shared_ptr<Job>> m_jobs; // not yet taken, by path
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
