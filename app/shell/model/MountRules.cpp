/*
 * Decides which panes fit a list of URLs and in what form the items reach them. The rules first
 * reduce the list to a sorted set, so that repeats do not change the counts; canMount() and
 * route() then look for a lone archive before they sort the items into kinds. Signing and
 * protection come in as functions through Protection, and no state is kept between calls.
 */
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
    // Callers mostly hand on a set they were given: a list that already is one is kept as
    // it is, without sorting thousands of items again.
    const auto notAscending = [](const QUrl& a, const QUrl& b) { return !(a < b); };
    // Equal neighbours count as not ascending, so a, b, b is rebuilt while a, b, c is returned as
    // it is. Empty and one-item lists have no neighbours and pass.
    if (std::adjacent_find(urls.begin(), urls.end(), notAscending) == urls.end())
        return urls;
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
    // The order of the tests matters: an application bundle is also a package, and a package is
    // also a directory, so a wider test placed first would claim the narrower kinds.
    if (conformsTo(typeIdentifier, kApplicationKey))
        return kApplicationKey;
    // A package that is not an application is a document to the router.
    if (conformsTo(typeIdentifier, QStringLiteral("com.apple.package")))
        return kDataKey;
    if (conformsTo(typeIdentifier, kDirectoryKey))
        return kDirectoryKey;
    if (conformsTo(typeIdentifier, kDataKey))
        return kDataKey;
    // Other kinds share the empty key with items that have no type, and canMount() refuses a set
    // made up of them.
    return QString();
}

namespace {

// The rules below over items that already are a set.

QMap<QString, int> censusOfSet(const QList<QUrl>& set)
{
    QMap<QString, int> counts;
    for (const QUrl& url : set)
        ++counts[censusKey(URLAdditions::typeIdentifier(url))];
    return counts;
}

bool isArchiveSet(const QList<QUrl>& set)
{
    // The extension alone decides, in upper or lower case; the file is not opened. Two archives
    // together do not count as an archive.
    return set.size() == 1 && platform::TypeIdentifiers::pathExtension(set.first().path())
                                      .compare(QLatin1String("vxa"), Qt::CaseInsensitive) == 0;
}

QVariant itemForSet(const QList<QUrl>& set)
{
    // A lone item travels as a QUrl and several as a QList<QUrl>, so the receiver has to check
    // which type the variant holds.
    if (set.size() == 1)
        return QVariant::fromValue(set.first());
    return QVariant::fromValue(set);
}

} // namespace

QMap<QString, int> census(const QList<QUrl>& urls)
{
    return censusOfSet(itemSet(urls));
}

bool isArchive(const QList<QUrl>& urls)
{
    return isArchiveSet(itemSet(urls));
}

bool qualifies(const QUrl& url, const Protection& protection)
{
    // An empty function counts as a "no", so a default Protection lets every item qualify.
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
    const QList<QUrl> set = itemSet(urls);
    if (isArchiveSet(set))
        return true;
    const QMap<QString, int> counts = censusOfSet(set);
    // Mixed kinds are refused: a folder with an application gives two keys. An empty list gives
    // none and is refused too.
    if (counts.size() != 1)
        return false;
    const QString key = counts.firstKey();
    if (key.isEmpty())
        return false;
    if (key == kDirectoryKey)
        return true;
    // With one key left, this count covers the whole set. Two data items fall through to an
    // application count of 0 and are refused below.
    if (counts.value(kDataKey) == 1)
        return true;
    const int applications = counts.value(kApplicationKey);
    if (applications == 1)
        return true;
    if (applications < 2)
        return false;
    // A single application was taken above even if signed; of several, one that qualifies is
    // enough. Likewise route() finds no target for several applications when none qualifies.
    return anyQualifies(set, protection);
}

QVariant itemFor(const QList<QUrl>& urls)
{
    return itemForSet(itemSet(urls));
}

Route route(const QList<QUrl>& urls, const Protection& protection)
{
    const QList<QUrl> set = itemSet(urls);
    // Tested before the kinds, so the extension wins whatever type the file is given.
    if (isArchiveSet(set))
        return {{kArchiveConverterPath}, QVariant::fromValue(set.first())};
    // One data item sends the whole set to the related applications pane, whatever else
    // came with it: the kinds of the rest are not read (each costs a look at the disk).
    QMap<QString, int> counts;
    for (const QUrl& url : set) {
        const QString key = censusKey(URLAdditions::typeIdentifier(url));
        if (key == kDataKey)
            return {{kRelatedApplicationsPath}, itemForSet(set)};
        ++counts[key];
    }
    QStringList targets;
    // One application that qualifies gets three targets, and one that is signed gets the
    // applications pane alone. Three applications of which one qualifies get the other two panes.
    if (counts.contains(kApplicationKey)) {
        if (counts.value(kApplicationKey) == 1)
            targets.append(kApplicationsPath);
        if (anyQualifies(set, protection))
            targets += {kUniversalBinariesPath, kLanguagesPath};
    } else if (counts.contains(kDirectoryKey)) {
        targets = {kDuplicateFilesPath, kEmptyFoldersPath, kDiskUsagePath};
        // One folder therefore has four targets, and several have three.
        if (counts.value(kDirectoryKey) == 1)
            targets.append(kRelatedApplicationsPath);
    }
    // An empty route makes the controller drop the request without opening anything, as with two
    // signed applications.
    if (targets.isEmpty())
        return {};
    return {targets, itemForSet(set)};
}

} // namespace MountRules
