#include "platform/system/Languages.h"

#include "platform/plist/PropertyList.h"
#include "platform/system/DomainFolders.h"

namespace platform {

namespace {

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

} // namespace

QStringList preferredLanguages()
{
    const QString global = homeFolder() + QStringLiteral("/Library/Preferences/.GlobalPreferences.plist");
    const QVariant prefs = PropertyList::readFile(global);
    const QVariant apple = prefs.toMap().value(QStringLiteral("AppleLanguages"));
    QStringList codes;
    if (apple.canConvert<QStringList>())
        codes = withLanguageParts(apple.toStringList());
    if (codes.isEmpty()) {
        const QString language = qEnvironmentVariable("LANGUAGE");
        if (!language.isEmpty())
            codes = withLanguageParts(language.split(u':', Qt::SkipEmptyParts));
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (!codes.isEmpty())
            break;
        codes = withLanguageParts({qEnvironmentVariable(name)});
    }
    if (codes.isEmpty())
        codes << QStringLiteral("en");
    return codes;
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
    QString code = localization;
    code.replace(u'-', u'_');
    return code;
}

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
    if (result.isEmpty() && !available.isEmpty())
        add(available.first());
    return result;
}

} // namespace platform
