// The space bar's preview panel: opening and closing, following the table's selection,
// and what it shows for images, texts, folders and other files.
#include "tests/app/fixtures/KitCellFixtures.h"
#include "tests/app/kit/tables/TableTestObjects.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include "app/kit/views/VTRLPreviewPanel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace KitCellFixtures;

namespace {

// Opens the shared preview panel from a table whose four rows stand for an image, a text, a folder
// and a named pipe, all made in a temporary folder for each test. The pane is the table's data
// source and also the panel's, and it counts what it is asked. The panel previews the selected
// rows, so a test selects first and then opens it with the space bar or with an index. That index
// counts within the selection and not within the table. Each test ends by discarding the shared
// panel, so the next one starts without it.
class PreviewPanelTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QWidget window;
    VTRLTableView* table = new VTRLTableView(&window);
    RecordingTablePane pane;

    QString path(const QString& name) const { return dir.filePath(name); }

    // A failed ASSERT leaves this method at once, and GoogleTest then skips the test body, so no
    // test runs on half-made files.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Larger than the panel: it is shown scaled down.
        QImage image(640, 400, QImage::Format_RGB32);
        // The colours stay within 0 to 255: at x 639 red is 13 + 127 = 140, and at y 399 blue is
        // 248 - 199 = 49.
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 640; ++x)
                image.setPixelColor(x, y, QColor(13 + x / 5, 139, 248 - y / 2));
        }
        QPainter painter(&image);
        painter.setPen(QPen(Qt::white, 8));
        painter.drawEllipse(QRect(220, 100, 200, 200));
        painter.end();
        ASSERT_TRUE(image.save(path(QStringLiteral("photo.png"))));
        QFile text(path(QStringLiteral("notes.txt")));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        // The byte 0xff cannot occur in UTF-8, so the preview has to cope with a text that does
        // not decode in full.
        text.write("First line\nA bad byte: \xff here\nLast line\n");
        text.close();
        QDir().mkpath(path(QStringLiteral("Folder/inner")));
        QFile inner(path(QStringLiteral("Folder/inner/data.bin")));
        ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
        // The bytes lie two folders down, so the folder's size is right only if its subfolders are
        // counted.
        inner.write(QByteArray(5000, 'x'));
        inner.close();
        // Opening a pipe for reading normally blocks until someone writes to it. The .txt ending
        // makes it look like a text, so the name alone must not decide how it is previewed.
        ASSERT_EQ(mkfifo(QFile::encodeName(path(QStringLiteral("pipe.txt"))).constData(), 0600), 0);

        // The order matches the rows: files[n] belongs to row n.
        pane.files = {QUrl::fromLocalFile(path(QStringLiteral("photo.png"))),
                      QUrl::fromLocalFile(path(QStringLiteral("notes.txt"))),
                      QUrl::fromLocalFile(path(QStringLiteral("Folder"))),
                      QUrl::fromLocalFile(path(QStringLiteral("pipe.txt")))};
        window.resize(300, 200);
        table->resize(300, 200);
        showRows(*table, pane, numberedNames(4));
        table->setQuickLookPreviewDataSource(&pane);
        window.show();
        ASSERT_TRUE(waitUntilExposed(&window));
    }
    // Runs before the fixture's members are destroyed, so the table is still there when the panel
    // goes.
    void TearDown() override { VTRLPreviewPanel::resetSharedPreviewPanel(); }

    // Only looks up the panel and never makes one, so it may be null until something has opened
    // it.
    VTRLPreviewPanel* panel() const { return VTRLPreviewPanel::existingSharedPreviewPanel(); }
};

} // namespace

TEST_F(PreviewPanelTest, SpaceWithoutASelectionOrADataSourceReachesTheTreeView)
{
    // A clock of the test's, stepped past the time-out instead of waiting it out.
    auto now = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    // The function keeps its own share of the time point, so it stays valid after the test body
    // ends, while the table still exists.
    table->typeSelect().setClock([now] { return *now; });
    pane.typeSelectByName = true;
    // The leading space gives type select a row to find when a space is typed.
    pane.names[2] = QStringLiteral(" spaced");
    table->reloadData();
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_FALSE(table->isQuickLookPreviewPanelOpen());
    EXPECT_EQ(table->selectedRowIndexes(), QList<int>{2}) << "type select had the space";

    table->setQuickLookPreviewDataSource(nullptr);
    // A row is selected now, so only the missing data source can keep the panel shut. Starting
    // from row 0 also makes the move back to row 2 visible.
    table->selectRowIndexes({0}, false);
    *now += table->typeSelect().timeout() + std::chrono::milliseconds(1);
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_FALSE(table->isQuickLookPreviewPanelOpen());
    EXPECT_EQ(table->selectedRowIndexes(), QList<int>{2});
}

TEST_F(PreviewPanelTest, SpaceOpensThenClosesThePanelAskingTheDataSource)
{
    table->selectRowIndexes({0}, false);
    QTest::keyClick(table, Qt::Key_Space, Qt::ShiftModifier);
    ASSERT_TRUE(table->isQuickLookPreviewPanelOpen());
    EXPECT_EQ(panel()->currentController(), table);
    EXPECT_GT(pane.previewCountAsked, 0);
    EXPECT_GT(pane.screenRectAsked, 0);
    EXPECT_EQ(panel()->currentPreviewItem()->previewItemURL(), pane.files[0]);
    // Beside the row: its top-left at the source frame's bottom-left.
    const QRect frame = pane.tableViewScreenRectForPreviewItem(table, panel()->currentPreviewItem());
    EXPECT_EQ(panel()->pos().x(), frame.left());
    // QRect::bottom() is the last pixel row inside the rectangle: top 10 and height 20 give 29. A
    // panel that starts there or lower passes.
    EXPECT_GE(panel()->pos().y(), frame.bottom());

    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_FALSE(table->isQuickLookPreviewPanelOpen());
    // Closing keeps the panel object and only releases its controller, so it can still be asked.
    EXPECT_EQ(panel()->currentController(), nullptr);
}

TEST_F(PreviewPanelTest, ArrowsSentToThePanelMoveTheSelectionAndThePanelFollows)
{
    table->selectRowIndexes({0}, false);
    // Arrow keys move from the current index, so it is set to row 0 for Down to land on row 1.
    table->setCurrentIndex(table->indexAtRow(0));
    table->showQuickLookPreviewItemWithIndex(0);
    ASSERT_TRUE(table->isQuickLookPreviewPanelOpen());
    EXPECT_EQ(panel()->previewKind(), VTRLPreviewPanel::PreviewKind::Image);

    // Sent to the panel and not to the table: the table's selection has to move and the panel then
    // has to show the new row.
    QTest::keyClick(panel(), Qt::Key_Down);
    EXPECT_EQ(table->selectedRowIndexes(), QList<int>{1});
    EXPECT_EQ(panel()->currentPreviewItem()->previewItemURL(), pane.files[1]);
    EXPECT_EQ(panel()->previewKind(), VTRLPreviewPanel::PreviewKind::Text);

    // The space bar on the panel closes it; Escape too.
    QTest::keyClick(panel(), Qt::Key_Space);
    EXPECT_FALSE(panel()->isVisible());
    table->showQuickLookPreviewItemWithIndex(0);
    ASSERT_TRUE(panel()->isVisible());
    QTest::keyClick(panel(), Qt::Key_Escape);
    EXPECT_FALSE(panel()->isVisible());
}

TEST_F(PreviewPanelTest, TheIndexGivenBecomesTheCurrentItem)
{
    // Three selected rows give the items 0 to 2, which puts the 7 tried below out of range.
    table->selectRowIndexes({0, 1, 2}, false);
    table->showQuickLookPreviewItemWithIndex(2);
    ASSERT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->currentPreviewItemIndex(), 2);
    EXPECT_EQ(panel()->currentPreviewItem()->previewItemURL(), pane.files[2]);
    // An index outside the items leaves the current item where it is.
    table->showQuickLookPreviewItemWithIndex(7);
    EXPECT_EQ(panel()->currentPreviewItemIndex(), 2);
    // Without a data source nothing opens.
    panel()->close();
    table->setQuickLookPreviewDataSource(nullptr);
    table->showQuickLookPreviewItemWithIndex(0);
    EXPECT_FALSE(panel()->isVisible());
}

TEST_F(PreviewPanelTest, ImagesTextsFoldersAndOtherFilesEachShowTheirKindOfPreview)
{
    table->selectRowIndexes({0, 1, 2, 3}, false);
    table->showQuickLookPreviewItemWithIndex(0);
    VTRLPreviewPanel* shown = panel();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->previewKind(), VTRLPreviewPanel::PreviewKind::Image);
    // The image keeps its full size; scaling down affects only what is drawn.
    EXPECT_EQ(shown->shownImage().size(), QSize(640, 400));
    shown->resize(360, 280);
    EXPECT_TRUE(shown->grab().save(reviewFolder() + QStringLiteral("/preview-image.png")));

    shown->setCurrentPreviewItemIndex(1);
    EXPECT_EQ(shown->previewKind(), VTRLPreviewPanel::PreviewKind::Text);
    // The bad byte becomes one replacement character, and the text around it is kept.
    EXPECT_EQ(shown->shownText(), QStringLiteral("First line\nA bad byte: \uFFFD here\nLast line\n"));
    EXPECT_TRUE(shown->grab().save(reviewFolder() + QStringLiteral("/preview-text.png")));

    QSignalSpy changed(shown, &VTRLPreviewPanel::previewChanged);
    shown->setCurrentPreviewItemIndex(2);
    EXPECT_EQ(shown->previewKind(), VTRLPreviewPanel::PreviewKind::Information);
    EXPECT_EQ(shown->shownName(), QStringLiteral("Folder"));
    EXPECT_FALSE(shown->shownKind().isEmpty());
    // The folder's size is worked out after the rest is shown, so the test waits for it while name
    // and kind are checked at once.
    ASSERT_TRUE(waitUntil([&] { return !shown->shownSize().isEmpty(); }));
    // Checks only for the digit, so the unit and the number format are left open.
    EXPECT_TRUE(shown->shownSize().contains(u"5"));
    EXPECT_TRUE(shown->grab().save(reviewFolder() + QStringLiteral("/preview-folder.png")));

    // A named pipe among the rows is never opened for reading: it shows its information.
    shown->setCurrentPreviewItemIndex(3);
    EXPECT_EQ(shown->previewKind(), VTRLPreviewPanel::PreviewKind::Information);
    EXPECT_EQ(shown->shownName(), QStringLiteral("pipe.txt"));
}

TEST_F(PreviewPanelTest, TheLongTextShowsItsFirst64KiB)
{
    QFile text(path(QStringLiteral("notes.txt")));
    // WriteOnly truncates, so the text from SetUp is gone and the file holds only what is written
    // below.
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // Three-byte characters, one of them cut by the bound.
    const QByteArray euro = "\xe2\x82\xac";
    QByteArray bytes;
    // Whole characters are added until the file is at least 100 bytes past the bound, so the cut
    // falls inside the text and not at its end.
    while (bytes.size() < VTRLPreviewPanel::kMaxTextBytes + 100)
        bytes += euro;
    text.write(bytes);
    text.close();
    table->selectRowIndexes({1}, false);
    // Index 0 is the first selected row, which is row 1 with the text.
    table->showQuickLookPreviewItemWithIndex(0);
    ASSERT_EQ(panel()->previewKind(), VTRLPreviewPanel::PreviewKind::Text);
    const QString shown = panel()->shownText();
    // The division drops the character that was cut: a bound of 65536 bytes holds 21845 whole
    // characters of three bytes, and the one byte left over is not shown, not even as a
    // replacement character.
    EXPECT_EQ(shown.size(), VTRLPreviewPanel::kMaxTextBytes / 3);
    EXPECT_FALSE(shown.contains(QChar(0xFFFD)));
}
