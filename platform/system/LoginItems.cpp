/*
 * Finds a login item's autostart entry and switches it off by editing its text. The entry is
 * changed line by line instead of being parsed and written anew, so comments, order and unknown
 * keys stay as they were. disableLoginItem() reads the file, has hiddenEntry() build the new text
 * and writes only when the two differ.
 */
#include "platform/system/LoginItems.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileOperations.h"
#include "platform/plist/DesktopEntry.h"
#include "platform/system/XdgFolders.h"

#include <QByteArrayList>
#include <QFile>

namespace platform {

namespace {

constexpr char kMainGroup[] = "[Desktop Entry]";
constexpr char kHiddenKey[] = "Hidden";
constexpr char kHiddenLine[] = "Hidden=true";

// The entry's text with Hidden=true in its main group: a Hidden line there is replaced,
// else one is added below the group's header; a file without that group gets one.
QByteArray hiddenEntry(const QByteArray& text)
{
    QByteArrayList lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // after the final newline
    qsizetype header = -1;
    bool inMainGroup = false;
    bool replaced = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.startsWith('[')) {
            // Any other group header ends the main group, so a Hidden key in an action's group is
            // left alone.
            inMainGroup = line == kMainGroup;
            if (inMainGroup && header < 0)
                header = i;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // The key must match exactly, so "#Hidden=false" is not taken for it. Each match is
        // replaced, leaving no later line to contradict the first.
        if (inMainGroup && equals > 0 && line.left(equals).trimmed() == kHiddenKey) {
            lines[i] = kHiddenLine;
            replaced = true;
        }
    }
    if (!replaced) {
        if (header >= 0)
            lines.insert(header + 1, kHiddenLine);
        else
            lines << kMainGroup << kHiddenLine;
    }
    // The text always ends in one newline. Empty input becomes just the group header and the
    // Hidden line.
    return lines.join('\n') + '\n';
}

} // namespace

QString loginItemPath(const QString& identifier)
{
    return xdgFolders().configHome + QStringLiteral("/autostart/") + identifier + QStringLiteral(".desktop");
}

bool disableLoginItem(const QString& identifier)
{
    const QString path = loginItemPath(identifier);
    if (!FileOperations::itemExists(path))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // One byte more than the limit is asked for, so an oversized file shows itself without being
    // read whole. It is refused, because writing back a cut text would lose the rest.
    const QByteArray text = file.read(DesktopEntry::kMaxDesktopEntryBytes + 1);
    if (text.size() > DesktopEntry::kMaxDesktopEntryBytes)
        return false;
    const QByteArray hidden = hiddenEntry(text);
    // An entry that already has this exact text counts as success without a write.
    return hidden == text || writeFileAtomically(path, hidden);
}

} // namespace platform
