// `fsevents [SECONDS]`: the stream's records beneath the system root as JSON lines, then
// its counters. Needs root for the stream.
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScratchVolume.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

TEST(FileSystemEventsProbeEndToEnd, UsageErrorsAndARefusedStreamExitTwo)
{
    // A word, zero, a negative number and a second argument are each turned down with one error
    // and without a line of output.
    for (const QStringList& arguments : {QStringList{"fsevents", "soon"}, QStringList{"fsevents", "0"},
                                         QStringList{"fsevents", "-3"}, QStringList{"fsevents", "1", "2"}}) {
        const ProbeResult r = runProbe(arguments);
        EXPECT_EQ(r.exitCode, 2) << arguments.join(u' ').toStdString();
        EXPECT_EQ(errorsOf(r).size(), 1) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(r.lines.isEmpty());
    }
    // Placed after the argument checks, so that those also run for an ordinary user.
    if (!canDropPrivileges())
        GTEST_SKIP() << "an ordinary user's refused stream needs root to drop to that user";
    const ProbeResult refused = runProbeUnprivileged({"fsevents", "1"});
    EXPECT_EQ(refused.exitCode, 2);
    ASSERT_EQ(errorsOf(refused).size(), 1);
    EXPECT_TRUE(errorsOf(refused).front().contains("refuses")) << errorsOf(refused).front().toStdString();
}

TEST(FileSystemEventsProbeEndToEnd, PrintsTheRecordsBeneathTheRootThenItsCounters)
{
    ScratchVolume volume;
    if (!volume.isMounted()) {
        // Without the volume the test is normally skipped, but where root tests are required a
        // skip would hide that it did not run, so it fails.
        if (rootTestsRequired())
            FAIL() << volume.skipReason().toStdString();
        GTEST_SKIP() << volume.skipReason().toStdString();
    }
    FixtureTree tree(volume.root());
    QProcess probe;
    probe.setProgram(QStringLiteral(VANTREL_BIN_DIR "/vantrel-probe"));
    // Far longer than the test needs, so the probe does not end by itself; the signal further down
    // stops it.
    probe.setArguments({"fsevents", "600"});
    probe.start();
    ASSERT_TRUE(probe.waitForStarted());

    // Folders are made until the probe reports one: then its stream is open.
    QList<QJsonObject> lines;
    // A read can end in the middle of a line. The unfinished tail stays here until its newline
    // arrives, and only whole lines are parsed.
    QByteArray pending;
    const auto readLines = [&] {
        pending += probe.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            lines.append(QJsonDocument::fromJson(pending.left(end)).object());
            pending.remove(0, end + 1);
        }
    };
    const QString marker = tree.root() + QStringLiteral("/marker");
    int made = 0;
    // Each try needs a fresh name, marker1, marker2 and so on, because mkdir on an existing folder
    // changes nothing and so makes no record. Output is read before the state is checked, so the
    // last lines of a probe that has ended still count.
    const bool reported = waitUntil([&] {
        readLines();
        for (const QJsonObject& line : std::as_const(lines)) {
            if (line.value("paths").toArray().first().toString().startsWith(marker))
                return true;
        }
        if (probe.state() != QProcess::Running)
            return false;
        QDir().mkdir(marker + QString::number(++made));
        return false;
    });
    ASSERT_TRUE(reported) << probe.readAllStandardError().toStdString();
    lines.clear();

    const QString file = tree.root() + QStringLiteral("/renamed");
    QDir().mkdir(tree.base() + QStringLiteral("/outside"));
    // marker1 is sure to exist, being the first folder made. The -last folder has to come after
    // the rename: once its record is the newest line, those of the earlier steps have been read.
    QDir().rename(marker + QStringLiteral("1"), file);
    QDir().mkdir(marker + QStringLiteral("-last"));
    ASSERT_TRUE(waitUntil([&] {
        readLines();
        return !lines.isEmpty() && lines.back().value("paths").toArray().first().toString().endsWith("-last");
    }));
    ::kill(probe.processId(), SIGTERM);
    // The counters are printed at the end, so the output is read once more after the probe has
    // stopped. Exit code 0 shows that it handled the signal and was not killed by it.
    ASSERT_TRUE(waitUntil([&] { return probe.state() == QProcess::NotRunning; }));
    readLines();
    EXPECT_EQ(probe.exitCode(), 0);
    // The folders made while waiting for the probe may still arrive first.
    QStringList printed;
    for (const QJsonObject& line : std::as_const(lines)) {
        const QString first = line.value("paths").toArray().first().toString();
        // Drops late records of marker2, marker3 and the like. The rename's first path, marker1,
        // starts the same way, but its record has type 3 and not 7, so it is kept. The counters
        // line has no paths and is kept too.
        if (!(line.value("type") == 7 && first.startsWith(marker) && !first.endsWith("-last")))
            printed.append(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
    }
    // The records name the process that made the change. The QDir calls ran in this test, so it is
    // the test's own id and not the probe's.
    const QString pid = QString::number(::getpid());
    // Comparing text works because QJsonObject keeps its keys sorted, so paths, pid and type come
    // out in the same order each time.
    EXPECT_EQ(printed,
              (QStringList{
                  // The folder outside the root is left out.
                  QStringLiteral(R"({"paths":["%1","%2"],"pid":%3,"type":3})").arg(marker + "1", file, pid),
                  QStringLiteral(R"({"paths":["%1"],"pid":%2,"type":7})").arg(marker + "-last", pid),
                  QStringLiteral(R"({"dropped":0,"overflows":0})"),
              }));
}
