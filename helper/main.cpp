// VantrelCoreHelper: one file-system operation per run, as root, for the core's file
// manager. A run a user asked for through an elevation ignores that user's VANTREL_*
// variables and PATH, and whatever it creates gets its fixed mode whatever the caller's
// umask (platform::Elevation). It reports by its exit status (0 success, 1 failure), by its standard output
// (only for --ls), by standard error (why a job was refused) and, for batch removals, by
// the distributed notification "VantrelCoreHelperProgressDidUpdate" after each path, sent
// to the one process named by "--progress-to" (nobody else learns which paths it handles).
// A command line that names no operation gets the usage on standard error and exit status 1.
#include "helper/HelperOperations.h"

#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/bus/SystemBus.h"
#include "platform/proc/Elevation.h"

#include <QCoreApplication>
#include <QStringList>
#include <QVariantMap>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr char kProgressNotification[] = "VantrelCoreHelperProgressDidUpdate";
constexpr char kProgressToOption[] = "--progress-to";

int status(bool ok)
{
    return ok ? kSuccess : kFailure;
}

// A command line that names no operation: the usage goes to standard error.
int usage()
{
    std::fputs("usage: VantrelCoreHelper --mtt [--progress-to UNIQUE-BUS-NAME] PATH...\n"
               "       VantrelCoreHelper --rm [--progress-to UNIQUE-BUS-NAME] PATH...\n"
               "       VantrelCoreHelper --cp SOURCE DESTINATION\n"
               "       VantrelCoreHelper --mkdir PATH\n"
               "       VantrelCoreHelper --touch PATH\n"
               "       VantrelCoreHelper --chown [-R] OWNER[:GROUP] PATH\n"
               "       VantrelCoreHelper --chmod MODE PATH\n"
               "       VantrelCoreHelper --daemon load|unload --plist PROPERTY-LIST\n"
               "       VantrelCoreHelper --daemon move\n"
               "       VantrelCoreHelper --ukext MODULE\n"
               "       VantrelCoreHelper --bash SCRIPT\n"
               "       VantrelCoreHelper --ls FOLDER\n",
               stderr);
    return kFailure;
}

bool is(const char* argument, const char* command)
{
    return std::strcmp(argument, command) == 0;
}

// Handles every path of argv[2...] in order with the operation. With "--progress-to NAME"
// first, posts the progress notification after each path, done or not, to the process
// holding that unique bus name (the one that started this run) and to nobody else: the
// paths are its user's, and the bus's rules refuse this notification to everyone when it
// is sent to all.
int runBatch(int argc, char** argv, bool (*operation)(const char*))
{
    int first = 2;
    QString receiver;
    if (argc >= 4 && std::strcmp(argv[2], kProgressToOption) == 0) {
        receiver = QString::fromUtf8(argv[3]);
        first = 4;
    }
    if (first >= argc)
        return usage();
    int applicationArgc = 1; // our arguments are not Qt's to read
    const QCoreApplication application(applicationArgc, argv);
    // Connect before the work, so that the receiver can learn who we are early.
    if (!receiver.isEmpty())
        platform::systemBus();

    int done = 0;
    bool posted = false;
    for (int i = first; i < argc; ++i) {
        const bool ok = helper::itemExistsAtPath(argv[i]) && operation(argv[i]);
        if (ok)
            ++done;
        if (receiver.isEmpty())
            continue;
        const QVariantMap userInfo{
            {QStringLiteral("paths"), ok ? QStringList{QString::fromUtf8(argv[i])} : QStringList{}},
            {QStringLiteral("progress"), QVariant::fromValue<quint64>(quint64(i - first))},
        };
        posted = platform::DistributedNotificationCenter::postTo(
                     receiver, QString::fromLatin1(kProgressNotification), userInfo) ||
                 posted;
    }
    if (posted)
        platform::DistributedNotificationCenter::flushBeforeExit();
    return status(done == argc - first);
}

void stopCopying(int)
{
    helper::interrupted = true;
}

int copy(const char* source, const char* destination)
{
    struct sigaction action = {};
    action.sa_handler = &stopCopying;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    return status(helper::copyItemToPath(source, destination));
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything reads the environment or creates a file: root's own umask, and
    // nothing of a user's environment steering a run that user asked for.
    platform::Elevation::prepareRootRun();
    if (argc < 2)
        return usage();
    // A reader that goes away must not kill a run halfway.
    std::signal(SIGPIPE, SIG_IGN);
    const char* command = argv[1];

    if (is(command, "--mtt") && argc >= 3)
        return runBatch(argc, argv, &helper::moveItemToTrash);
    if (is(command, "--cp") && argc == 4)
        return copy(argv[2], argv[3]);
    if (is(command, "--mkdir") && argc == 3)
        return status(!helper::itemExistsAtPath(argv[2]) && helper::createDirectoryAtPath(argv[2]));
    if (is(command, "--daemon") && argc == 3 && is(argv[2], "move"))
        return status(helper::moveEarlierDaemonInstallation());
    if (is(command, "--daemon") && argc == 5) {
        if ((!is(argv[2], "load") && !is(argv[2], "unload")) || !is(argv[3], "--plist"))
            return usage();
        return status(helper::runLaunchctl(argv[2], argv[4]));
    }
    if (is(command, "--rm") && argc >= 3)
        return runBatch(argc, argv, &helper::removeItemAtPath);
    if (is(command, "--ukext") && argc == 3)
        return status(helper::unloadKernelExtension(argv[2]));
    if (is(command, "--bash") && argc >= 3 && argv[2][0] != '\0')
        return status(helper::runBashScript(argv[2]));
    if (is(command, "--touch") && argc >= 3 && argv[2][0] != '\0')
        return status(helper::touchFileAtPath(argv[2]));
    if (is(command, "--mkfile") && argc == 3)
        return status(helper::createFileAtPath(argv[2]));
    if (is(command, "--chown") && argc == 4)
        return status(helper::changeOwnerAtPath(argv[2], argv[3], false));
    if (is(command, "--chown") && argc == 5 && is(argv[2], "-R"))
        return status(helper::changeOwnerAtPath(argv[3], argv[4], true));
    if (is(command, "--chmod") && argc == 4)
        return status(helper::changeModeAtPath(argv[2], argv[3]));
    if (strcasecmp(command, "--ls") == 0 && argc == 3) {
        // Nobody reads this status; the listing is complete once it is printed.
        helper::printDirectoryListing(argv[2]);
        return kSuccess;
    }
    return usage();
}
