#pragma once

#include <QUrl>
#include <QtGlobal>

class VTRLDiskUsageScanner;

// What a scan tells while it runs, on the main thread. A report gives the counts as they
// are when it runs, then the folder and the file the scan met last (an empty URL while it
// met none); the scanner posts a new report only when the last one has run, so a busy main
// thread finds at most one waiting.
class VTRLDiskUsageScannerDelegate
{
public:
    virtual ~VTRLDiskUsageScannerDelegate() = default;

    virtual void diskUsageScannerDirectoryScanCountFileScanCount(VTRLDiskUsageScanner* scanner,
                                                                 quint64 directoryScanCount,
                                                                 quint64 fileScanCount) = 0;
    virtual void diskUsageScannerDidStartScanOfDirectoryAtURL(VTRLDiskUsageScanner* scanner,
                                                              const QUrl& url) = 0;
    virtual void diskUsageScannerDidStartScanOfFileAtURL(VTRLDiskUsageScanner* scanner, const QUrl& url) = 0;
};
