/*
 * Tallies the titles of a list in one pass and answers later questions from that tally until it is
 * invalidated.
 */
#include "app/panes/common/RepeatedTitles.h"

#include "platform/system/TildePaths.h"

#include <QDir>
#include <QFileInfo>

RepeatedTitles::RepeatedTitles(Objects objects, TitleOf titleOf)
    : m_objects(std::move(objects)), m_titleOf(std::move(titleOf))
{}

bool RepeatedTitles::repeats(const QString& title) const
{
    if (title.isEmpty())
        return false;
    if (!m_counted) {
        m_counts.clear();
        for (const QVariant& object : m_objects())
            ++m_counts[m_titleOf(object)];
        m_counted = true;
    }
    return m_counts.value(title) > 1;
}

QString RepeatedTitles::folderText(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    // cleanPath() drops a trailing slash first; with it, path() would answer "/a/b" for "/a/b/"
    // instead of "/a".
    const QString folder = QFileInfo(QDir::cleanPath(url.toLocalFile())).path();
    return QDir::toNativeSeparators(platform::abbreviatingWithTildeInPath(folder));
}
