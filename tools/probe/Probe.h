#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>

// The verbs of vantrel-probe. Each verb lives in verbs/<Topic>.cpp and registers itself:
//     static probe::Registration md5{"md5", "md5 FILE...", &runMd5};
// A verb prints one JSON object per line on standard output and answers the exit status
// of its kind of outcome. Whatever fails says why: {"error": reason} on standard error.
namespace platform {
struct PackageOwner;
}

namespace probe {

// Exit statuses, one per kind of outcome.
constexpr int kDone = 0;
constexpr int kFailed = 1;   // the operation failed: a missing, unreadable or wrong-kind input among others
constexpr int kBadUsage = 2; // the arguments name no operation

using VerbFunction = int (*)(const QStringList& args);

// How the process ends once a verb answered.
enum class Ending
{
    // Main returns: Qt's objects are torn down in order.
    Orderly,
    // Standard output and error are flushed and the process ends at once, skipping Qt's
    // tear-down (the font database's among it), which costs a one-picture verb more than
    // its drawing. Only for verbs that leave nothing open or unwritten when they answer:
    // their files closed, no thread at work. Builds with sanitizers end in order, so that
    // the leak check still runs.
    Immediate,
};

// Which Qt application object the process makes before its verb runs.
enum class Application
{
    // The graphical one, with its platform plugin and font database: for verbs that draw,
    // load icons or lay out text.
    Graphical,
    // The plain one, which starts without them (about 9 ms and a megabyte less): for a verb
    // that only reads, compares and prints.
    Plain,
};

// Chooses the application from the verb's arguments (those after the verb's name).
using ApplicationChoice = Application (*)(const QStringList& args);

// Ends the process as Ending::Immediate does, with the status; in builds with sanitizers
// it returns, and the caller ends in order.
void endImmediately(int status);

struct Registration
{
    // Without a choice, the verb runs in a graphical application.
    Registration(const char* name, const char* usage, VerbFunction run, Ending ending = Ending::Orderly,
                 ApplicationChoice application = nullptr);
};

// Prints one JSON object as a line on standard output.
void printJson(const QJsonObject& object);

// Prints {"error": message} on standard error; answers kBadUsage.
int fail(const QString& message);

// Prints {"error": reason} on standard error, with {"path": path} when one is given;
// answers kFailed.
int failed(const QString& reason, const QString& path = {});

// Answers fail() with the verb's usage line.
int usage(const char* verb);

// The system's words for an errno ("No such file or directory").
QString errorText(int error);

// Why the item at path cannot be read, in the system's words; empty when it can be
// opened for reading (a folder included).
QString unreadableReason(const QString& path);

// The owner of a path as the verbs print it: null for none, else its kind and its facts.
QJsonValue ownerJson(const platform::PackageOwner& owner);

// The file URL of a path given on the command line, made absolute against the working
// folder.
QUrl fileURL(const QString& path);

} // namespace probe
