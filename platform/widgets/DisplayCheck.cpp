/*
 * Finds out from the environment whether Qt can open a display platform and, if not, prints the
 * reason and a way round it to stderr. checkDisplay first asks hasDisplay whether a relevant
 * variable is set at all, then has platformProblem list the candidate platforms. Each candidate is
 * probed by connecting to its X or Wayland socket where it needs one, and then by looking for its
 * plug-in file. The probe connections are closed at once without exchanging any data.
 */
#include "platform/widgets/DisplayCheck.h"

#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::DisplayCheck {

namespace {

constexpr char kHowToRun[] =
    "To run without one, either draw offscreen:  QT_QPA_PLATFORM=offscreen <program>\n"
    "or start a virtual display for it:          xvfb-run -a <program>\n";

// A variable that is set but empty counts as unset.
bool isSet(const char* value)
{
    return value && *value;
}

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Connects to a Unix socket at `path`, or in the abstract namespace when `abstract`.
bool unixSocketAnswers(const std::string& path, bool abstract)
{
    // Zeroing the whole address supplies both the terminator of a file path and the leading zero
    // byte that marks an abstract name.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    // One byte stays reserved for that zero: with the 108 bytes Linux gives sun_path, a file path
    // may have 107 bytes and an abstract name 106.
    if (path.empty() || path.size() + offset >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The kernel compares abstract names by length, so a counted trailing zero would make a
    // different name. For the 17 bytes of "/tmp/.X11-unix/X0" both forms add 18 to the offset: a
    // leading zero plus the name, or the name plus its terminator.
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    // A socket file left behind by a dead server refuses the connection, so the file's mere
    // existence is not taken as an answer.
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return connected;
}

bool tcpAnswers(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    bool connected = false;
    // A host may resolve to several addresses, such as IPv6 and IPv4; one that connects is enough,
    // and a family the system cannot open is skipped.
    for (addrinfo* entry = found; entry && !connected; entry = entry->ai_next) {
        const int fd = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (fd < 0)
            continue;
        connected = ::connect(fd, entry->ai_addr, entry->ai_addrlen) == 0;
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return connected;
}

// Whether an X server takes connections at `display` ("[host]:N[.S]", "unix:N" or a socket
// path followed by ":N"), the way the X client library reaches it.
bool xServerAnswers(const std::string& display)
{
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos)
        return false;
    const std::string host = display.substr(0, colon);
    // The search for the dot starts at the last colon, so dots in the host do not matter:
    // "localhost:10.0" gives host "localhost" and number "10". Without a dot, substr takes
    // everything after the colon.
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // The part before the colon is the socket itself here; the number has been checked but is not
    // used.
    if (!host.empty() && host.front() == '/')
        return unixSocketAnswers(host, false);
    if (host.empty() || host == "unix") {
        // Either form of the local socket will do; the abstract one is tried first.
        const std::string path = "/tmp/.X11-unix/X" + number;
        return unixSocketAnswers(path, true) || unixSocketAnswers(path, false);
    }
    // Display N listens on TCP port 6000 + N, so "localhost:10.0" is tried at port 6010.
    return tcpAnswers(host, 6000 + std::atoi(number.c_str()));
}

bool waylandCompositorAnswers(const std::string& name)
{
    if (name.empty())
        return false;
    if (name.front() == '/')
        return unixSocketAnswers(name, false);
    // A relative name means a socket in the runtime folder, so without XDG_RUNTIME_DIR there is
    // nothing to connect to.
    const std::string runtime = environmentValue("XDG_RUNTIME_DIR");
    return !runtime.empty() && unixSocketAnswers(runtime + '/' + name, false);
}

// The folders Qt looks in for platform plug-ins.
QStringList platformPluginFolders()
{
    QStringList folders;
    const QString platformPath =
        QString::fromLocal8Bit(environmentValue("QT_QPA_PLATFORM_PLUGIN_PATH").c_str());
    if (!platformPath.isEmpty())
        folders << platformPath;
    // These are general plug-in roots, hence the added subfolder; the platform path above is used
    // as it stands.
    for (const QString& path : QString::fromLocal8Bit(environmentValue("QT_PLUGIN_PATH").c_str())
                                   .split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << path + QStringLiteral("/platforms");
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    return folders;
}

// Whether a plug-in for `name` is installed: its library is "libq<name>" or
// "libq<name>-<variant>" (the Wayland ones are "libqwayland-generic", "libqwayland-egl").
bool pluginInstalled(const QString& name)
{
    for (const QString& folder : platformPluginFolders()) {
        for (const QString& file :
             QDir(folder).entryList({QStringLiteral("libq") + name + QStringLiteral("*.so")}, QDir::Files)) {
            // The character after the name tells a variant from a longer name: for "xcb" it is at
            // index 7, so "libqxcb.so" matches and "libqxcbfoo.so" does not. The index exists
            // because the pattern guarantees at least ".so" after the name, provided the name
            // holds no wildcards, which candidateProblem checks first.
            const QChar next = file.at(4 + name.size());
            if (next == QLatin1Char('.') || next == QLatin1Char('-'))
                return true;
        }
    }
    return false;
}

// Why the platform `entry` of QT_QPA_PLATFORM ("name:options") cannot open; empty when it can. The
// display it needs is checked before its plug-in: that is what a stale session gets wrong.
std::string candidateProblem(const QString& entry)
{
    // Platforms other than xcb and wayland, such as "offscreen", skip the display probes and need
    // only their plug-in.
    const QString name = entry.section(QLatin1Char(':'), 0, 0);
    if (name == QLatin1String("xcb")) {
        const std::string display = environmentValue("DISPLAY");
        if (display.empty())
            return "there is no X display (DISPLAY is not set)";
        if (!xServerAnswers(display))
            return "no X server answers at DISPLAY=" + display;
    } else if (name.startsWith(QLatin1String("wayland"))) {
        const std::string wayland = environmentValue("WAYLAND_DISPLAY");
        // Wayland clients fall back to "wayland-0" when the variable is unset, so that socket is
        // probed and named in the message.
        const std::string shown = wayland.empty() ? "wayland-0" : wayland;
        if (!waylandCompositorAnswers(shown))
            return "no Wayland compositor answers at WAYLAND_DISPLAY=" + shown;
    }
    // The name becomes part of a file pattern, where a wildcard or an empty name would match the
    // plug-ins of other platforms.
    const bool plainName =
        !name.isEmpty() && !name.contains(QRegularExpression(QStringLiteral("[/*?\\[\\]]")));
    if (!plainName || !pluginInstalled(name))
        return "Qt has no display platform \"" + name.toStdString() + "\" installed";
    return {};
}

} // namespace

bool hasDisplay(const char* qpaPlatform, const char* display, const char* waylandDisplay)
{
    // A chosen platform is enough by itself, since one like "offscreen" needs neither display
    // variable.
    return isSet(qpaPlatform) || isSet(display) || isSet(waylandDisplay);
}

bool hasDisplay()
{
    return hasDisplay(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
}

const char* noDisplayMessage()
{
    // Being static, the string outlives the call, so the returned pointer stays valid.
    static const std::string message =
        std::string("there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set).\n") + kHowToRun;
    return message.c_str();
}

std::string platformProblem()
{
    QStringList candidates;
    const QString chosen = QString::fromLocal8Bit(environmentValue("QT_QPA_PLATFORM").c_str());
    if (!chosen.isEmpty()) {
        candidates = chosen.split(QLatin1Char(';'));
    } else {
        // Wayland goes first, so when both variables are set and both displays fail, the Wayland
        // problem is the one reported.
        if (!environmentValue("WAYLAND_DISPLAY").empty())
            candidates << QStringLiteral("wayland");
        if (!environmentValue("DISPLAY").empty())
            candidates << QStringLiteral("xcb");
    }
    // Qt takes the first candidate that opens; the first one's problem is the one to tell.
    std::string first;
    // One working candidate clears the earlier failures: a dead Wayland socket followed by a
    // working xcb gives an empty result. With no variable set the list is empty and so is the
    // result, which is why checkDisplay asks hasDisplay beforehand.
    for (const QString& candidate : candidates) {
        const std::string problem = candidateProblem(candidate.trimmed());
        if (problem.empty())
            return {};
        if (first.empty())
            first = problem;
    }
    return first;
}

bool checkDisplay(const char* programName)
{
    const char* name = programName ? programName : "";
    if (!hasDisplay()) {
        std::fprintf(stderr, "%s: %s", name, noDisplayMessage());
        return false;
    }
    const std::string problem = platformProblem();
    if (problem.empty())
        return true;
    // Problems come without a closing full stop, so it is added here, while noDisplayMessage()
    // already carries its own along with the advice.
    std::fprintf(stderr, "%s: %s.\n%s", name, problem.c_str(), kHowToRun);
    return false;
}

} // namespace platform::DisplayCheck

namespace platform::widgets {

bool screenCompositesTranslucentWindows()
{
    // The prefix also covers variants such as "wayland-egl". The platform name is empty until a
    // QGuiApplication exists, so the answer before that is false.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace platform::widgets
