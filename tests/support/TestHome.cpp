#include "tests/support/TestHome.h"

#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What this process made, for the removal at exit(); only the maker removes it (a child
// forked by a test and ending with exit() runs the same handlers).
std::string g_madeHome;
pid_t g_maker = -1;
bool g_foundUnreadable = false;

// Folders a test made read-only (or unreadable) are opened for their owner, so that the
// removal can enter and empty them.
int openUp(const char* path, const struct stat*, int type, struct FTW*)
{
    if (type == FTW_D || type == FTW_DNR) {
        ::chmod(path, S_IRWXU);
        g_foundUnreadable = g_foundUnreadable || type == FTW_DNR;
    }
    return 0;
}

int removeEntry(const char* path, const struct stat*, int type, struct FTW*)
{
    if (type == FTW_DP || type == FTW_D || type == FTW_DNR)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

// Removes the folder and everything in it. Links are removed, never followed, and nothing on
// another file system (a volume a test left mounted inside) is entered.
void removeTree(const std::string& folder)
{
    constexpr int kWalks = 64; // each walk opens one more level of unreadable folders
    constexpr int kOpenDescriptors = 32;
    for (int walk = 0; walk < kWalks; ++walk) {
        g_foundUnreadable = false;
        ::nftw(folder.c_str(), openUp, kOpenDescriptors, FTW_PHYS | FTW_MOUNT);
        if (!g_foundUnreadable)
            break;
    }
    ::nftw(folder.c_str(), removeEntry, kOpenDescriptors, FTW_PHYS | FTW_MOUNT | FTW_DEPTH);
}

void removeMadeHome()
{
    if (g_madeHome.empty() || ::getpid() != g_maker)
        return;
    removeTree(g_madeHome);
    g_madeHome.clear();
}

// The home the parent test process handed down, when this process is that parent's child
// and HOME still names it; empty otherwise.
QByteArray inheritedHome()
{
    const QByteArray owner = qgetenv(TestHome::kOwnerVariable);
    const qsizetype colon = owner.indexOf(':');
    if (colon <= 0)
        return {};
    bool ok = false;
    const long pid = owner.left(colon).toLong(&ok);
    const QByteArray home = owner.mid(colon + 1);
    if (!ok || pid != long(::getppid()) || home.isEmpty() || qgetenv("HOME") != home)
        return {};
    return home;
}

// A new folder of mode 0700 in `parent`; empty when it cannot be made.
QByteArray newFolderIn(const QByteArray& parent)
{
    if (parent.isEmpty() || (::mkdir(parent.constData(), 0755) != 0 && errno != EEXIST))
        return {};
    QByteArray pattern = parent + "/home-XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : QByteArray();
}

} // namespace

TestHome::TestHome()
{
    m_path = inheritedHome();
    if (!m_path.isEmpty()) {
        // Handed on in turn: a death test of this run keeps it too.
        qputenv(kOwnerVariable, QByteArray::number(qint64(::getpid())) + ':' + m_path);
        return;
    }
    // The build tree's file system, like the fixtures': it carries extended attributes, which
    // /tmp (tmpfs) may not.
    m_path = newFolderIn(QByteArrayLiteral(VANTREL_BUILD_DIR "/test-homes"));
    if (m_path.isEmpty()) {
        const QByteArray temporary = qgetenv("TMPDIR");
        m_path = newFolderIn(temporary.isEmpty() ? QByteArrayLiteral("/tmp") : temporary);
    }
    if (m_path.isEmpty()) {
        std::fprintf(stderr, "No home of the test process's own could be made: %s\n", std::strerror(errno));
        return;
    }
    m_own = true;
    g_madeHome = m_path.toStdString();
    g_maker = ::getpid();
    std::atexit(removeMadeHome);
    qputenv("HOME", m_path);
    qputenv("XDG_CONFIG_HOME", m_path + "/.config");
    qputenv("XDG_DATA_HOME", m_path + "/.local/share");
    qputenv("XDG_CACHE_HOME", m_path + "/.cache");
    qputenv("XDG_STATE_HOME", m_path + "/.local/state");
    qputenv(kOwnerVariable, QByteArray::number(qint64(::getpid())) + ':' + m_path);
}

TestHome::~TestHome()
{
    removeMadeHome();
}
