// The application as a program: it runs offscreen on a fixture tree and stays up, records
// itself in the launch history by its real path, and without a display says how to run
// instead of starting.
#include "FixtureTree.h"
#include "QtPrinters.h"
#include "WaitUntil.h"

#include "core/daemon/VTRLDaemonPreferences.h"
#include "core/daemon/VTRLFSRefSerialization.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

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

    QProcess application;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    application.setProcessEnvironment(environment);
    application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    application.start(kLink, {});
    ASSERT_TRUE(application.waitForStarted());

    const QVariantList expected{VTRLFSRefSerialization::dataFromFSRef(executable), other};
    EXPECT_TRUE(waitUntil([&] { return VTRLDaemonPreferences::objectForKey(key).toList() == expected; }));
    // Past the campaign check, five seconds after start, it is still running.
    EXPECT_FALSE(application.waitForFinished(6000));
    EXPECT_EQ(application.state(), QProcess::Running);
    application.terminate();
    application.waitForFinished();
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
