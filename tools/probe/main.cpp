// vantrel-probe VERB [ARGS...]: a developer's window into VantrelCore.
#include "tools/probe/Probe.h"

#include "platform/fs/FileDescriptor.h"
#include "platform/proc/RuntimeFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace probe {

namespace {
struct VerbEntry
{
    // Only the pointer is kept, so the text must live as long as the table; string literals do.
    const char* usage;
    VerbFunction run;
    Ending ending;
    ApplicationChoice application;
};
std::map<std::string, VerbEntry>& verbs()
{
    // A function-local static is ready for the first Registration, whichever file's statics are
    // constructed first. The map's order by name is also the order of the help text.
    static std::map<std::string, VerbEntry> table;
    return table;
}
} // namespace

Registration::Registration(const char* name, const char* usageText, VerbFunction run, Ending ending,
                           ApplicationChoice application)
{
    // A second registration under the same name replaces the first.
    verbs()[name] = VerbEntry{usageText, run, ending, application};
}

void printJson(const QJsonObject& object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    // Flushed at each line, so a reader on a pipe gets it at once; JsonLines batches for verbs
    // that print many.
    std::fflush(stdout);
}

namespace {

void printError(const QJsonObject& object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Compact JSON escapes control characters, so the text holds no zero byte that would cut %s
    // short.
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

} // namespace

int fail(const QString& message)
{
    printError({{QStringLiteral("error"), message}});
    return kBadUsage;
}

int failed(const QString& reason, const QString& path)
{
    QJsonObject object{{QStringLiteral("error"), reason}};
    if (!path.isEmpty())
        object.insert(QStringLiteral("path"), path);
    printError(object);
    return kFailed;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString unreadableReason(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status;
    // lstat looks at a link itself: a dangling link passes here and gets its reason from the open
    // below.
    if (::lstat(native.constData(), &status) != 0)
        return errorText(errno);
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging, and O_NOCTTY keeps a
    // terminal from becoming the process's controlling one.
    const platform::FileDescriptor file(
        ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    return file ? QString() : errorText(errno);
}

int usage(const char* verb)
{
    auto it = verbs().find(verb);
    // An unregistered verb is shown by its bare name in place of a usage line.
    return fail(QStringLiteral("usage: vantrel-probe %1")
                    .arg(QString::fromUtf8(it == verbs().end() ? verb : it->second.usage)));
}

QUrl fileURL(const QString& path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

namespace {

// The application the verb on the command line asked for: a graphical one for no verb,
// an unknown one or one that made no choice.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv)
{
    // No application object exists yet, so the verb and its arguments come from the raw argv. For
    // "md5 a b" the choice function would get a and b.
    if (argc > 1) {
        const auto it = verbs().find(argv[1]);
        if (it != verbs().end() && it->second.application) {
            QStringList args;
            for (int i = 2; i < argc; ++i)
                args.append(QString::fromLocal8Bit(argv[i]));
            if (it->second.application(args) == Application::Plain)
                return std::make_unique<QCoreApplication>(argc, argv);
        }
    }
    // argc is passed on by reference because Qt keeps that reference for the application's
    // lifetime; it must be main's own variable, not a copy.
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

void endImmediately([[maybe_unused]] int status)
{
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // _exit skips stdio's own flushing along with destructors and exit handlers, so buffered
    // output would be lost without this.
    std::fflush(nullptr);
    ::_exit(status);
#endif
}

} // namespace probe

int main(int argc, char** argv)
{
    // With no display named, the graphical application could not start, so Qt's offscreen platform
    // is chosen. This must come before makeApplication(), whose constructor reads the variable; a
    // platform already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::prepareRuntimeFolder();
    const std::unique_ptr<QCoreApplication> app = probe::makeApplication(argc, argv);
    // Qt's list rather than argv: options that Qt consumed itself are already gone from it.
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("help")) {
        // Help that was asked for goes to standard output with status 0; a missing verb gets the
        // same text on standard error with kBadUsage.
        std::fprintf(args.isEmpty() ? stderr : stdout, "usage: vantrel-probe VERB [ARGS...]\nverbs:\n");
        for (const auto& [name, entry] : probe::verbs())
            std::fprintf(args.isEmpty() ? stderr : stdout, "  %s\n", entry.usage);
        return args.isEmpty() ? probe::kBadUsage : probe::kDone;
    }
    // Takes the verb off the list, so run() sees only what follows it.
    const QString verb = args.takeFirst();
    auto it = probe::verbs().find(verb.toStdString());
    if (it == probe::verbs().end())
        return probe::fail(QStringLiteral("unknown verb: %1 (see vantrel-probe --help)").arg(verb));
    const int status = it->second.run(args);
    // Returns only in sanitizer builds, which then leave through the return below and destroy the
    // application in order.
    if (it->second.ending == probe::Ending::Immediate)
        probe::endImmediately(status);
    return status;
}
