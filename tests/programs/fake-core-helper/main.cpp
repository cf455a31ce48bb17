// A stand-in for the privileged helper tool in tests of its callers:
//   fake-core-helper --mtt|--rm [--progress-to UNIQUE-BUS-NAME] PATH...
// reports each path in turn as the tool does ({"paths": [PATH], "progress": its position}
// as "VantrelCoreHelperProgressDidUpdate", to the named receiver only), as if it had
// handled it, and touches nothing.
// Environment:
//   FAKE_CORE_HELPER_FAIL   a file of paths (one a line) reported as failed (no path)
//   FAKE_CORE_HELPER_GATE   a named pipe: before its first report the stand-in waits until
//                           a line arrives there (so a test can act while the run waits)
// Status 0 when every report was posted, 2 otherwise.
#include "platform/bus/DistributedNotificationCenter.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty() ||
        (arguments[0] != QLatin1String("--mtt") && arguments[0] != QLatin1String("--rm")))
        return 2;
    QSet<QString> failing;
    if (const QByteArray list = qgetenv("FAKE_CORE_HELPER_FAIL"); !list.isEmpty()) {
        QFile file(QFile::decodeName(list));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    failing.insert(QFile::decodeName(line));
        }
    }
    if (const QByteArray gate = qgetenv("FAKE_CORE_HELPER_GATE"); !gate.isEmpty()) {
        QFile pipe(QFile::decodeName(gate));
        if (!pipe.open(QIODevice::ReadOnly))
            return 2;
        pipe.readLine();
    }
    QStringList paths = arguments.mid(1);
    QString receiver;
    if (paths.size() >= 2 && paths.front() == QLatin1String("--progress-to")) {
        receiver = paths[1];
        paths = paths.mid(2);
    }
    if (receiver.isEmpty())
        return 0;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QVariantMap userInfo{
            {QStringLiteral("paths"), failing.contains(paths[i]) ? QStringList() : QStringList{paths[i]}},
            {QStringLiteral("progress"), QVariant::fromValue(quint64(i))}};
        if (!platform::DistributedNotificationCenter::postTo(
                receiver, QStringLiteral("VantrelCoreHelperProgressDidUpdate"), userInfo))
            return 2;
    }
    return platform::DistributedNotificationCenter::flushBeforeExit() ? 0 : 2;
}
