#pragma once

// Record files of the test programs: one JSON object per line, appended by the programs
// (tests/programs) and read by the tests. Header-only, so that the programs, which link no
// test kit, share it.
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QString>

#include <unistd.h>

namespace JsonLines {

// Appends the object as one line to the file (made when missing); nothing when it cannot.
inline void append(const QString& path, const QJsonObject& line)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

// What a started program records of itself: {"executable", "arguments" (without argv[0]),
// "uid", "environment"}.
inline QJsonObject startOfThisProgram()
{
    QJsonObject environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& name : system.keys())
        environment.insert(name, system.value(name));
    return {{"executable", QCoreApplication::applicationFilePath()},
            {"arguments", QJsonArray::fromStringList(QCoreApplication::arguments().mid(1))},
            {"uid", qint64(::getuid())},
            {"environment", environment}};
}

// Every line of the file, in order; none when it cannot be read.
inline QList<QJsonObject> read(const QString& path)
{
    QList<QJsonObject> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    }
    return lines;
}

} // namespace JsonLines
