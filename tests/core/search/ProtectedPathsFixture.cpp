/*
 * Writes a list of protected paths to a file and builds a revisor that has finished loading it by
 * the time the constructor returns.
 */
#include "tests/core/search/ProtectedPathsFixture.h"

#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/protection/VTRLSystemPathProtectionManager.h"

#include <QFile>
#include <QUrl>

#include <atomic>
#include <thread>

ProtectedPaths::ProtectedPaths(const QByteArray& list, const QString& file)
{
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write("Vantrel Security File\n1\n/\n" + list);
    out.close();
    // With one operation at a time, the waiting block below holds back everything queued after it.
    m_queue.setMaxConcurrentOperationCount(1);
    std::atomic<bool> release{false};
    // The revisor queues its loads: they wait until the list is set.
    m_queue.addOperationWithBlock([&release] {
        while (!release)
            std::this_thread::yield();
    });
    m_revisor = std::make_unique<VTRLPathProtectionRevisor>(m_queue);
    m_revisor->systemPathProtectionManager()->setSearchURL(QUrl::fromLocalFile(file));
    // Must come before the wait, which would otherwise never end. The wait also keeps the local
    // flag alive until the block has finished with it.
    release = true;
    m_queue.waitUntilAllOperationsAreFinished();
}

ProtectedPaths::~ProtectedPaths() = default;
