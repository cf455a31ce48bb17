// search empty [PATH...]: the empty folders in and below the folders (default: the user's
// content folders), each as its path and description.
#include "Probe.h"
#include "SearchRun.h"

#include "search/VTRLEmptyFoldersSearchController.h"

#include <QFileInfo>

namespace {

VTRLPathSearchController* prepareEmptyFolders(const QStringList& args, QString* error)
{
    QList<QUrl> folders;
    for (const QString& arg : args) {
        if (!QFileInfo(arg).isDir()) {
            *error = QStringLiteral("not a folder: %1").arg(arg);
            return nullptr;
        }
        folders.append(probe::fileURL(arg));
    }
    auto* controller = VTRLPathSearchController::controller<VTRLEmptyFoldersSearchController>();
    if (!folders.isEmpty())
        controller->setSearchDirectories(folders);
    return controller;
}

probe::SearchRegistration empty{
    {QStringLiteral("empty"), QStringLiteral("empty [PATH...]"), &prepareEmptyFolders, {}, {}}};

} // namespace
