/*
 * Works out the texts shown for languages, bundles, files, file types and sizes, and which
 * localizations of a bundle may be deleted. A language code is first made a canonical ICU locale
 * id, then its name is asked in one display locale after another until one answers. Localized file
 * URLs come from the shared localization cache and are checked, with failures logged, before they
 * are handed out. Size formats and the fallback texts for an unknown file type or an unlabelled
 * startup volume come from the core's string table.
 */
#include "core/support/VTRLLanguageAuxiliaries.h"

#include "core/Classes/Additions/StringAdditions.h"
#include "core/Classes/Additions/URLAdditions.h"
#include "core/support/CoreBundle.h"
#include "core/support/VTRLURLLocalizationCache.h"
#include "platform/plist/StringsFile.h"
#include "platform/system/DomainFolders.h"
#include "platform/system/Languages.h"
#include "platform/system/SystemLog.h"
#include "platform/system/TypeIdentifiers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <unicode/uloc.h>

#include <sys/stat.h>

namespace {

// ---- Language names (ICU: Qt knows only native and English names) ----------------------

constexpr int32_t kMaxLocaleIdBytes = 157; // ULOC_FULLNAME_CAPACITY
// Counted in UTF-16 units. A name that does not fit is dropped by displayNameIn(), so none is
// shown cut off.
constexpr int32_t kMaxDisplayNameUnits = 256;

// An empty answer means that the code cannot be used as a locale id.
QByteArray canonicalLocaleId(const QString& code)
{
    const QByteArray in = platform::canonicalLanguageCode(code.trimmed()).toUtf8();
    char out[kMaxLocaleIdBytes] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_canonicalize(in.constData(), out, kMaxLocaleIdBytes, &status);
    // An id that exactly fills the buffer is only a warning to ICU, but it leaves no terminating
    // NUL, and the QByteArray below reads up to one.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
        return {};
    return QByteArray(out);
}

// True when ICU knows the locale's language: for a language it does not know it
// answers the code itself as the name.
bool namesALanguage(const QByteArray& localeId)
{
    char language[kMaxLocaleIdBytes] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getLanguage(localeId.constData(), language, kMaxLocaleIdBytes, &status);
    // An id without a language part has length 0 and names nothing.
    if (U_FAILURE(status) || length <= 0)
        return false;
    UChar name[kMaxDisplayNameUnits];
    status = U_ZERO_ERROR;
    // English serves only for the comparison below, whatever the user's language: "de" comes back
    // as "German", which differs from the code, so the language counts as known.
    const int32_t units = uloc_getDisplayLanguage(language, "en", name, kMaxDisplayNameUnits, &status);
    if (U_FAILURE(status) || units <= 0)
        return false;
    const QString display = QString::fromUtf16(reinterpret_cast<const char16_t*>(name), units);
    return display.compare(QString::fromLatin1(language), Qt::CaseInsensitive) != 0;
}

std::optional<QString> displayNameIn(const QByteArray& localeId, const QByteArray& displayLocale)
{
    UChar name[kMaxDisplayNameUnits];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t units = uloc_getDisplayName(localeId.constData(), displayLocale.constData(), name,
                                              kMaxDisplayNameUnits, &status);
    if (U_FAILURE(status) || units <= 0 || status == U_STRING_NOT_TERMINATED_WARNING)
        return std::nullopt;
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(name), units);
}

// The locales a language name is asked in before the language's own: the current
// locale, then the preferred languages.
QList<QByteArray> userDisplayLocales()
{
    QList<QByteArray> locales{QLocale().name().toUtf8()};
    for (const QString& code : platform::preferredLanguages())
        locales.append(code.toUtf8());
    return locales;
}

std::optional<QString> displayNameForLanguageCodeIn(const QString& code, const QList<QByteArray>& userLocales)
{
    const QByteArray localeId = canonicalLocaleId(code);
    if (localeId.isEmpty() || !namesALanguage(localeId))
        return std::nullopt;
    // The first locale that answers wins, so the order of the list is the order of preference.
    for (const QByteArray& display : userLocales)
        if (std::optional<QString> name = displayNameIn(localeId, display))
            return name;
    // Next comes the language's own name for itself ("Deutsch" for "de"), and English only after
    // that.
    if (std::optional<QString> name = displayNameIn(localeId, localeId))
        return name;
    return displayNameIn(localeId, QByteArrayLiteral("en"));
}

// ---- Texts of the core's string table --------------------------------------------------

// ---- The startup volume's name ------------------------------------------------------------

// udev writes unsafe characters of a label as "\xNN".
QString decodeUdevName(const QString& name)
{
    // Collected as bytes, because one escape is one byte and a character may need several:
    // "\xc3\xa4" becomes "ä" only when the whole is read as UTF-8 at the end.
    QByteArray out;
    const QByteArray in = QFile::encodeName(name);
    for (qsizetype i = 0; i < in.size(); ++i) {
        // In "A\x20B" the escape starts at 1 and takes four characters: the space is appended, i
        // moves to 4 and the loop's step to 5, the "B". An escape cut short, or one whose digits
        // do not parse, is copied as it stands.
        if (in.at(i) == '\\' && i + 3 < in.size() && in.at(i + 1) == 'x') {
            bool ok = false;
            const int byte = in.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(byte));
                i += 3;
                continue;
            }
        }
        out.append(in.at(i));
    }
    return QString::fromUtf8(out);
}

// The label of the block device holding the system root, found among the links udev
// keeps in /dev/disk/by-label (readable by every user, unlike the device).
QString rootFileSystemLabel()
{
    struct stat root;
    if (::stat(QFile::encodeName(platform::systemRoot()).constData(), &root) != 0)
        return {};
    const QDir labels(QStringLiteral("/dev/disk/by-label"));
    // The System filter is needed because the links lead to device nodes, which Files alone leaves
    // out. Sorting by name makes the choice repeatable if several labels lead to the same device.
    for (const QString& entry :
         labels.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        struct stat device;
        // stat() follows the link to the device node, whose st_rdev is the device it stands for;
        // the root's st_dev is the device it lies on. The two match for the root's own label.
        if (::stat(QFile::encodeName(labels.filePath(entry)).constData(), &device) == 0 &&
            S_ISBLK(device.st_mode) && device.st_rdev == root.st_dev)
            return decodeUdevName(entry);
    }
    // Reached for a root without a label, and also where st_dev is not a block device's number, as
    // on Btrfs.
    return {};
}

// The label is searched for again on every call, so callers in a loop pay for the directory scan
// each time.
QString startupVolumeName()
{
    const QString label = rootFileSystemLabel();
    return label.isEmpty() ? VTRLCoreLocalizedString(QStringLiteral("STARTUP_VOLUME_NAME")) : label;
}

// The type check keeps a number in an Info.plist from being turned into a name by toString(). The
// result may still be empty, so callers test for that.
QString nonEmptyString(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// The bundle's localizations, each under its own name.
QMap<QString, QString> localizationMap(const platform::Bundle& bundle)
{
    QMap<QString, QString> localizations;
    for (const QString& l : bundle.localizations())
        localizations.insert(l, l);
    return localizations;
}

QString withoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // "Mail.app" gives "Mail" and "a.b.app" gives "a.b". A dot at 0 does not count, so ".app" is
    // kept and the result is not emptied.
    return dot > 0 ? name.left(dot) : name;
}

} // namespace

QStringList VTRLLanguageAuxiliaries::systemLanguageCodes()
{
    QSet<QString> codes;
    for (const QLocale& locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        if (locale.language() == QLocale::C)
            continue;
        // Both forms, as localization folders use them: "de" beside "de_DE".
        codes.insert(locale.name());
        // "de_DE" and "de_AT" both add "de"; the set keeps one.
        codes.insert(QLocale::languageToCode(locale.language()));
    }
    // A QSet has no fixed order, so the sort is what makes the answer the same from run to run.
    QStringList sorted(codes.cbegin(), codes.cend());
    sorted.sort();
    return sorted;
}

QStringList VTRLLanguageAuxiliaries::preferredSystemLanguageCodes()
{
    QStringList languages = platform::preferredLanguages();
    if (languages.isEmpty())
        languages << QStringLiteral("en");
    return languages;
}

QString VTRLLanguageAuxiliaries::systemLanguageCode()
{
    // The list has at least one entry, thanks to the "en" put in when it would be empty.
    return preferredSystemLanguageCodes().value(0);
}

std::optional<QString> VTRLLanguageAuxiliaries::displayNameForLanguageCode(const QString& code)
{
    return displayNameForLanguageCodeIn(code, userDisplayLocales());
}

QList<std::optional<QString>> VTRLLanguageAuxiliaries::displayNamesForLanguageCodes(const QStringList& codes)
{
    // The user's locales are gathered once for the whole list instead of once for each code.
    return displayNamesForLanguageCodes(codes, userDisplayLocales());
}

// Gives the list that the two-argument displayNamesForLanguageCodes() takes, so a caller can
// gather it once and reuse it over many calls.
QList<QByteArray> VTRLLanguageAuxiliaries::languageNameLocales()
{
    return userDisplayLocales();
}

QList<std::optional<QString>>
VTRLLanguageAuxiliaries::displayNamesForLanguageCodes(const QStringList& codes,
                                                      const QList<QByteArray>& locales)
{
    QList<std::optional<QString>> names;
    names.reserve(codes.size());
    // A code without a name keeps its place as nullopt, so names[i] belongs to codes[i].
    for (const QString& code : codes)
        names.append(displayNameForLanguageCodeIn(code, locales));
    return names;
}

QString VTRLLanguageAuxiliaries::displayNameForBundleAtURL(const QUrl& url)
{
    const platform::Bundle bundle = platform::Bundle::atURL(url);
    const QString displayName = QStringLiteral("CFBundleDisplayName");
    const QString bundleName = QStringLiteral("CFBundleName");
    // The localized dictionary is searched through before the plain one, so a localized
    // CFBundleName wins over a plain CFBundleDisplayName.
    for (const QVariantMap& info : {bundle.localizedInfoDictionary(), bundle.infoDictionary()}) {
        for (const QString& key : {displayName, bundleName}) {
            const QString name = nonEmptyString(info.value(key));
            if (!name.isEmpty())
                return name;
        }
    }
    // Neither dictionary has a name, so the file's own name is used, localized if possible and
    // without its extension.
    const std::optional<QUrl> localized = localizedFileURL(url);
    const QString last = localized ? localized->fileName() : QFileInfo(url.path()).fileName();
    return withoutExtension(last);
}

std::optional<QString> VTRLLanguageAuxiliaries::localizedNameOfBundle(const platform::Bundle& bundle,
                                                                      const QString& localization)
{
    if (!bundle.isValid() || localization.isEmpty())
        return std::nullopt;
    // For "de" this is "de.lproj" in the bundle's resources; a bundle without that folder has no
    // name in the language.
    const QString folder = bundle.resourcePath() + u'/' + localization + QStringLiteral(".lproj");
    if (!QFileInfo::exists(folder))
        return std::nullopt;
    // The plain name is required even though the table below may replace it: without it the answer
    // is nullopt, whatever the table holds.
    const QString name = nonEmptyString(bundle.infoDictionary().value(QStringLiteral("CFBundleName")));
    if (name.isEmpty())
        return std::nullopt;
    const auto table = platform::StringsFile::read(folder + QStringLiteral("/InfoPlist.strings"));
    // A table that lacks the key gives the plain name.
    return table.value(QStringLiteral("CFBundleName"), name);
}

QString VTRLLanguageAuxiliaries::localizedLastPathComponent(const QUrl& url)
{
    return localizedLastPathComponentOfPath(url.isLocalFile() ? url.toLocalFile() : url.path());
}

QString VTRLLanguageAuxiliaries::localizedLastPathComponentOfPath(const QString& path)
{
    // Looks only at the end of the path, so a caller walking down a long path pays for
    // each component once.
    qsizetype end = path.size();
    // For "/a/b//" the end moves from 6 to 4, the slash is found at 2 and the answer is "b".
    // Stopping at 1 keeps "///" recognisable as the root.
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    if (end == 1 && path.at(0) == u'/')
        return startupVolumeName();
    // Without a slash this is -1, and the name then starts at 0.
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

namespace {

// Whether a localized URL was made; when not, the URL and the result go to the system log.
bool isLocalizedURL(const QUrl& url, const QUrl& localized)
{
    if (!localized.isEmpty() && localized.isValid())
        return true;
    platform::systemLog(QStringLiteral("No localized URL for: %1").arg(url.toString()));
    platform::systemLog(QStringLiteral("Localized URL: %1")
                            .arg(localized.isEmpty() ? QStringLiteral("(none)") : localized.toString()));
    return false;
}

} // namespace

std::optional<QUrl> VTRLLanguageAuxiliaries::localizedFileURL(const QUrl& url)
{
    const QUrl localized =
        VTRLURLLocalizationCache::URLLocalizationCache()->localizedURL(url).value_or(QUrl());
    if (!isLocalizedURL(url, localized))
        return std::nullopt;
    return localized;
}

std::optional<VTRLCachedLocalizedURL> VTRLLanguageAuxiliaries::cachedLocalizedFileURL(const QUrl& url)
{
    VTRLCachedLocalizedURL localized =
        VTRLURLLocalizationCache::URLLocalizationCache()->cachedLocalizedURL(url);
    // The full URL is put together only for this check; the caller receives the cached form, which
    // can be a mere reference to a cache node.
    if (!isLocalizedURL(url, localized.url()))
        return std::nullopt;
    return localized;
}

QString VTRLLanguageAuxiliaries::localizedTypeOfFileAtURL(const QUrl& url)
{
    // A URL that is not local has no file to examine, so it ends up with the text for an unknown
    // type.
    const QString description =
        url.isLocalFile() ? platform::TypeIdentifiers::localizedDescriptionOfFileAtPath(url.toLocalFile())
                          : QString();
    return description.isEmpty() ? VTRLCoreLocalizedString(QStringLiteral("_UNKNOWN_FILETYPE_"))
                                 : description;
}

// Gets the identifier and the description from one question where the path allows it.
// typeIdentifier must not be null, as both ways write through it; `copies` is used only when the
// single question is asked.
QString VTRLLanguageAuxiliaries::localizedTypeOfFileAtURL(const QUrl& url, QString* typeIdentifier,
                                                          platform::TypeIdentifiers::SharedContents* copies)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    // A path with a trailing slash is typed without it: the two questions differ there.
    if (path.isEmpty() || path.endsWith(u'/')) {
        *typeIdentifier = URLAdditions::typeIdentifier(url);
        return localizedTypeOfFileAtURL(url);
    }
    platform::TypeIdentifiers::TypeAndDescription type =
        platform::TypeIdentifiers::typeAndLocalizedDescriptionOfFileAtPath(path, copies);
    *typeIdentifier = std::move(type.identifier);
    return type.description.isEmpty() ? VTRLCoreLocalizedString(QStringLiteral("_UNKNOWN_FILETYPE_"))
                                      : type.description;
}

QString VTRLLanguageAuxiliaries::localizedSizeString(quint64 bytes)
{
    constexpr double kKilo = 1000.0;
    const double b = double(bytes);
    QString key;
    double number = 0;
    // Units are decimal and each comparison is strict, so exactly 1000 of a unit stays in that
    // unit: 1000 bytes are shown as bytes, 1000000 as 1000.00 kilobytes, and 1000001 as 1.00
    // megabytes.
    if (b / kKilo / kKilo > kKilo) {
        key = QStringLiteral("FILESIZES_GIGABYTE");
        number = b / (kKilo * kKilo * kKilo);
    } else if (b / kKilo > kKilo) {
        key = QStringLiteral("FILESIZES_MEGABYTE");
        number = b / (kKilo * kKilo);
    } else if (bytes >= 1001) {
        key = QStringLiteral("FILESIZES_KILOBYTE");
        number = b / kKilo;
    } else {
        // Zero and one have texts of their own, and byte counts are passed as whole numbers
        // without decimals.
        key = bytes == 0   ? QStringLiteral("FILESIZES_ZERO_BYTES")
              : bytes == 1 ? QStringLiteral("FILESIZES_BYTE")
                           : QStringLiteral("FILESIZES_BYTES");
        return StringAdditions::stringWithFormat(VTRLCoreLocalizedString(key), {QString::number(bytes)});
    }
    QLocale locale;
    // Values up to 1000.00 occur at the unit borders, and would otherwise be written with a group
    // separator. The decimal sign still follows the locale.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return StringAdditions::stringWithFormat(VTRLCoreLocalizedString(key), {locale.toString(number, 'f', 2)});
}

std::optional<QString> VTRLLanguageAuxiliaries::developmentLocalizationOfBundleAtURL(const QUrl& url)
{
    const platform::Bundle bundle = platform::Bundle::atURL(url);
    if (!bundle.isValid())
        return std::nullopt;
    const QString development = bundle.developmentLocalization();
    // An unstated development language gives the same answer as an invalid bundle, so callers
    // cannot tell the two apart.
    if (development.isEmpty())
        return std::nullopt;
    return development;
}

std::optional<QMap<QString, QString>> VTRLLanguageAuxiliaries::localizationsOfBundleAtURL(const QUrl& url)
{
    const platform::Bundle bundle = platform::Bundle::atURL(url);
    // nullopt stands for an invalid bundle; a valid one without localizations gives an empty map.
    if (!bundle.isValid())
        return std::nullopt;
    return localizationMap(bundle);
}

QMap<QString, QString> VTRLLanguageAuxiliaries::deletableLocalizationsOfBundleAtURL(const QUrl& url)
{
    // One bundle for both questions, so its Info.plist is read once.
    const platform::Bundle bundle = platform::Bundle::atURL(url);
    if (!bundle.isValid())
        return {};
    const QMap<QString, QString> all = localizationMap(bundle);
    // Removing an only localization would leave the bundle with none.
    if (all.size() < 2)
        return {};
    // Both sides are lower-cased, so "DE" in the Info.plist still protects a localization named
    // "de". The map returned keeps the names in their original case.
    const QString development = bundle.developmentLocalization().toLower();
    QMap<QString, QString> deletable;
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const QString key = it.key().toLower();
        if (key == QLatin1String("en") || key == QLatin1String("english") || key == QLatin1String("base") ||
            key == development)
            continue;
        deletable.insert(it.key(), it.value());
    }
    // Nothing was protected, so one has to be held back: of "de", "fr" and "it", with none of them
    // the development language, the last key in sorted order, "it", stays. There are at least two
    // entries here, so lastKey() exists.
    if (deletable.size() == all.size())
        deletable.remove(deletable.lastKey());
    return deletable;
}
