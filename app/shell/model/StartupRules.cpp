/*
 * Turns stored or command-line input into sorted URL lists and picks a help document. The three
 * functions share no state, and two of them end in the same sort, so their results do not depend
 * on input or hash order.
 */
#include "app/shell/model/StartupRules.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/protection/VTRLDirectoryExclusionManager.h"
#include "platform/plist/KeyedArchive.h"

#include <QDir>

namespace StartupRules {

QList<QUrl> excludedDirectoryURLs(const QVariant& root)
{
    QVariantList elements;
    // A set archived by the keyed archiver arrives as its own metatype, which is unwrapped to its
    // members here.
    if (root.metaType() == QMetaType::fromType<platform::KeyedArchive::Set>())
        elements = root.value<platform::KeyedArchive::Set>().members;
    else if (root.metaType() == QMetaType::fromType<QVariantList>() ||
             root.metaType() == QMetaType::fromType<QStringList>())
        elements = root.toList();
    else
        return {};
    const QSet<QUrl> urls = VTRLDirectoryExclusionManager::excludedDirectoryURLsFromPropertyList(elements);
    return URLAdditions::sortedURLSet(QList<QUrl>(urls.begin(), urls.end()));
}

QList<QUrl> filesArgumentURLs(const QStringList& arguments, const QString& workingFolder)
{
    if (arguments.size() < 3 || arguments.at(1) != QLatin1String(kFilesArgument))
        return {};
    QList<QUrl> urls;
    const QDir base(workingFolder);
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Joined to the working folder, an empty argument would name that folder itself.
        if (argument.isEmpty())
            continue;
        // Made absolute only: neither "." nor ".." nor "~" is resolved, as a file URL of
        // the argument would keep them.
        const QString path =
            QDir::isAbsolutePath(argument) ? argument : base.path() + QLatin1Char('/') + argument;
        urls << QUrl::fromLocalFile(path);
    }
    return URLAdditions::sortedURLSet(urls);
}

QString
helpDocumentPath(const QStringList& preferredLanguages,
                 const std::function<QString(const QString& name, const QString& extension)>& pathForResource)
{
    const QString extension = QLatin1String(kHelpExtension);
    for (const QString& language : preferredLanguages) {
        // "pt-BR" asks for the resource "pt"; "de-DE" and "de-CH" both ask for "de".
        const QString code = language.left(2);
        if (code.isEmpty())
            continue;
        const QString path = pathForResource(code, extension);
        if (!path.isEmpty())
            return path;
    }
    // Passed on unchecked, so a failed lookup here is the caller's empty result.
    return pathForResource(QLatin1String(kHelpFallbackLanguage), extension);
}

} // namespace StartupRules
