/*
 * Derives candidate names of an application from several sources. extraNames() reduces the
 * identifier and the program to their last part, expands each source through variants() and
 * filters the result. Order matters throughout: sources and spellings come in a fixed sequence,
 * the first of equal names stays, and the list stops at its limit, so early sources win.
 * foldedName() stands apart and gives a form for comparing two names.
 */
#include "platform/plist/ExtraNames.h"

#include <QSet>

namespace platform {

namespace {

bool isSeparator(QChar c)
{
    return c == u' ' || c == u'-' || c == u'_';
}

QStringList separatedWords(const QString& text)
{
    QStringList words;
    QString current;
    for (const QChar c : text) {
        if (isSeparator(c)) {
            if (!current.isEmpty())
                words << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        words << current;
    return words;
}

// "SampleEditor" -> Sample, Editor; "XMLEditor" -> XML, Editor; "x86" stays whole.
QStringList camelCaseWords(const QString& word)
{
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 1; i < word.size(); ++i) {
        const QChar previous = word.at(i - 1);
        const QChar c = word.at(i);
        // The last capital of a run belongs to the next word: in "XMLEditor" the cut falls at i =
        // 3, where 'E' follows 'L' and precedes 'd'. A digit counts like a lower-case letter
        // before a capital, so "Qt6Core" gives Qt6 and Core.
        const bool lowerToUpper = (previous.isLower() || previous.isDigit()) && c.isUpper();
        const bool acronymEnd =
            previous.isUpper() && c.isUpper() && i + 1 < word.size() && word.at(i + 1).isLower();
        if (lowerToUpper || acronymEnd) {
            parts << word.mid(start, i - start);
            start = i;
        }
    }
    parts << word.mid(start);
    return parts;
}

// Words with no meaning of their own: launchers, interpreters and packaging.
bool isGeneric(const QString& name)
{
    static const QSet<QString> generic{
        QStringLiteral("apprun"),   QStringLiteral("app"),     QStringLiteral("bin"),
        QStringLiteral("run"),      QStringLiteral("main"),    QStringLiteral("start"),
        QStringLiteral("launcher"), QStringLiteral("wrapper"), QStringLiteral("env"),
        QStringLiteral("sh"),       QStringLiteral("bash"),    QStringLiteral("python3"),
        QStringLiteral("java"),     QStringLiteral("flatpak"), QStringLiteral("electron"),
    };
    // The whole name is compared, not each word: "App-Run" becomes "apprun" and is generic,
    // "app-center" is not.
    QString bare;
    for (const QChar c : name) {
        if (!isSeparator(c))
            bare += c.toLower();
    }
    return generic.contains(bare);
}

// The spellings of one source, in their fixed order.
QStringList variants(const QString& text)
{
    QStringList out{text, text.toLower()};
    const QStringList words = separatedWords(text);
    for (const QString& separator :
         {QStringLiteral(" "), QStringLiteral("-"), QStringLiteral("_"), QString()})
        out << words.join(separator);
    QStringList camel;
    for (const QString& word : words)
        camel << camelCaseWords(word);
    // Without a CamelCase break these spellings would only repeat the ones above.
    if (camel != words) {
        for (const QString& separator : {QStringLiteral("-"), QStringLiteral("_"), QString()})
            out << camel.join(separator);
    }
    return out;
}

} // namespace

QStringList extraNames(const ExtraNameSources& sources)
{
    QString identifierName;
    // "org.example.Editor" gives "Editor"; "example.Editor" has two parts and gives nothing.
    if (const QStringList components = sources.identifier.split(u'.'); components.size() >= 3)
        identifierName = components.constLast();
    const QString programName = sources.program.mid(sources.program.lastIndexOf(u'/') + 1);

    QStringList names;
    QSet<QString> seen;
    for (const QString& source : {sources.displayName, sources.fileBaseName, identifierName, programName,
                                  sources.packageName, sources.startupWMClass}) {
        for (const QString& name : variants(source.trimmed())) {
            // This also removes the empty strings that variants() makes from an empty source.
            if (name.size() <= 2 || isGeneric(name))
                continue;
            const QString folded = name.toCaseFolded();
            if (seen.contains(folded))
                continue;
            seen.insert(folded);
            names << name;
            if (names.size() == kMaxExtraNames)
                return names;
        }
    }
    return names;
}

QString foldedName(QStringView name)
{
    QString folded;
    folded.reserve(name.size());
    for (const QChar c : name) {
        // '.' is dropped here but is no separator for variants(), which leaves "foo.bar" in one
        // piece.
        if (!isSeparator(c) && c != u'.')
            folded += c.toCaseFolded();
    }
    return folded;
}

} // namespace platform
