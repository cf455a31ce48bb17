// The Open panel: what it lets a user choose, greyed-out entries, and how a run ends.
#include "tests/support/WaitUntil.h"

#include "platform/widgets/DisplayCheck.h"
#include "platform/widgets/VTRLOpenPanel.h"

#include <QAbstractProxyModel>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class OpenPanelTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test's body from running, so the tests can rely on the folder
    // and its three entries.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath(QStringLiteral("Folder"));
        QDir(m_dir.path()).mkpath(QStringLiteral("Refused.app"));
        // Opening for writing creates the file; it stays empty and is closed when this object
        // leaves the scope.
        QFile file(path(QStringLiteral("file.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The responder is shared by all panels and its lambdas hold references to a test's locals, so
    // it must not stay set for the next test.
    void TearDown() override { VTRLOpenPanel::setTestResponder({}); }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }

    // A panel whose filter refuses "Refused.app".
    std::shared_ptr<VTRLOpenPanel> panel(bool files, bool folders, bool several) const
    {
        auto panel = VTRLOpenPanel::openPanel();
        panel->setCanChooseFiles(files);
        panel->setCanChooseDirectories(folders);
        panel->setAllowsMultipleSelection(several);
        // Only the end of the path is looked at, so "missing" passes this filter and has to be
        // dropped for not existing.
        panel->setShouldEnableURL(
            [](const QUrl& url) { return !url.path().endsWith(QLatin1String("Refused.app")); });
        return panel;
    }

    QTemporaryDir m_dir;
};

// The flags that the dialog's view shows for the entry at the path.
Qt::ItemFlags flagsInDialog(const VTRLOpenPanel& panel, const QString& path)
{
    auto* proxy = qobject_cast<QAbstractProxyModel*>(panel.dialog()->proxyModel());
    auto* files = proxy ? qobject_cast<QFileSystemModel*>(proxy->sourceModel()) : nullptr;
    // No flags at all is also what a missing model gives; the checks that "Folder" and "file.txt"
    // are selectable would then fail.
    if (!files)
        return {};
    // The index belongs to the file system model and has to be mapped first, since the flags
    // wanted are those the proxy hands to the view.
    return proxy->flags(proxy->mapFromSource(files->index(path)));
}

} // namespace

TEST_F(OpenPanelTest, OnlyWhatAUserCouldSelectIsAnswered)
{
    // The order matters: when only one may be chosen, "file.txt" is the first that qualifies and
    // the one expected.
    const QList<QUrl> everything{url("file.txt"), url("Folder"), url("Refused.app"), url("missing")};
    struct Case
    {
        const char* name;
        bool files, folders, several;
        int result;
        QList<QUrl> expected;
    };
    // The responder offers the same four URLs in each row, and the panel has to cut them down.
    // With files only, "Folder" goes for its kind, "Refused.app" for the filter and "missing"
    // because nothing is there, which leaves "file.txt". A cancelled run gives no URLs, although
    // the answer carried some.
    const Case cases[] = {
        {"files and folders, several",
         true,
         true,
         true,
         VTRLOpenPanel::NSModalResponseOK,
         {url("file.txt"), url("Folder")}},
        {"files only", true, false, true, VTRLOpenPanel::NSModalResponseOK, {url("file.txt")}},
        {"folders only", false, true, true, VTRLOpenPanel::NSModalResponseOK, {url("Folder")}},
        {"one only", true, true, false, VTRLOpenPanel::NSModalResponseOK, {url("file.txt")}},
        {"cancelled", true, true, true, VTRLOpenPanel::NSModalResponseCancel, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VTRLOpenPanel::setTestResponder([&](VTRLOpenPanel&) {
            return VTRLOpenPanel::Answer{c.result, everything};
        });
        auto p = panel(c.files, c.folders, c.several);
        EXPECT_EQ(p->runModal(), c.result);
        EXPECT_EQ(p->URLs(), c.expected);
    }
}

TEST_F(OpenPanelTest, RefusedEntriesAreGreyedOutInTheDialog)
{
    auto p = panel(true, true, true);
    // Filled inside the responder, because the dialog exists only while the panel runs; the last
    // check expects it to be gone afterwards.
    Qt::ItemFlags refused, folder, file;
    VTRLOpenPanel::setTestResponder([&](VTRLOpenPanel& shown) {
        // An ASSERT would return without a value, which this lambda cannot do; hence the plain
        // check followed by the condition.
        EXPECT_NE(shown.dialog(), nullptr);
        if (shown.dialog()) {
            refused = flagsInDialog(shown, path("Refused.app"));
            folder = flagsInDialog(shown, path("Folder"));
            file = flagsInDialog(shown, path("file.txt"));
        }
        return VTRLOpenPanel::Answer{};
    });
    p->runModal();
    EXPECT_FALSE(refused & Qt::ItemIsEnabled);
    EXPECT_FALSE(refused & Qt::ItemIsSelectable);
    EXPECT_TRUE(folder & Qt::ItemIsSelectable);
    EXPECT_TRUE(file & Qt::ItemIsSelectable);
    EXPECT_EQ(p->dialog(), nullptr);
}

TEST_F(OpenPanelTest, ASheetEndsOnceOnALaterPassAndOutlivesItsCaller)
{
    QWidget window;
    // These are declared outside the inner block because the completion writes to them after that
    // block has ended.
    int calls = 0;
    int result = -1;
    QList<QUrl> urls;
    VTRLOpenPanel::setTestResponder([&](VTRLOpenPanel&) {
        return VTRLOpenPanel::Answer{VTRLOpenPanel::NSModalResponseOK, {url("Folder")}};
    });
    {
        // The only reference the test holds; it ends with the block, so the panel has to stay
        // alive by itself until the sheet is answered.
        auto p = panel(true, true, true);
        p->beginSheetModalForWindow(&window, [&](int r, const QList<QUrl>& u) {
            ++calls;
            result = r;
            urls = u;
        });
    }
    // The answer is ready at once, yet the completion must not run inside the call that begins the
    // sheet.
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    // Gives a second completion the chance to arrive before the calls are counted again.
    EXPECT_TRUE(serveWhatIsQueued());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result, VTRLOpenPanel::NSModalResponseOK);
    EXPECT_EQ(urls, QList<QUrl>{url("Folder")});
}

TEST(DisplayCheckTest, ADisplayIsAnyOfTheThreeVariablesSetAndNotEmpty)
{
    struct Case
    {
        const char *qpa, *display, *wayland;
        bool expected;
    };
    // An empty string counts like an unset variable, so three empty ones give no display, while
    // "wayland-0" is enough beside an empty second value.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false},    {"", "", "", false},
        {"offscreen", nullptr, nullptr, true}, {nullptr, ":0", nullptr, true},
        {nullptr, "", "wayland-0", true},
    };
    // A null pointer is printed as "-", which tells it from an empty string in a failure's text.
    for (const Case& c : cases)
        EXPECT_EQ(platform::DisplayCheck::hasDisplay(c.qpa, c.display, c.wayland), c.expected)
            << (c.qpa ? c.qpa : "-") << " " << (c.display ? c.display : "-") << " "
            << (c.wayland ? c.wayland : "-");
    // The message has to name both ways to run without a display: the offscreen platform and a
    // virtual X server.
    const QString message = QString::fromUtf8(platform::DisplayCheck::noDisplayMessage());
    EXPECT_TRUE(message.contains("QT_QPA_PLATFORM=offscreen"));
    EXPECT_TRUE(message.contains("xvfb-run -a"));
}
