#include "app/shell/model/MountRules.h"

#include "core/Classes/Additions/URLAdditions.h"
#include "core/protection/VTRLBundleProtectionManager.h"
#include "core/protection/VTRLPathProtectionRevisor.h"
#include "core/protection/VTRLSystemPathProtectionManager.h"
#include "platform/system/TypeIdentifiers.h"

#include <algorithm>

namespace MountRules {

Protection revisorProtection(const VTRLPathProtectionRevisor& revisor)
{
    auto bundles = revisor.bundleProtectionManager();
    auto systemPaths = revisor.systemPathProtectionManager();
    return {[bundles](const QUrl& url) { return bundles->isCodeSignedBundleAtURL(url); },
            [systemPaths](const QUrl& url) { return systemPaths->isProtectedSystemPathAtURL(url); }};
}

QList<QUrl> itemSet(const QList<QUrl>& urls)
{
    QList<QUrl> set = urls;
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    return set;
}

QString censusKey(const QString& typeIdentifier)
{
    if (typeIdentifier.isEmpty())
        return QString();
    using platform::TypeIdentifiers::conformsTo;
    if (conformsTo(typeIdentifier, kApplicationKey))
        return kApplicationKey;
    // A package that is not an application is a document to the router.
    if (conformsTo(typeIdentifier, QStringLiteral("com.apple.package")))
        return kDataKey;
    if (conformsTo(typeIdentifier, kDirectoryKey))
        return kDirectoryKey;
    if (conformsTo(typeIdentifier, kDataKey))
        return kDataKey;
    return QString();
}

QMap<QString, int> census(const QList<QUrl>& urls)
{
    QMap<QString, int> counts;
    for (const QUrl& url : itemSet(urls))
        ++counts[censusKey(URLAdditions::typeIdentifier(url))];
    return counts;
}

bool isArchive(const QList<QUrl>& urls)
{
    const QList<QUrl> set = itemSet(urls);
    return set.size() == 1 && platform::TypeIdentifiers::pathExtension(set.first().path())
                                      .compare(QLatin1String("vxa"), Qt::CaseInsensitive) == 0;
}

bool qualifies(const QUrl& url, const Protection& protection)
{
    return !(protection.isSigned && protection.isSigned(url)) &&
           !(protection.isProtected && protection.isProtected(url));
}

namespace {

bool anyQualifies(const QList<QUrl>& set, const Protection& protection)
{
    return std::any_of(set.begin(), set.end(), [&](const QUrl& url) { return qualifies(url, protection); });
}

} // namespace

bool canMount(const QList<QUrl>& urls, const Protection& protection)
{
    if (isArchive(urls))
        return true;
    const QList<QUrl> set = itemSet(urls);
    const QMap<QString, int> counts = census(set);
    if (counts.size() != 1)
        return false;
    const QString key = counts.firstKey();
    if (key.isEmpty())
        return false;
    if (key == kDirectoryKey)
        return true;
    if (counts.value(kDataKey) == 1)
        return true;
    const int applications = counts.value(kApplicationKey);
    if (applications == 1)
        return true;
    if (applications < 2)
        return false;
    return anyQualifies(set, protection);
}

QVariant itemFor(const QList<QUrl>& urls)
{
    const QList<QUrl> set = itemSet(urls);
    if (set.size() == 1)
        return QVariant::fromValue(set.first());
    return QVariant::fromValue(set);
}

Route route(const QList<QUrl>& urls, const Protection& protection)
{
    const QList<QUrl> set = itemSet(urls);
    if (isArchive(set))
        return {{kArchiveConverterPath}, QVariant::fromValue(set.first())};
    const QMap<QString, int> counts = census(set);
    QStringList targets;
    if (counts.contains(kDataKey)) {
        targets = {kRelatedApplicationsPath};
    } else if (counts.contains(kApplicationKey)) {
        if (counts.value(kApplicationKey) == 1)
            targets.append(kApplicationsPath);
        if (anyQualifies(set, protection))
            targets += {kUniversalBinariesPath, kLanguagesPath};
    } else if (counts.contains(kDirectoryKey)) {
        targets = {kDuplicateFilesPath, kEmptyFoldersPath, kDiskUsagePath};
        if (counts.value(kDirectoryKey) == 1)
            targets.append(kRelatedApplicationsPath);
    }
    if (targets.isEmpty())
        return {};
    return {targets, itemFor(set)};
}

} // namespace MountRules
