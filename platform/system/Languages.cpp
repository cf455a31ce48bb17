/*
 * Works out which languages the user prefers and ranks an application's localizations by them.
 * preferredLanguages() takes a snapshot of what the answer depends on and reads the setting again
 * only when that snapshot differs from the one in the process-wide cache. The global preferences
 * file is asked before the environment variables, and the codes of both are normalised in the same
 * way. preferredLocalizations() then compares such codes with localization names brought to the
 * same form by canonicalLanguageCode().
 */
#include "platform/system/Languages.h"

#include "platform/plist/PropertyList.h"
#include "platform/system/DomainFolders.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <optional>

namespace platform {

namespace {

// Puts each code's bare language right behind it and keeps the first place of a duplicate:
// "de-DE", "de_AT" gives "de_DE", "de", "de_AT". "C.UTF-8" is cut to "C" first and so is dropped
// too.
QStringList withLanguageParts(const QStringList& codes)
{
    QStringList out;
    for (QString code : codes) {
        code = code.trimmed();
        // "de_DE.UTF-8@euro" -> "de_DE"
        code = code.section(u'.', 0, 0).section(u'@', 0, 0).replace(u'-', u'_');
        if (code.isEmpty() || code == QLatin1String("C") || code == QLatin1String("POSIX"))
            continue;
        if (!out.contains(code))
            out << code;
        const QString language = code.section(u'_', 0, 0);
        if (!language.isEmpty() && !out.contains(language))
            out << language;
    }
    return out;
}

// What the languages are read from. Two equal sources give the same languages.
struct Sources
{
    QString home;
    QByteArray variables[4]; // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    // The global preferences file: present, and its identity and times when it is.
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static Sources now()
    {
        Sources sources;
        sources.home = homeFolder();
        const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
        for (int i = 0; i < 4; ++i)
            sources.variables[i] = qgetenv(names[i]);
        struct stat st
        {};
        // When stat() fails, the file's fields keep their zero defaults, so two snapshots without
        // the file compare equal and cause no new read.
        if (::stat(QFile::encodeName(globalPreferencesPath(sources.home)).constData(), &st) == 0) {
            sources.present = true;
            sources.device = st.st_dev;
            sources.inode = st.st_ino;
            sources.size = st.st_size;
            sources.modified = st.st_mtim;
            sources.changed = st.st_ctim;
        }
        return sources;
    }

    static QString globalPreferencesPath(const QString& home)
    {
        return home + QStringLiteral("/Library/Preferences/.GlobalPreferences.plist");
    }

    // The change time is compared as well because a rewrite can keep the size and put the
    // modification time back.
    bool operator==(const Sources& other) const
    {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return home == other.home &&
               std::equal(std::begin(variables), std::end(variables), std::begin(other.variables)) &&
               present == other.present && device == other.device && inode == other.inode &&
               size == other.size && same(modified, other.modified) && same(changed, other.changed);
    }
};

// Each source is tried only while the ones before it gave no code, so a file without usable
// languages falls through to the variables.
QStringList readLanguages(const Sources& sources)
{
    QStringList codes;
    if (sources.present) {
        const QVariant prefs = PropertyList::readFile(Sources::globalPreferencesPath(sources.home));
        const QVariant apple = prefs.toMap().value(QStringLiteral("AppleLanguages"));
        if (apple.canConvert<QStringList>())
            codes = withLanguageParts(apple.toStringList());
    }
    // LANGUAGE alone may hold several codes, as in "de_AT:en", which becomes "de_AT", "de", "en".
    if (codes.isEmpty() && !sources.variables[0].isEmpty())
        codes =
            withLanguageParts(QString::fromLocal8Bit(sources.variables[0]).split(u':', Qt::SkipEmptyParts));
    // A variable that holds only "C" or "POSIX" yields no code, so the next one is still asked.
    for (int i = 1; i < 4 && codes.isEmpty(); ++i)
        codes = withLanguageParts({QString::fromLocal8Bit(sources.variables[i])});
    return codes;
}

struct Cache
{
    std::mutex mutex; // the two below
    std::optional<Sources> sources;
    QStringList languages;
    // Atomic, so that the count can be read without taking the mutex.
    std::atomic<quint64> reads{0};
};

Cache& cache()
{
    // Never destroyed: a worker may ask while the process ends.
    static Cache* const shared = new Cache;
    return *shared;
}

} // namespace

QStringList preferredLanguages()
{
    Cache& shared = cache();
    // The snapshot is taken before the file is read. If the file changes in between, the stored
    // snapshot is the older one, and the next call sees a difference and reads again.
    Sources sources = Sources::now();
    const std::lock_guard lock(shared.mutex);
    if (!shared.sources || !(*shared.sources == sources)) {
        // Must come before the move below, which empties the snapshot that readLanguages() needs.
        shared.languages = readLanguages(sources);
        shared.sources = std::move(sources);
        shared.reads.fetch_add(1, std::memory_order_relaxed);
    }
    return shared.languages;
}

quint64 preferredLanguagesReadCount()
{
    return cache().reads.load(std::memory_order_relaxed);
}

QString canonicalLanguageCode(const QString& localization)
{
    static const struct
    {
        const char* name;
        const char* code;
    } legacy[] = {
        {"English", "en"}, {"German", "de"},    {"French", "fr"},  {"Japanese", "ja"},
        {"Spanish", "es"}, {"Italian", "it"},   {"Dutch", "nl"},   {"Swedish", "sv"},
        {"Danish", "da"},  {"Norwegian", "no"}, {"Finnish", "fi"}, {"Portuguese", "pt"},
        {"Russian", "ru"}, {"Polish", "pl"},    {"Korean", "ko"},  {"Chinese", "zh"},
    };
    for (const auto& l : legacy)
        if (localization.compare(QLatin1String(l.name), Qt::CaseInsensitive) == 0)
            return QLatin1String(l.code);
    // Only the separator changes, not the case: "zh-Hans" gives "zh_Hans". Callers that want to
    // ignore case must do so themselves.
    QString code = localization;
    code.replace(u'-', u'_');
    return code;
}

// The result holds the names as `available` spells them, since only the comparisons use canonical
// codes. With "en", "de", "pt-BR" available and "pt_BR", "pt", "de_DE", "de" wanted, it is
// "pt-BR", "de", "en".
QStringList preferredLocalizations(const QStringList& available, const QString& development,
                                   const QStringList& languages)
{
    QStringList result;
    auto add = [&](const QString& l) {
        if (!result.contains(l))
            result << l;
    };
    for (const QString& wanted : languages) {
        for (const QString& l : available)
            if (canonicalLanguageCode(l).compare(wanted, Qt::CaseInsensitive) == 0)
                add(l);
        // The second pass also accepts another region of the language: a wish for "de_DE" takes
        // "de_AT" when there is no exact match, and after it when there is.
        const QString wantedLanguage = wanted.section(u'_', 0, 0);
        for (const QString& l : available)
            if (canonicalLanguageCode(l).section(u'_', 0, 0).compare(wantedLanguage, Qt::CaseInsensitive) ==
                0)
                add(l);
    }
    if (!development.isEmpty())
        for (const QString& l : available)
            if (canonicalLanguageCode(l).compare(canonicalLanguageCode(development), Qt::CaseInsensitive) ==
                0)
                add(l);
    for (const QString& l : available)
        if (canonicalLanguageCode(l) == QLatin1String("en"))
            add(l);
    // Nothing matched, so the first available one is better than an empty result.
    if (result.isEmpty() && !available.isEmpty())
        add(available.first());
    return result;
}

} // namespace platform
