/*
 * Turns the bytes of a desktop entry into a map of raw values and interprets a value only when it
 * is asked for. read() hands the bytes to parse(), which fills the map; the accessors then resolve
 * escapes through unescape(), as one string or as a list. Exec takes a longer path: its string
 * escapes go first, then splitExec() undoes the quoting and field codes are removed word by word.
 * program() and flatpakAppId() both start from the words execArguments() returns. desktopFileId()
 * works on the path alone and needs no parsed entry.
 */
#include "platform/plist/DesktopEntry.h"

#include "platform/fs/FileContents.h"

#include <QStringDecoder>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

const QString kGroup = QStringLiteral("Desktop Entry");

// Resolves the string escapes; with `splitList`, an unescaped ';' ends an item and "\;"
// stands for ';'. Unknown escapes are kept as written.
QStringList unescape(const QString& raw, bool splitList)
{
    QStringList items;
    QString current;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == u'\\' && i + 1 < raw.size()) {
            const QChar next = raw.at(++i);
            switch (next.unicode()) {
            case 's':
                current += u' ';
                break;
            case 'n':
                current += u'\n';
                break;
            case 't':
                current += u'\t';
                break;
            case 'r':
                current += u'\r';
                break;
            case '\\':
                current += u'\\';
                break;
            case ';':
                current += splitList ? QStringLiteral(";") : QStringLiteral("\\;");
                break;
            default:
                current += c;
                current += next;
            }
        } else if (splitList && c == u';') {
            items << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // A plain string gives exactly one item, even when empty, which value() relies on when it
    // takes the first. In list mode, text left after the last ';' is still an item, while "a;b;"
    // ends with nothing left and gives two.
    if (!splitList || !current.isEmpty())
        items << current;
    return items;
}

// Candidate keys of one language, "ll_CC@m" -> ll_CC@m, ll_CC, ll@m, ll. An encoding
// part ("de_DE.UTF-8") plays no part in the match.
QStringList localeKeys(const QString& language)
{
    // Parts are cut from the back, '@' before '.' before '_', since each cut takes everything
    // behind its mark. "sr_RS.UTF-8@latin" loses "latin", then "UTF-8", then "RS", and gives
    // sr_RS@latin, sr_RS, sr@latin, sr.
    QString code = language;
    QString modifier;
    if (const qsizetype at = code.indexOf(u'@'); at >= 0) {
        modifier = code.mid(at + 1);
        code.truncate(at);
    }
    if (const qsizetype dot = code.indexOf(u'.'); dot >= 0)
        code.truncate(dot);
    QString country;
    if (const qsizetype underscore = code.indexOf(u'_'); underscore >= 0) {
        country = code.mid(underscore + 1);
        code.truncate(underscore);
    }
    if (code.isEmpty())
        return {};
    QStringList keys;
    if (!country.isEmpty() && !modifier.isEmpty())
        keys << code + u'_' + country + u'@' + modifier;
    if (!country.isEmpty())
        keys << code + u'_' + country;
    if (!modifier.isEmpty())
        keys << code + u'@' + modifier;
    keys << code;
    return keys;
}

bool isFieldCode(QChar c)
{
    return QStringView(u"fFuUickdDnNvm").contains(c);
}

// Drops the field codes from one word of Exec and reads "%%" as '%'. A word that was
// nothing but field codes is dropped whole (nullopt).
std::optional<QString> withoutFieldCodes(const QString& word)
{
    QString out;
    bool dropped = false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        // Pairs are consumed from left to right, so "%%f" becomes "%f" and its 'f' is not taken
        // for a code. A '%' before another character, or at the end of the word, is kept.
        if (word.at(i) == u'%' && i + 1 < word.size()) {
            const QChar code = word.at(i + 1);
            if (code == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if (isFieldCode(code)) {
                dropped = true;
                ++i;
                continue;
            }
        }
        out += word.at(i);
    }
    // "%f" goes away whole, "--file=%f" leaves "--file=", and an empty word that came from "" in
    // Exec stays, since nothing was dropped from it.
    if (dropped && out.isEmpty())
        return std::nullopt;
    return out;
}

// Splits Exec (its string escapes already resolved) into words by the quoting rules:
// words end at unquoted blanks; inside double quotes \" \` \$ \\ stand for the character.
std::optional<QStringList> splitExec(const QString& exec)
{
    QStringList words;
    QString current;
    // Kept apart from current, because a quoted empty string is a word although it adds no
    // characters.
    bool inWord = false;
    bool quoted = false;
    auto endWord = [&] {
        if (inWord) {
            if (const std::optional<QString> word = withoutFieldCodes(current))
                words << *word;
        }
        current.clear();
        inWord = false;
    };
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec.at(i + 1))) {
                current += exec.at(++i);
            } else {
                current += c;
            }
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            endWord();
        } else if (c == u'"') {
            // A quote may open in the middle of a word and does not end it: a"b c"d is the single
            // word ab cd.
            quoted = inWord = true;
        } else {
            current += c;
            inWord = true;
        }
    }
    if (quoted)
        return std::nullopt;
    endWord();
    return words;
}

bool isAssignment(const QString& word)
{
    const qsizetype equals = word.indexOf(u'=');
    if (equals <= 0)
        return false;
    for (qsizetype i = 0; i < equals; ++i) {
        const QChar c = word.at(i);
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        if (!letter && !(i > 0 && c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}

QString baseName(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The index of the program among Exec's words (past `env` and its assignments), or -1.
qsizetype programIndex(const QStringList& words)
{
    // "env A=1 /usr/bin/foo" gives 2; "env" with nothing but assignments after it gives -1, as
    // does an empty list.
    qsizetype i = 0;
    if (i < words.size() && baseName(words.at(i)) == QLatin1String("env")) {
        ++i;
        while (i < words.size() && isAssignment(words.at(i)))
            ++i;
    }
    return i < words.size() ? i : -1;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::read(const QString& path, QString* error)
{
    const std::optional<QByteArray> bytes = readFileUpTo(path, kMaxDesktopEntryBytes);
    // errno has to be read before another call can change it; EFBIG is taken to mean that the
    // bound was passed.
    if (!bytes) {
        if (error)
            *error = errno == EFBIG
                         ? QStringLiteral("the file holds more than %1 bytes").arg(kMaxDesktopEntryBytes)
                         : QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    return parse(*bytes, error);
}

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& bytes, QString* error)
{
    // Checked here as well, since parse() can be called without read(); exactly 65536 bytes still
    // pass.
    if (bytes.size() > kMaxDesktopEntryBytes) {
        if (error)
            *error = QStringLiteral("the file holds more than %1 bytes").arg(kMaxDesktopEntryBytes);
        return std::nullopt;
    }
    // Stateless, so that a sequence cut short at the end counts as an error instead of
    // waiting for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() only returns a proxy; the conversion to QString does the decoding, so it must come
    // before hasError() is asked.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        if (error)
            *error = QStringLiteral("the file is not UTF-8");
        return std::nullopt;
    }

    DesktopEntry entry;
    bool inGroup = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Any header line ends the current group, even one without its ']'. The endsWith()
            // test comes first so that a lone "[" does not reach sliced() with a negative length.
            inGroup = line.endsWith(u']') && line.sliced(1, line.size() - 2) == kGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QString key = line.first(equals).trimmed().toString();
        if (!key.isEmpty() && !entry.m_values.contains(key))
            entry.m_values.insert(key, line.sliced(equals + 1).trimmed().toString());
    }
    return entry;
}

QString DesktopEntry::value(const QString& key) const
{
    const auto it = m_values.constFind(key);
    return it == m_values.cend() ? QString() : unescape(*it, false).constFirst();
}

QString DesktopEntry::localized(const QString& key, const QStringList& languages) const
{
    for (const QString& language : languages) {
        for (const QString& locale : localeKeys(language)) {
            const QString localizedKey = key + u'[' + locale + u']';
            // Presence decides, not content: an empty translation is still returned. All forms of
            // one language are tried before the next language, so an exact match for the second
            // loses to a plain "ll" match for the first.
            if (m_values.contains(localizedKey))
                return value(localizedKey);
        }
    }
    return value(key);
}

QStringList DesktopEntry::list(const QString& key) const
{
    const auto it = m_values.constFind(key);
    return it == m_values.cend() ? QStringList() : unescape(*it, true);
}

bool DesktopEntry::boolean(const QString& key) const
{
    // Compared as written, without resolving escapes: "True" and "1" count as false, and so does a
    // missing key.
    return m_values.value(key) == QLatin1String("true");
}

QStringList DesktopEntry::execArguments() const
{
    if (!m_values.contains(QStringLiteral("Exec")))
        return {};
    // The order of the two passes matters: "a\\\\b" in the file, quotes included, is "a\\b" after
    // value() and a\b after splitExec().
    return splitExec(value(QStringLiteral("Exec"))).value_or(QStringList());
}

QString DesktopEntry::program() const
{
    const QStringList words = execArguments();
    const qsizetype index = programIndex(words);
    return index < 0 ? QString() : words.at(index);
}

QString DesktopEntry::flatpakAppId() const
{
    const QStringList words = execArguments();
    qsizetype i = programIndex(words);
    if (i < 0 || baseName(words.at(i)) != QLatin1String("flatpak") || i + 1 >= words.size() ||
        words.at(i + 1) != QLatin1String("run"))
        return {};
    // Options of `flatpak run` that take their value as the next word when not given
    // as --option=value.
    static const QStringList withValue{
        QStringLiteral("--arch"),     QStringLiteral("--branch"),         QStringLiteral("--command"),
        QStringLiteral("--cwd"),      QStringLiteral("--runtime"),        QStringLiteral("--runtime-version"),
        QStringLiteral("--commit"),   QStringLiteral("--runtime-commit"), QStringLiteral("--app-path"),
        QStringLiteral("--usr-path"), QStringLiteral("--parent-pid"),     QStringLiteral("--instance-id-fd"),
    };
    // For "flatpak run --branch stable --command=foo org.example.App" the loop starts at word 2,
    // jumps over "stable", passes "--command=foo" as a single word and returns word 5.
    for (i += 2; i < words.size(); ++i) {
        const QString& word = words.at(i);
        if (!word.startsWith(u'-'))
            return word;
        if (withValue.contains(word))
            ++i;
    }
    return {};
}

QString desktopFileId(const QString& path)
{
    if (!path.endsWith(QLatin1String(".desktop")))
        return {};
    const QStringList parts = path.split(u'/');
    // Starts at the second to last part, as the last is the file itself; a bare "foo.desktop"
    // starts at -1 and finds no folder.
    for (qsizetype i = parts.size() - 2; i >= 0; --i) {
        if (parts.at(i) == QLatin1String("applications")) {
            const QStringList relative = parts.mid(i + 1);
            // A doubled slash leaves an empty part, which would put a stray '-' into the ID.
            if (relative.contains(QString()))
                return {};
            return relative.join(u'-');
        }
    }
    return {};
}

} // namespace platform
