#include "core/support/VTRLSystemAuxiliaries.h"

#include "core/support/CoreBundle.h"
#include "core/support/VTRLProcess.h"

#include "platform/proc/ConsoleUser.h"
#include "platform/system/DomainFolders.h"

#include <QFile>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>

namespace {

constexpr char16_t kDefaultsFile[] = u"/private/etc/defaults/periodic.conf";
constexpr char16_t kConfigurationFilesKey[] = u"periodic_conf_files=";
// Configuration files and logs are small text files; a larger one is not read whole.
constexpr qint64 kMaxTextFileBytes = 16 * 1024 * 1024;

struct OutputKey
{
    const char16_t* key;
    const char16_t* script;
};
constexpr OutputKey kOutputKeys[] = {
    {u"daily_output=", u"daily"},
    {u"weekly_output=", u"weekly"},
    {u"monthly_output=", u"monthly"},
};

// Reads a text file as UTF-8; nullopt when it cannot be read (or is too large).
std::optional<QString> readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxTextFileBytes)
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

// A tiny text scanner that, like the configuration files' readers elsewhere, passes over
// blanks and line feeds in front of every step.
class Scanner
{
public:
    explicit Scanner(const QString& text, qsizetype at = 0) : m_text(text), m_at(at) {}

    bool atEnd()
    {
        skip();
        return m_at >= m_text.size();
    }
    bool scanString(QStringView s)
    {
        skip();
        if (QStringView(m_text).mid(m_at).startsWith(s)) {
            m_at += s.size();
            return true;
        }
        return false;
    }
    // The text up to (not including) the stop text, or to the end; nullopt when nothing
    // is left to take.
    std::optional<QString> scanUpTo(QStringView stop)
    {
        skip();
        if (m_at >= m_text.size())
            return std::nullopt;
        qsizetype end = m_text.indexOf(stop, m_at);
        if (end < 0)
            end = m_text.size();
        if (end == m_at)
            return std::nullopt;
        QString taken = m_text.mid(m_at, end - m_at);
        m_at = end;
        return taken;
    }

private:
    void skip()
    {
        while (m_at < m_text.size() && isSpace(m_text[m_at]))
            ++m_at;
    }
    const QString& m_text;
    qsizetype m_at;
};

// The double-quoted value after the first occurrence of `key` (anywhere in the text, a
// commented-out line included, as the scripts' own readers do).
std::optional<QString> quotedValue(const QString& text, QStringView key)
{
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return std::nullopt;
    Scanner scanner(text, at + key.size());
    scanner.scanString(u"\"");
    return scanner.scanUpTo(u"\"");
}

// The date line of a periodic log: "%a, %d %b %Y %H:%M:%S %z", or the date tool's own
// layout ("Tue Jan  2 06:37:39 CET 2024") that the scripts write.
QDateTime parseLogDate(const QString& line)
{
    const QString text = line.simplified();
    QDateTime date = QDateTime::fromString(text, Qt::RFC2822Date);
    if (date.isValid())
        return date;
    const QStringList parts = text.split(u' ');
    if (parts.size() != 6)
        return {};
    const QLocale c = QLocale::c();
    const QDate day = c.toDate(parts[1] + u' ' + parts[2] + u' ' + parts[5], QStringLiteral("MMM d yyyy"));
    const QTime time = c.toTime(parts[3], QStringLiteral("HH:mm:ss"));
    if (!day.isValid() || !time.isValid())
        return {};
    const QString zone = parts[4];
    if (zone == QLatin1String("UTC") || zone == QLatin1String("GMT") || zone == QLatin1String("Z"))
        return QDateTime(day, time, QTimeZone::utc());
    return QDateTime(day, time); // other abbreviations are ambiguous: local time
}

// The processes whose name is exactly `name`, ascending by pid; only the first when
// `firstOnly`. Only names are compared, so no record (with its bundle walk) is built
// for a process that does not match.
QList<platform::ProcessInfo> processInfosWithName(const QString& name, bool firstOnly)
{
    QList<platform::ProcessInfo> matches;
    for (const pid_t pid : platform::processIDs()) {
        const auto info = platform::processInfo(pid);
        if (!info || platform::processExecutable(*info).name != name)
            continue;
        matches.append(*info);
        if (firstOnly)
            break;
    }
    return matches;
}

} // namespace

namespace {

// The configuration files, highest precedence first, and whether the last one is the
// shipped defaults file at its real path (every other entry is a system path).
struct ConfigurationFiles
{
    QStringList files;
    bool lastIsShipped = false;
};

std::optional<ConfigurationFiles> configurationFiles()
{
    ConfigurationFiles found;
    QString defaults = QString::fromUtf16(kDefaultsFile);
    auto text = readText(platform::systemPath(defaults));
    if (!text) {
        // A system without periodic defaults of its own (every Linux one) reads the file
        // shipped with the periodic script, so the reader and the script agree on the logs.
        defaults = VTRLCoreBundle().pathForResource(QStringLiteral("periodic"), QStringLiteral("conf"));
        if (defaults.isEmpty() || !(text = readText(defaults)))
            return std::nullopt;
        found.lastIsShipped = true;
    }
    const auto listed = quotedValue(*text, kConfigurationFilesKey);
    if (!listed && !text->contains(QStringView(kConfigurationFilesKey)))
        return std::nullopt;
    if (listed) {
        const QStringList pieces = listed->split(u' ', Qt::SkipEmptyParts);
        for (auto it = pieces.crbegin(); it != pieces.crend(); ++it)
            found.files.append(*it);
    }
    found.files.append(defaults);
    return found;
}

} // namespace

std::optional<QStringList> VTRLSystemAuxiliaries::maintenanceScriptsConfigurationFiles()
{
    const auto found = configurationFiles();
    if (!found)
        return std::nullopt;
    return found->files;
}

QMap<QString, QString> VTRLSystemAuxiliaries::maintenanceScriptsLogFiles()
{
    QMap<QString, QString> logs;
    const auto found = configurationFiles();
    if (!found)
        return logs;
    for (qsizetype i = 0; i < found->files.size(); ++i) {
        const QString& file = found->files[i];
        const bool shipped = found->lastIsShipped && i == found->files.size() - 1;
        const auto text = readText(shipped ? file : platform::systemPath(file));
        if (!text)
            continue;
        for (const OutputKey& key : kOutputKeys) {
            const QString script = QString::fromUtf16(key.script);
            if (logs.contains(script))
                continue;
            if (const auto value = quotedValue(*text, key.key))
                logs.insert(script, *value);
        }
    }
    return logs;
}

QDateTime VTRLSystemAuxiliaries::lastRunOfMaintenanceScript(const QString& scriptName)
{
    const QString log = maintenanceScriptsLogFiles().value(scriptName);
    if (log.isEmpty())
        return {};
    const auto read = readText(platform::systemPath(log));
    if (!read)
        return {};
    const QString& text = *read;
    const QString marker = QStringLiteral("-- End of %1 output --").arg(scriptName);

    // Walk the lines from the last one back: the last run's output starts just after the
    // second-to-last end marker (past the empty line that follows it), or at the top.
    qsizetype sectionStart = -1;
    bool markerSeen = false;
    qsizetype lineEnd = text.size(); // end of the enclosing range of the current line
    while (lineEnd > 0) {
        qsizetype contentEnd = lineEnd;
        if (contentEnd > 0 && text[contentEnd - 1] == u'\n')
            --contentEnd;
        const qsizetype lineStart = contentEnd > 0 ? text.lastIndexOf(u'\n', contentEnd - 1) + 1 : 0;
        const QStringView line = QStringView(text).mid(lineStart, contentEnd - lineStart);
        if (line.contains(marker)) {
            if (markerSeen) {
                sectionStart = std::min(lineEnd + 1, text.size());
                break;
            }
            markerSeen = true;
        } else if (lineStart == 0) {
            sectionStart = 0;
            break;
        }
        lineEnd = lineStart;
    }
    if (sectionStart < 0 || sectionStart >= text.size())
        return {};

    const QString section = text.mid(sectionStart);
    Scanner scanner(section);
    scanner.scanString(QString(marker + QStringLiteral("\n\n")));
    const auto dateLine = scanner.scanUpTo(u"\n");
    if (!dateLine)
        return {};
    return parseLogDate(*dateLine);
}

QList<std::shared_ptr<VTRLProcess>> VTRLSystemAuxiliaries::processTable()
{
    QList<std::shared_ptr<VTRLProcess>> table;
    for (const pid_t pid : platform::processIDs()) { // ascending
        if (const auto info = platform::processInfo(pid))
            table.append(VTRLProcess::processWithInfo(*info));
    }
    return table;
}

QList<std::shared_ptr<VTRLProcess>> VTRLSystemAuxiliaries::processesWithName(const QString& name)
{
    QList<std::shared_ptr<VTRLProcess>> matches;
    for (const platform::ProcessInfo& info : processInfosWithName(name, false))
        matches.append(VTRLProcess::processWithInfo(info));
    return matches;
}

void VTRLSystemAuxiliaries::processURL(QUrl* url, QString* name, const platform::ProcessInfo& info)
{
    if (!url || !name || !url->isEmpty() || !name->isNull())
        return;
    const platform::ProcessExecutable executable = platform::processExecutable(info);
    if (!executable.path.isEmpty())
        *url = QUrl::fromLocalFile(executable.path);
    if (!executable.name.isEmpty())
        *name = executable.name;
}

bool VTRLSystemAuxiliaries::processWithNameExists(const QString& name)
{
    return !processInfosWithName(name, true).isEmpty();
}

bool VTRLSystemAuxiliaries::processInfo(platform::ProcessInfo* info, pid_t pid)
{
    if (!info)
        return false;
    const auto read = platform::processInfo(pid);
    if (!read)
        return false;
    *info = *read;
    return true;
}

pid_t VTRLSystemAuxiliaries::parentProcessIDOfProcessWithID(pid_t pid)
{
    platform::ProcessInfo info;
    return processInfo(&info, pid) ? info.ppid : -1;
}

uid_t VTRLSystemAuxiliaries::userID()
{
    return platform::consoleUserID();
}

gid_t VTRLSystemAuxiliaries::userGroupID()
{
    return platform::consoleUser().gid;
}

QString VTRLSystemAuxiliaries::userName()
{
    return platform::userNameOfID(userID());
}

QString VTRLSystemAuxiliaries::userGroupName()
{
    return platform::groupNameOfID(userGroupID());
}

QUrl VTRLSystemAuxiliaries::homeDirectoryURLForUser(const QString& userName)
{
    const QString home = platform::homeFolderOfUser(userName);
    return home.isEmpty() ? QUrl() : QUrl::fromLocalFile(home);
}
