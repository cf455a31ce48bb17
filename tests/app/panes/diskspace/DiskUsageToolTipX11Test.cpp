// The map's tooltip on a real X server: the test runs itself again under xvfb-run on the xcb
// platform, where the server moves the pointer onto a cell and the tooltip window must be
// mapped and drawn there (offscreen, every window counts as shown, so only this can tell).
#include "tests/app/panes/diskspace/DiskUsageViewFixtures.h"
#include "tests/support/WaitUntil.h"

#include "app/panes/diskspace/VTRLDiskUsagePathView.h"
#include "app/panes/diskspace/VTRLDiskUsageToolTipView.h"
#include "app/panes/diskspace/VTRLDiskUsageToolTipWindow.h"
#include "app/panes/diskspace/VTRLDiskUsageView.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace DiskUsageViewFixtures;
using namespace std::chrono_literals;

namespace {

class DiskUsageToolTipOnX11 : public AppBundleTest
{};

// Runs this test alone in a program of its own on a virtual X display; fails with its
// output when it fails there.
void runUnderXvfb(const QString& xvfbRun)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The X keyboard library copies the server's counted strings with strndup, which the
    // address checker's strict string checks take for reads past an unterminated string:
    // that check is off in this run only, the rest of the checker stays on.
    const QString addressChecks = environment.value(QStringLiteral("ASAN_OPTIONS"));
    if (!addressChecks.isEmpty())
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           addressChecks + QStringLiteral(":strict_string_checks=0"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(xvfbRun,
              {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"),
               QCoreApplication::applicationFilePath(),
               QStringLiteral("--gtest_filter=%1.%2")
                   .arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()))});
    ASSERT_TRUE(run.waitForStarted()) << run.errorString().toStdString();
    // Generous: only a hang reaches it.
    ASSERT_TRUE(run.waitForFinished(180000)) << "the run under Xvfb did not end";
    const QByteArray output = run.readAll();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// The pixels of the screen as the X server holds them.
QImage screenImage()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// How many pixels of the area have the tooltip panel's light grey: 220 to 230 at 95 %, which
// without a compositor is drawn over black (about 209 to 219).
int panelPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    const QRect pixels = area.intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() >= 205 && c.red() <= 232 && c.red() == c.green() && c.green() == c.blue())
                ++count;
        }
    }
    return count;
}

} // namespace

TEST_F(DiskUsageToolTipOnX11, theServerMovesThePointerOntoACellAndTheTooltipIsMappedWithNameAndSize)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfbRun.isEmpty())
            GTEST_SKIP() << "xvfb-run is missing (tools/bootstrap installs xvfb and xauth)";
        runUnderXvfb(xvfbRun);
        return;
    }

    DiskUsageTree tree;
    VTRLDiskUsageNode* root = tree.makeRoot(QStringLiteral("/home/anna"));
    VTRLDiskUsageNode* film = tree.file(root, QStringLiteral("film.mp4"), 8000000);
    film->apparentSize = 9500000;
    tree.file(root, QStringLiteral("notes.txt"), 2000000);
    finish(tree);

    QWidget window;
    window.setWindowTitle(QStringLiteral("map"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new VTRLDiskUsageView(&tree.options);
    layout->addWidget(view);
    window.setGeometry(100, 100, 480, 320);
    view->setToolTipDelay(50ms);
    view->setRootNode(root);
    window.show();
    ASSERT_TRUE(waitUntilExposed(&window));

    // The film takes the left four fifths; the server moves the pointer there and tells the
    // view, as a person's hand would.
    const QPoint inFilm = view->mapToGlobal(QPoint(120, 160));
    QCursor::setPos(inFilm);
    ASSERT_TRUE(waitUntil([&] { return view->highlightedNode() == film; }))
        << "the pointer's motion did not reach the map";
    VTRLDiskUsageToolTipWindow* tooltip = view->toolTipWindow();
    ASSERT_TRUE(waitUntil([&] {
        return tooltip->isVisible() && tooltip->windowHandle() && tooltip->windowHandle()->isExposed() &&
               tooltip->windowOpacity() == 1.0;
    })) << "the tooltip window was not mapped: visible "
        << tooltip->isVisible() << " handle " << bool(tooltip->windowHandle()) << " exposed "
        << (tooltip->windowHandle() && tooltip->windowHandle()->isExposed()) << " opacity "
        << tooltip->windowOpacity() << " geometry " << tooltip->geometry().x() << ","
        << tooltip->geometry().y() << " " << tooltip->width() << "x" << tooltip->height();
    EXPECT_EQ(tooltip->contentView()->titleString(), QStringLiteral("film.mp4"));
    EXPECT_EQ(tooltip->contentView()->sizeString(), VTRLDiskUsageToolTipWindow::sizeString(8000000, 9500000));
    EXPECT_TRUE(
        tooltip->contentView()->sizeString().contains(VTRLLanguageAuxiliaries::localizedSizeString(8000000)));
    // Beside the pointer, on the screen.
    EXPECT_EQ(tooltip->geometry().topLeft(), inFilm);

    // What the X server shows: the panel where the window is, the map around it.
    QImage screen;
    const bool shown = waitUntil([&] {
        screen = screenImage();
        return panelPixels(screen, tooltip->geometry()) > tooltip->width() * tooltip->height() / 2;
    });
    screen.copy(window.geometry().united(tooltip->geometry()).adjusted(-10, -10, 10, 10))
        .save(reviewFolder() + "/diskusage-tooltip-x11.png");
    ASSERT_TRUE(shown) << "the server shows no tooltip panel";

    // The pointer moving on, over the tooltip, moves it along after the delay: the motion
    // reached the map.
    const QPoint further = inFilm + QPoint(6, 4);
    QCursor::setPos(further);
    EXPECT_TRUE(waitUntil([&] { return tooltip->isVisible() && tooltip->geometry().topLeft() == further; }));

    // Gone when the pointer leaves the map.
    QCursor::setPos(window.geometry().bottomRight() + QPoint(50, 50));
    EXPECT_TRUE(waitUntil([&] { return !tooltip->isVisible(); }));
    // The map hears the leaving after the tooltip's window does.
    waitUntil([&] { return view->highlightedNode() == nullptr; });
    EXPECT_EQ(view->highlightedNode(), nullptr);
}
