/*
 * Runs the built application as a separate process, asks it for three setup pages and reads back
 * one JSON line per page. Pages count from 1 here, so setup:5 lies past the last of four and must
 * give an error line and exit status 1 without spoiling the two good pictures.
 */
#include "tests/support/ProgramRun.h"
#include "tests/support/QtPrinters.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The application's --screenshots pictures the assistant's pages of a first run.
TEST(SetupPicturesTest, TheApplicationPicturesEachPageAndRefusesOthers)
{
    QTemporaryDir fixture;
    QProcessEnvironment environment;
    // Built from an empty environment, with the data root and the home inside the temporary
    // directory.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("VANTREL_ROOT", fixture.filePath("root"));
    environment.insert("HOME", fixture.filePath("home"));
    const QString out = fixture.filePath("pictures");

    const ProgramResult run =
        runProgram(QStringLiteral(VANTREL_BIN_DIR "/Vantrel"),
                   {"--screenshots", out, "setup:1", "setup:4", "setup:5"}, environment, 120000);
    EXPECT_EQ(run.status, 1) << "a page the assistant has not";
    QList<QJsonObject> lines;
    for (const QByteArray& line : run.output.split('\n')) {
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    }
    ASSERT_EQ(lines.size(), 3) << run.output.constData();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The non-const operator[] adds a Null value for a missing key, and QJsonValue() is Null
        // too, so an absent entry passes.
        EXPECT_EQ(lines[i]["error"], QJsonValue());
        EXPECT_EQ(lines[i]["pane"], QJsonValue("VTRLSetupDialogView"));
        EXPECT_EQ(QImage(lines[i]["png"].toString()).size(), QSize(660, 360));
    }
    EXPECT_EQ(lines[2]["png"], QJsonValue());
    EXPECT_TRUE(lines[2]["error"].isString());
}

} // namespace
