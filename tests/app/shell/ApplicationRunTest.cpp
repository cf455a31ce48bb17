// The application as a program: it runs offscreen on a fixture tree and stays up, records
// itself in the launch history by its real path, and without a display says how to run
// instead of starting.
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/StopPointRun.h"
#include "tests/support/WaitUntil.h"

#include "core/daemon/VTRLDaemonPreferences.h"
#include "core/daemon/VTRLFSRefSerialization.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The link in build/bin, the way tools/run and a user start it.
const QString kLink = QStringLiteral(VANTREL_BIN_DIR "/Vantrel");

} // namespace

TEST(ApplicationRunTest, RunsOffscreenAndRecordsItsRealPathFirst)
{
    FixtureTree tree;
    ASSERT_TRUE(tree.isValid());
    const QString executable = QFileInfo(kLink).canonicalFilePath();
    ASSERT_NE(executable, kLink);
    const QByteArray other = VTRLFSRefSerialization::dataFromFSRef("/opt/Other/Vantrel");
    const QString key = VTRLDaemonPreferences::kLaunchHistoryKey;
    ASSERT_TRUE(VTRLDaemonPreferences::setObject(QVariantList{other}, key));

    // It stops itself once the campaign check, the last thing its start does a while
    // after the window is up, has run.
    ScopedEnvironment environment("QT_QPA_PLATFORM", QByteArray("offscreen"));
    const StopPointRun run = runToStopPoint(kLink, {}, "campaign-checked");
    const QVariantList expected{VTRLFSRefSerialization::dataFromFSRef(executable), other};
    EXPECT_EQ(VTRLDaemonPreferences::objectForKey(key).toList(), expected);
    // Past the campaign check it is still running.
    EXPECT_TRUE(run.stopped) << "it ended with status " << run.exitStatus;
    if (run.stopped) {
        // Asked to end as before, and let go on to do so.
        ::kill(run.pid, SIGTERM);
        resumeStopped(run);
    }
}

TEST(ApplicationRunTest, WithoutADisplayItSaysHowToRunAndExits)
{
    QProcess application;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(name);
    application.setProcessEnvironment(environment);
    application.start(kLink, {});
    ASSERT_TRUE(application.waitForFinished(60000));
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(application.exitCode(), 1);
    const QString message = QString::fromUtf8(application.readAllStandardError());
    EXPECT_TRUE(message.contains("no display")) << message.toStdString();
    EXPECT_TRUE(message.contains("QT_QPA_PLATFORM=offscreen"));
    EXPECT_TRUE(message.contains("xvfb-run -a"));
    EXPECT_TRUE(application.readAllStandardOutput().isEmpty());
}
