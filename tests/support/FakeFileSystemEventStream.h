#pragma once

#include "platform/fs/FileDescriptor.h"
#include "platform/fs/FileSystemEventStream.h"

#include <QByteArray>
#include <QList>

#include <memory>
#include <mutex>

// An event stream that hands out records a test feeds it, for a daemon made in the test's
// process. The test keeps the feed; the daemon owns the stream.
class FakeFileSystemEventStream : public platform::FileSystemEventStream
{
public:
    class Feed
    {
    public:
        Feed();
        // The stream refuses to open.
        void refuseOpening() { m_refuse = true; }
        // One read's records.
        void push(const QByteArray& records);
        // The stream breaks: the next read fails.
        void end();
        // How often a stream of this feed was opened.
        int openCount() const;

    private:
        friend class FakeFileSystemEventStream;
        mutable std::mutex m_lock;
        QList<QByteArray> m_reads;
        bool m_ended = false;
        bool m_refuse = false;
        int m_opened = 0;
        platform::FileDescriptor m_ready; // an eventfd, readable while something waits
    };

    explicit FakeFileSystemEventStream(std::shared_ptr<Feed> feed) : m_feed(std::move(feed)) {}

    bool open() override;
    int descriptor() const override { return m_feed->m_ready.get(); }
    int mountTableDescriptor() const override { return -1; }
    ReadStatus read(QByteArray& records) override;
    void mountsChanged() override {}

private:
    std::shared_ptr<Feed> m_feed;
};
