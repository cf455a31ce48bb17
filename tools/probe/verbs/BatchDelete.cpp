// batch-delete [--trash] PATH...: hands the paths to the batch delete's removal as one
// batch, as a pane hands its selection (VTRLBatchRemoval: every path held against the
// system's protection first, then removed without privileges, then what is left through
// the helper tool in one authorized run), deleting outright or, with --trash, moving to the
// Trash. One line per path in the order given: {"path", "outcome"} with "protected" (the
// system's own, never touched), "removed" or "left"; then {"privilegedPass": the paths
// handed to the helper tool, "privilegedResult": the file manager's result}. Exit status 0
// when every path was removed, 1 otherwise.
#include "tools/probe/Probe.h"

#include "core/files/VTRLBatchRemoval.h"

#include <QFile>
#include <QJsonArray>
#include <QSet>

#include <sys/stat.h>

namespace {

bool isThere(const QString& path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

int runBatchDelete(const QStringList& arguments)
{
    QStringList args = arguments;
    int operation = VTRLBatchRemoval::kDeleteOperation;
    if (args.value(0) == QLatin1String("--trash")) {
        operation = VTRLBatchRemoval::kMoveToTrashOperation;
        args.removeFirst();
    }
    if (args.isEmpty())
        return probe::usage("batch-delete");
    QList<QUrl> urls;
    for (const QString& path : std::as_const(args))
        urls.append(probe::fileURL(path));

    const VTRLBatchRemoval::Outcome outcome = VTRLBatchRemoval::run(operation, urls);
    const QSet<QUrl> refused(outcome.refused.cbegin(), outcome.refused.cend());
    bool allRemoved = true;
    for (const QUrl& url : std::as_const(urls)) {
        const QString path = url.toLocalFile();
        QString result;
        if (refused.contains(url))
            result = QStringLiteral("protected");
        else
            result = isThere(path) ? QStringLiteral("left") : QStringLiteral("removed");
        allRemoved = allRemoved && result == QLatin1String("removed");
        probe::printJson({{QStringLiteral("path"), path}, {QStringLiteral("outcome"), result}});
    }
    QJsonArray privileged;
    for (const QUrl& url : outcome.privileged)
        privileged.append(url.toLocalFile());
    probe::printJson({{QStringLiteral("privilegedPass"), privileged},
                      {QStringLiteral("privilegedResult"), outcome.privilegedResult}});
    return allRemoved ? probe::kDone : probe::kFailed;
}

} // namespace

probe::Registration batchDelete{"batch-delete", "batch-delete [--trash] PATH...", &runBatchDelete};
