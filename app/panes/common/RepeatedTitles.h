#pragma once

#include <QHash>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

// Which titles more than one row of a list shows. Rows of one title (copies of a file
// named alike, folders of one name) cannot be told apart by it, and these lists are where
// the user picks what to delete: a row whose title repeats says where its item lies too
// (folderText).
//
// The titles are counted when first asked after invalidate(), over the objects the list
// shows then. Main thread only.
class RepeatedTitles
{
public:
    using TitleOf = std::function<QString(const QVariant& object)>;
    using Objects = std::function<QVariantList()>;

    // objects answers the rows shown now; titleOf the title one of them shows.
    RepeatedTitles(Objects objects, TitleOf titleOf);

    // The rows or their titles changed: they are counted again when next asked.
    void invalidate() { m_counted = false; }

    QString titleOf(const QVariant& object) const { return m_titleOf(object); }
    // More than one row shows the title; never for an empty title.
    bool repeats(const QString& title) const;
    bool repeatsTitleOf(const QVariant& object) const { return repeats(titleOf(object)); }

    // The folder holding the item at the URL as the user reads paths: the home folder
    // written "~" ("~/Documents/Drafts"), any other path whole ("/usr/share/icons").
    static QString folderText(const QUrl& url);

private:
    Objects m_objects;
    TitleOf m_titleOf;
    mutable QHash<QString, int> m_counts;
    mutable bool m_counted = false;
};
