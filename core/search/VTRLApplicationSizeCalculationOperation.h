#pragma once

#include "core/model/VTRLApplicationBundle.h"

#include "platform/proc/OperationQueue.h"

#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// Computes the total size of one application on the serial queue of the searches and
// hands the application, its size stored, to whoever made the operation. It runs at the
// lowest priority (Low while the application's row is shown) and gives way to any other
// work added to that queue while it counts: it is pre-emptible, so the queue cancels it
// and queues a copy that starts again from the beginning.
//
// Threads: the application may be read and set from any thread; main() runs on the
// queue's thread, and so does the hand-over.
class VTRLApplicationSizeCalculationOperation : public platform::Operation
{
public:
    // Called with the application once its size is stored; the caller tells the panes
    // (the applications search's updateResult(), on the main thread) and returns once
    // they were told.
    using SizeHandler = std::function<void(const VTRLApplicationBundlePtr& application)>;

    // Priority VeryLow, no application, no handler.
    VTRLApplicationSizeCalculationOperation();
    VTRLApplicationSizeCalculationOperation(VTRLApplicationBundlePtr application,
                                            SizeHandler didCalculateSize);

    // The same application, handler, priority and completion block, from the beginning.
    std::shared_ptr<Operation> copy() const override;
    // Until its size is known: one being handed over is past giving way (a copy would
    // only compute and report the same size again).
    bool isPreemptible() const override { return !m_calculated.load(); }

    VTRLApplicationBundlePtr application() const;
    void setApplication(VTRLApplicationBundlePtr application);

    // The sum in bytes of the sizes of the files and links beneath the folder, hidden ones
    // and package contents included; links are counted as themselves and never followed,
    // folders add nothing. 0 for a folder that cannot be listed. Ends early, with a
    // partial sum, once the operation is cancelled.
    virtual quint64 calculateSizeOfDirectoryAtURL(const QUrl& url) const;
    // The size of the application at the URL: its item's (a file counts its own size)
    // plus that of each of its parts (platform::Bundle::parts()); for an application
    // whose item a Debian package owns, the package's Installed-Size (KiB) × 1024 when the
    // package database gives one. Each item is counted by calculateSizeOfDirectoryAtURL().
    quint64 calculateSizeOfApplicationAtURL(const QUrl& url) const;

protected:
    VTRLApplicationSizeCalculationOperation(const VTRLApplicationSizeCalculationOperation& other);

    // Without an application: nothing. Otherwise stores the size of the application
    // (calculateSizeOfApplicationAtURL()) in the application's
    // filesize and hands it over, unless cancelled meanwhile (a partial sum is dropped).
    void main() override;

private:
    mutable std::mutex m_mutex; // guards the application
    VTRLApplicationBundlePtr m_application;
    SizeHandler m_didCalculateSize;
    std::atomic<bool> m_calculated{false};
};
