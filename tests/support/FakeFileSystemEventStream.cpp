/*
 * Hands queued records from a test to the stream's reader, using a list under a mutex and an
 * eventfd that wakes whoever polls it. push() and end() change the state before they signal. A
 * break shows only after the queued records have been read.
 */
#include "tests/support/FakeFileSystemEventStream.h"

#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

FakeFileSystemEventStream::Feed::Feed() : m_ready(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void FakeFileSystemEventStream::Feed::push(const QByteArray& records)
{
    {
        const std::lock_guard lock(m_lock);
        m_reads.append(records);
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_ready.get(), &one, sizeof one);
}

void FakeFileSystemEventStream::Feed::end()
{
    {
        const std::lock_guard lock(m_lock);
        m_ended = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_ready.get(), &one, sizeof one);
}

int FakeFileSystemEventStream::Feed::openCount() const
{
    const std::lock_guard lock(m_lock);
    return m_opened;
}

bool FakeFileSystemEventStream::open()
{
    const std::lock_guard lock(m_feed->m_lock);
    ++m_feed->m_opened;
    return !m_feed->m_refuse && m_feed->m_ready;
}

platform::FileSystemEventStream::ReadStatus FakeFileSystemEventStream::read(QByteArray& records)
{
    std::uint64_t count = 0;
    // Clears the signal before looking at the queue: a push in between signals again, whereas
    // clearing afterwards could lose its wake-up. The descriptor does not block when nothing is
    // signalled.
    [[maybe_unused]] const ssize_t n = ::read(m_feed->m_ready.get(), &count, sizeof count);
    const std::lock_guard lock(m_feed->m_lock);
    if (m_feed->m_reads.isEmpty())
        return m_feed->m_ended ? ReadStatus::Failed : ReadStatus::Nothing;
    records.append(m_feed->m_reads.takeFirst());
    // One read clears the signals of several pushes, so what remains needs a new one.
    if (!m_feed->m_reads.isEmpty() || m_feed->m_ended) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_feed->m_ready.get(), &one, sizeof one);
    }
    return ReadStatus::Records;
}
