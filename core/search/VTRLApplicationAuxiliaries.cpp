/*
 * Turns a bundle URL into its icon file and that file's MD5 text, and a bundle identifier into a
 * single URL. The digest builds on the icon lookup, so an empty lookup ends both. The two
 * identifier overloads differ only in where the registry gets its candidates, a fresh query or an
 * earlier answer, and share one choice by access date.
 */
#include "core/search/VTRLApplicationAuxiliaries.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/search/VTRLApplicationRegistry.h"
#include "core/support/VTRLMD5HashGenerator.h"

#include "platform/plist/Bundle.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

QString VTRLApplicationAuxiliaries::MD5HashForIconOfApplicationAtURL(const QUrl& url)
{
    const QUrl icon = urlForIconOfApplicationAtURL(url);
    return icon.isEmpty() ? QString() : VTRLMD5HashGenerator::MD5HashOfFileAtURL(icon);
}

QUrl VTRLApplicationAuxiliaries::urlForIconOfApplicationAtURL(const QUrl& url)
{
    const platform::Bundle bundle = platform::Bundle::atURL(url);
    if (!bundle.isValid())
        return {};
    const QVariant value = bundle.infoDictionary().value(QStringLiteral("CFBundleIconFile"));
    QString path;
    if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) {
        // The file is read and sent away: the bundle's own Info.plist must not name
        // anything outside it (pathForResource() refuses such names and places).
        const QString file = value.toString();
        if (file.contains(u'/') || file == QLatin1String("..") || file == QLatin1String("."))
            return {};
        const qsizetype dot = file.lastIndexOf(u'.');
        // The dot splits the name only with text on both sides: "App.icns" becomes "App" and
        // "icns", while "App", ".icns" and "App." are passed whole with the type "icns".
        const bool hasExtension = dot > 0 && dot < file.size() - 1;
        path = bundle.pathForResource(hasExtension ? file.left(dot) : file,
                                      hasExtension ? file.mid(dot + 1) : QStringLiteral("icns"));
    } else {
        const QStringList icons = bundle.pathsForResourcesOfType(QStringLiteral("icns"));
        path = icons.isEmpty() ? QString() : icons.first();
    }
    return !path.isEmpty() && QFileInfo(path).isFile() ? QUrl::fromLocalFile(path) : QUrl();
}

QUrl VTRLApplicationAuxiliaries::applicationURLForBundleIdentifier(const QString& identifier)
{
    return lastAccessed(VTRLApplicationRegistry::applicationURLsForBundleIdentifier(identifier));
}

QUrl VTRLApplicationAuxiliaries::applicationURLForBundleIdentifier(
    const QString& identifier, const VTRLApplicationRegistry::QueriedApplications& queried)
{
    return lastAccessed(VTRLApplicationRegistry::applicationURLsForBundleIdentifier(identifier, queried));
}

QUrl VTRLApplicationAuxiliaries::lastAccessed(const QList<QUrl>& candidates)
{
    if (candidates.isEmpty())
        return {};
    QList<std::pair<QDateTime, QUrl>> dated;
    for (const QUrl& candidate : std::as_const(candidates))
        dated.append({URLAdditions::accessDate(candidate).value_or(QDateTime()), candidate});
    // Oldest first (no date first); the last is the one used most recently.
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
        // Undated entries tie with each other and come before dated ones, which keeps this a
        // strict weak ordering, as the sort requires.
        if (!a.first.isValid() || !b.first.isValid())
            return !a.first.isValid() && b.first.isValid();
        return a.first < b.first;
    });
    // Dates of 10:00, none and 09:00 sort to none, 09:00, 10:00, so the first candidate wins. On a
    // tie, or with no dates at all, the stable sort leaves the later candidate in the registry's
    // order as the winner.
    return dated.last().second;
}
