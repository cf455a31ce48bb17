// vantrel-hdiutil: the disk-image tool of this system.
//
//   attach IMAGE -mountpoint PATH [-quiet] [-private] [-nobrowse] [-readonly]
//       Extracts the image's volume into a private folder beside PATH (AttachedImages.h)
//       and prints that folder, the mount point, followed by a NUL byte on standard
//       output: a name may hold any other byte, a newline included.
//   detach [-force] [-quiet] MOUNTPOINT
//       Removes a folder that attach made; any other path is left alone.
//   create, mount, eject, convert
//       Making images needs an HFS+ writer, which this system lacks: not supported.
//
// Exit status 0 when done, 1 when not, 2 for a usage error. Messages go to standard
// error unless -quiet is given.
#include "adapters/hdiutil/AttachedImages.h"

#include "platform/proc/Elevation.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

void say(bool quiet, const QString& message)
{
    if (!quiet)
        std::fprintf(stderr, "vantrel-hdiutil: %s\n", message.toLocal8Bit().constData());
}

int usage()
{
    std::fputs(
        "usage: vantrel-hdiutil attach IMAGE -mountpoint PATH [-quiet] [-private] [-nobrowse] [-readonly]\n"
        "       vantrel-hdiutil detach [-force] [-quiet] MOUNTPOINT\n",
        stderr);
    return kUsage;
}

int attach(const QStringList& arguments)
{
    QString image;
    QString mountPoint;
    bool quiet = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("-mountpoint") && i + 1 < arguments.size())
            mountPoint = arguments[++i];
        else if (argument == QLatin1String("-quiet"))
            quiet = true;
        else if (argument == QLatin1String("-private") || argument == QLatin1String("-nobrowse") ||
                 argument == QLatin1String("-readonly"))
            continue; // what every attached image here is anyway
        else if (image.isEmpty() && !argument.startsWith(QLatin1Char('-')))
            image = argument;
        else
            return usage();
    }
    if (image.isEmpty() || mountPoint.isEmpty())
        return usage();
    QString error;
    const std::optional<QString> attached = AttachedImages::attach(image, mountPoint, &error);
    if (!attached) {
        say(quiet, QStringLiteral("%1: %2").arg(image, error));
        return kFailed;
    }
    const QByteArray report = QFile::encodeName(*attached);
    const bool written =
        std::fwrite(report.constData(), 1, size_t(report.size()), stdout) == size_t(report.size()) &&
        std::fputc('\0', stdout) != EOF;
    return std::fflush(stdout) == 0 && written ? kDone : kFailed;
}

int detach(const QStringList& arguments)
{
    QString mountPoint;
    bool quiet = false;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("-quiet"))
            quiet = true;
        else if (argument == QLatin1String("-force"))
            continue; // nothing here is busy in a way that force would change
        else if (mountPoint.isEmpty() && !argument.startsWith(QLatin1Char('-')))
            mountPoint = argument;
        else
            return usage();
    }
    if (mountPoint.isEmpty())
        return usage();
    QString error;
    if (!AttachedImages::detach(mountPoint, &error)) {
        say(quiet, QStringLiteral("%1: %2").arg(mountPoint, error));
        return kFailed;
    }
    return kDone;
}

} // namespace

int main(int argc, char** argv)
{
    // Run as root (the whole program running as root starts it so), it keeps root's own
    // umask and none of an elevating user's settings; a user's run keeps the user's.
    if (::geteuid() == 0)
        platform::Elevation::prepareRootRun();
    if (argc < 2)
        return usage();
    QStringList arguments;
    for (int i = 2; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    const char* verb = argv[1];
    if (std::strcmp(verb, "attach") == 0)
        return attach(arguments);
    if (std::strcmp(verb, "detach") == 0)
        return detach(arguments);
    if (std::strcmp(verb, "create") == 0 || std::strcmp(verb, "mount") == 0 ||
        std::strcmp(verb, "eject") == 0 || std::strcmp(verb, "convert") == 0) {
        say(arguments.contains(QLatin1String("-quiet")),
            QStringLiteral("%1: not supported: this system cannot write disk images")
                .arg(QString::fromLocal8Bit(verb)));
        return kFailed;
    }
    return usage();
}
