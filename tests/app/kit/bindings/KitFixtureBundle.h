#pragma once

#include <QMap>
#include <QString>
#include <QTemporaryDir>

// A main bundle whose English string table holds known formats, for the time of a test:
// texts of the kit are then compared with what the fixture says, not with the shipped
// wording. The main bundle returns to the program's own at the end.
class KitFixtureBundle
{
public:
    KitFixtureBundle();
    ~KitFixtureBundle();
    KitFixtureBundle(const KitFixtureBundle&) = delete;
    KitFixtureBundle& operator=(const KitFixtureBundle&) = delete;

    // The table's entries.
    static QMap<QString, QString> strings();

private:
    QTemporaryDir m_dir;
};
