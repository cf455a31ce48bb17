#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

// The verbs of vantrel-probe. Each verb lives in verbs/<Topic>.cpp and registers itself:
//     static probe::Registration md5{"md5", "md5 FILE...", &runMd5};
// A verb prints one JSON object per line and answers the exit status.
namespace probe {

using VerbFunction = int (*)(const QStringList& args);

struct Registration
{
    Registration(const char* name, const char* usage, VerbFunction run);
};

// Prints one JSON object as a line on standard output.
void printJson(const QJsonObject& object);

// Prints {"error": message} on standard error; answers exit status 2.
int fail(const QString& message);

// Answers fail() with the verb's usage line.
int usage(const char* verb);

// The file URL of a path given on the command line, made absolute against the working
// folder.
QUrl fileURL(const QString& path);

} // namespace probe
