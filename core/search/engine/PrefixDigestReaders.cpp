/*
 * Computes file digests on a pool of threads, from jobs queued by readAhead and collected by take.
 * A job is in the queue and in the path table at once; whoever moves it from Waiting to Reading
 * under m_lock, a reader or the taker, is the one that reads the file. The reads themselves run
 * with the lock released.
 */
#include "core/search/engine/PrefixDigestReaders.h"

#include "core/search/engine/VTRLFileInfo.h"

#include <QByteArray>

namespace {

std::optional<QString> digestOfFile(std::string_view nativePath, quint64 size)
{
    return VTRLFileInfo::preliminaryMD5HashOfFile(QByteArray(nativePath.data(), qsizetype(nativePath.size())),
                                                  size);
}

} // namespace

PrefixDigestReaders::PrefixDigestReaders(int threads, const std::atomic<bool>* cancel) : m_cancel(cancel)
{
    m_threads.reserve(size_t(threads));
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { readJobs(); });
}

PrefixDigestReaders::~PrefixDigestReaders()
{
    {
        const std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_work.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void PrefixDigestReaders::readAhead(std::string_view nativePath, quint64 size)
{
    if (isCancelled())
        return;
    auto job = std::make_shared<Job>();
    job->path.assign(nativePath);
    job->size = size;
    {
        std::unique_lock lock(m_lock);
        // The readers drain the queue, cancelled or not: this wait always ends.
        m_room.wait(lock, [this] { return m_queue.size() < kMostWaiting; });
        // The key is a view into the job's own path, not into the caller's text, which may be gone
        // after this call. A path still in the table queues nothing.
        if (!m_jobs.try_emplace(job->path, job).second)
            return;
        m_queue.push_back(std::move(job));
    }
    m_work.notify_one();
}

std::optional<QString> PrefixDigestReaders::take(std::string_view nativePath, quint64 size)
{
    std::unique_lock lock(m_lock);
    const auto found = m_jobs.find(nativePath);
    if (found == m_jobs.end()) {
        lock.unlock();
        return digestOfFile(nativePath, size);
    }
    // For a finished job the table may hold the last reference, so this copy must be made before
    // the erase.
    const std::shared_ptr<Job> job = found->second;
    m_jobs.erase(found);
    if (job->state == State::Waiting) {
        // No reader has it yet: reading it here is sooner than waiting for one.
        job->state = State::Reading;
        lock.unlock();
        return digestOfFile(nativePath, size);
    }
    m_done.wait(lock, [&job] { return job->state == State::Done; });
    return std::move(job->digest);
}

void PrefixDigestReaders::readJobs()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_work.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return; // stopping
        const std::shared_ptr<Job> job = std::move(m_queue.front());
        m_queue.pop_front();
        m_room.notify_one();
        if (job->state != State::Waiting)
            continue; // taken by the comparing thread already
        job->state = State::Reading;
        // When stopping or cancelled, the job still becomes Done, just without a digest: a take
        // waiting for it wakes up, and the queue still empties.
        const bool read = !m_stopping && !isCancelled();
        lock.unlock();
        std::optional<QString> digest = read ? digestOfFile(job->path, job->size) : std::nullopt;
        lock.lock();
        job->digest = std::move(digest);
        job->state = State::Done;
        m_done.notify_all();
    }
}
