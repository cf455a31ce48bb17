// The logging service's pane's list of excluded applications, against the fake daemon on
// a private bus (which answers the list from its table and records every call) and, end to
// end, against the built daemon: the rows and the reveal button, the open panel, drops,
// the process-name sheet, removal and reset, and the notice every change sends.
#include "companions/prefpane/VTRLDaemonPreferencePane.h"

#include "core/daemon/ExcludedApplicationRows.h"
#include "core/daemon/VTRLDaemonContract.h"
#include "core/daemon/VTRLDaemonManager.h"

#include "platform/bus/DistributedNotificationCenter.h"
#include "platform/widgets/VTRLOpenPanel.h"
#include "platform/widgets/Workspace.h"

#include "tests/support/DaemonInstallation.h"
#include "tests/support/FakeElevation.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

namespace Rows = ExcludedApplicationRows;
namespace Member = VTRLDaemonContract::Member;

const QString kBuiltPane = QStringLiteral(VANTREL_PANE_BUNDLE);
const QString kDidChange = QString::fromLatin1(Rows::kExcludedApplicationsDidChangeNotification);
constexpr int kConnectTimeoutMs = 60000; // a ceiling for loaded machines, not a pace

// mkpath also makes missing parent folders and succeeds when the folder is already there, so the
// tests can call this in whatever order they run. Saving an image would not create the folder
// itself.
QString reviewFolder()
{
    const QString folder = QStringLiteral(VANTREL_BUILD_DIR "/Testing/Temporary/prefpane");
    QDir().mkpath(folder);
    return folder;
}

// Counts the notices of the list's changes that reach this process.
class ChangeCounter
{
public:
    // The callback holds this object's address, so a counter has to stay where it was made. It
    // counts from its construction on, which is why tests create it just before the changes they
    // want to count.
    ChangeCounter() : m_observer(kDidChange, [this](const platform::DistributedNotification&) { ++m_count; })
    {}
    // The count once every notice this process posted so far has arrived.
    int settledCount()
    {
        // The order matters: flush first sends out what this process has posted, then drain takes
        // in what has arrived. The other way round, a notice still on its way would be missed, and
        // a test that expects no further notice could pass too early.
        platform::DistributedNotificationCenter::flush();
        m_observer.drain();
        return m_count;
    }

private:
    // Declared before the observer, so the count exists before the first notice can be delivered
    // and is destroyed only after the observer has gone.
    int m_count = 0;
    platform::DistributedNotificationObserver m_observer;
};

class ExcludedApplicationsEditorTest : public ::testing::Test
{
protected:
    // The default argument lets the tests of this class run against the fake daemon, while the
    // end-to-end class below passes the real one. The kind has to be known here because the daemon
    // member is built before SetUp runs.
    explicit ExcludedApplicationsEditorTest(
        DaemonInstallation::Daemon kind = DaemonInstallation::Daemon::Fake)
        : daemon(kind)
    {}

    void SetUp() override
    {
        VTRL_REQUIRE_USABLE_INSTALLATION(daemon);
        // The client is shared by the whole process. One left over from an earlier test is dropped
        // here, so that the next sharedInstance() call makes a client under this fixture's
        // conditions.
        VTRLDaemonManager::destroy();
        environment.set("VANTREL_CONSOLE_USER", QByteArray::number(::getuid()));
        environment.set("VANTREL_CONSOLE_HOME", QFile::encodeName(tree.home()));
        // Each request is answered with true, but only the SelectFile ones are recorded, in the
        // order they come. The hook writes into this fixture, so TearDown has to take it out
        // again.
        platform::Workspace::setRecordingHook([this](const platform::Workspace::Request& request) {
            if (request.kind == platform::Workspace::RequestKind::SelectFile)
                revealed << request.argument;
            return true;
        });
    }

    void TearDown() override
    {
        // The pane goes first, while the hooks and the shared client it may use are still there.
        // The responders are cleared next, because they can refer to local variables of a test
        // body that has already ended.
        pane.reset();
        VTRLOpenPanel::setTestResponder({});
        VTRLOpenPanel::setSheetPositioner({});
        platform::Workspace::setRecordingHook({});
        VTRLDaemonManager::destroy();
    }

    // The fake service running with this list, the pane's client connected to it.
    bool serving(const QStringList& excluded)
    {
        // The table is filled before the daemon starts, so the first list the pane asks for is
        // already this one. Tests call serving() before open(), which waits for that first list.
        daemon.setTable({{QStringLiteral("ExcludedApplications"), excluded}});
        daemon.installApplication();
        daemon.installJob();
        // The client is made before the daemon is started so that it is listening when the service
        // comes up. If the start fails, the && skips the wait for a connection, which could
        // otherwise last the whole timeout.
        VTRLDaemonManager* manager = VTRLDaemonManager::sharedInstance();
        return daemon.startDaemon() &&
               waitUntil([manager] { return manager->isConnected(); }, kConnectTimeoutMs);
    }

    // The pane as the host shows it, its lock open, once its list is shown.
    void open()
    {
        pane = std::make_unique<VTRLDaemonPreferencePane>(kBuiltPane);
        view = pane->mainView();
        view->show();
        // wait() only counts signals that arrive while it is waiting, so this relies on the list
        // being shown from the event loop, after willSelect() has returned. It holds without a
        // service too, where the update comes with an empty list.
        QSignalSpy shown(pane.get(), &VTRLDaemonPreferencePane::excludedApplicationsDidUpdate);
        pane->willSelect();
        // An ASSERT in a helper leaves only the helper, not the test that called it. That is why
        // callers check HasFatalFailure() right after open() before they touch the pane.
        ASSERT_TRUE(shown.wait(kConnectTimeoutMs));
        QTest::mouseClick(control<QToolButton>("lockButton"), Qt::LeftButton);
        ASSERT_TRUE(pane->unlocked());
    }

    template <typename Control> Control* control(const char* name) const
    {
        // findChild looks through the whole widget tree for a child with both this type and this
        // object name, so open() must have set the view. ASSERT cannot be used in a function that
        // returns a value, so a missing control is reported by name and null is returned.
        auto* found = view->findChild<Control*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QTreeWidget* table() const { return control<QTreeWidget>("excludedApplicationsTableView"); }
    QString text(const char* key) const { return pane->bundle().localizedString(QLatin1String(key)); }

    QStringList shownNames() const
    {
        // Names are taken from top to bottom, so comparing the result with a list checks the order
        // of the rows as well as their content.
        QStringList names;
        for (int i = 0; i < table()->topLevelItemCount(); ++i)
            names << table()->topLevelItem(i)->text(0);
        return names;
    }
    // Rows are matched by the text they show, not by the stored entry: an application's path is
    // selected by its last part, such as "Zed.app". The old selection is cleared first, so an
    // empty list leaves nothing selected.
    void select(const QStringList& names) const
    {
        table()->clearSelection();
        for (int i = 0; i < table()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = table()->topLevelItem(i);
            if (names.contains(item->text(0)))
                item->setSelected(true);
        }
    }
    bool anySelectedApplicationExists() const
    {
        const QVariant value = pane->valueForUndefinedKey(
            QLatin1String(VTRLDaemonPreferencePane::kAnySelectedApplicationExistsKey));
        // An unknown key gives an invalid value, which toBool() would also turn into false. This
        // check keeps a key the pane does not know from looking like "none exists".
        EXPECT_TRUE(value.isValid());
        return value.toBool();
    }

    // The strings the fake daemon was sent by calls of the member, in order.
    QStringList sent(const char* member) const
    {
        // Only calls since the last clearRequests() are seen, and of each call only the first
        // argument. A call without arguments would still add an empty string, so it would show up
        // in a comparison rather than vanish.
        QStringList strings;
        for (const QJsonObject& request : daemon.requests()) {
            if (request.value(QStringLiteral("member")).toString() == QLatin1String(member))
                strings << request.value(QStringLiteral("arguments")).toArray().at(0).toString();
        }
        return strings;
    }

    // The order of these members matters. The tree is a reference into the daemon and the
    // elevation is built from the tree's base, so the daemon comes first; destruction runs the
    // other way, so the daemon outlives both.
    DaemonInstallation daemon;
    const FixtureTree& tree = daemon.tree();
    FakeElevation elevation{tree.base()};
    ScopedEnvironment environment;
    std::unique_ptr<VTRLDaemonPreferencePane> pane;
    // A guarded pointer: it turns null when the widget is destroyed, instead of pointing at a view
    // that went away with its pane.
    QPointer<QWidget> view;
    QStringList revealed;
};

// A drag of local files onto the list, as a drag source delivers it: what the list answers
// while the drag moves over it, and whether it took the drop.
struct DragResult
{
    // The starting values describe a refused drag, so a drag that is turned down on entry needs
    // nothing more filled in than the answer to the enter event.
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
    bool dropped = false;
};

DragResult dragOnto(QAbstractItemView* list, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    // An item view receives its drag events on the viewport, not on the outer widget. sendEvent
    // delivers them before it returns, so the data and the events can live on the stack.
    QWidget* target = list->viewport();
    const QPoint point = target->rect().center();
    DragResult result;
    // The source offers both copy and link, so the action read back afterwards is the list's own
    // choice between two and not the only one possible.
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    result.accepted = enter.isAccepted();
    result.action = enter.dropAction();
    if (result.accepted) {
        // The drop follows only an accepted entry, as in a real drag. A refused one ends with a
        // leave event instead, so the list is not left in the middle of a drag for the next case.
        QDropEvent drop(point, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        result.dropped = drop.isAccepted();
    } else {
        QDragLeaveEvent leave;
        QApplication::sendEvent(target, &leave);
    }
    return result;
}

} // namespace

TEST_F(ExcludedApplicationsEditorTest, ShowsTheListSortedAndRevealsOnlyTheSelectedFilesThatExist)
{
    const QString existing = tree.makeApplication(tree.path(QStringLiteral("/Applications")),
                                                  QStringLiteral("Zed"), QStringLiteral("com.example.Zed"));
    const QString missing = tree.path(QStringLiteral("/Applications/Gone.app"));
    ASSERT_TRUE(serving({QStringLiteral("bash"), existing, missing, QStringLiteral("Aardvark")}));
    open();
    ASSERT_FALSE(HasFatalFailure());
    // The order ignores case: "bash" comes between "Aardvark" and "Gone.app". Sorting by character
    // code would put it last, after "Zed.app", because capitals come before small letters.
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("Aardvark"), QStringLiteral("bash"),
                                         QStringLiteral("Gone.app"), QStringLiteral("Zed.app")}));
    EXPECT_EQ(table()->topLevelItem(3)->toolTip(0), QStringLiteral("Zed.app"));
    EXPECT_FALSE(pane->valueForUndefinedKey(QStringLiteral("anyOtherKey")).isValid());

    auto* reveal = control<QPushButton>("revealInFinderButton");
    struct Case
    {
        QStringList selected;
        bool exists;
    };
    // "bash" is a bare process name and Gone.app a path with nothing behind it, so neither counts
    // as existing. One existing application in the selection is enough to enable the button, as
    // the last case shows.
    const Case cases[] = {
        {{}, false},
        {{QStringLiteral("bash"), QStringLiteral("Gone.app")}, false},
        {{QStringLiteral("Zed.app")}, true},
        {{QStringLiteral("bash"), QStringLiteral("Gone.app"), QStringLiteral("Zed.app")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected.join(u',').toStdString());
        select(c.selected);
        EXPECT_EQ(anySelectedApplicationExists(), c.exists);
        EXPECT_EQ(reveal->isEnabled(), c.exists);
    }
    select({QStringLiteral("Zed.app")});
    EXPECT_TRUE(view->grab().save(reviewFolder() + QStringLiteral("/excluded-applications.png")));
    // The lock guards the list's changes, not the reveal.
    select({QStringLiteral("bash"), QStringLiteral("Gone.app"), QStringLiteral("Zed.app")});
    // open() left the pane unlocked, so this press locks it again.
    QTest::mouseClick(control<QToolButton>("lockButton"), Qt::LeftButton);
    ASSERT_FALSE(pane->unlocked());
    EXPECT_TRUE(reveal->isEnabled());
    QTest::mouseClick(reveal, Qt::LeftButton);
    // Three rows are selected, but only the one with a file behind it leads to a request, and that
    // request carries the full path although the row shows just "Zed.app".
    EXPECT_EQ(revealed, QStringList{existing});
}

TEST_F(ExcludedApplicationsEditorTest, TheOpenPanelAddsWhatWasChosenAndRefusesDocuments)
{
    ASSERT_TRUE(serving({}));
    open();
    ASSERT_FALSE(HasFatalFailure());
    const QString application =
        tree.makeApplication(tree.base(), QStringLiteral("Foo"), QStringLiteral("com.example.Foo"));
    const QString folder = tree.mkdir(tree.base() + QStringLiteral("/Tools"));
    const QString document = tree.writeFile(tree.base() + QStringLiteral("/Notes.txt"), "text");
    ChangeCounter changes;

    // The menu of the add button offers both ways of adding.
    QMenu* menu = pane->addExcludedApplication();
    // The positions are relied on below and in the test of the sheet: action 0 opens the panel for
    // paths, action 1 the sheet for a process name.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), text("ADD_EXCLUDED_APPLICATION_PATH"));
    EXPECT_EQ(menu->actions()[1]->text(), text("ADD_EXCLUDED_APPLICATION_PROCESS_NAME"));

    int runs = 0;
    // The responder takes the user's place: it is handed the panel as the pane has set it up,
    // checks those settings, and returns the answer. The run count later shows that the second
    // panel was asked as well.
    VTRLOpenPanel::setTestResponder([&](VTRLOpenPanel& panel) {
        ++runs;
        EXPECT_TRUE(panel.canChooseFiles());
        EXPECT_TRUE(panel.canChooseDirectories());
        EXPECT_TRUE(panel.allowsMultipleSelection());
        EXPECT_FALSE(panel.canCreateDirectories());
        EXPECT_FALSE(panel.isURLEnabled(QUrl::fromLocalFile(document)));
        EXPECT_TRUE(panel.isURLEnabled(QUrl::fromLocalFile(application)));
        return VTRLOpenPanel::Answer{VTRLOpenPanel::NSModalResponseOK,
                                     {QUrl::fromLocalFile(application), QUrl::fromLocalFile(folder)}};
    });
    daemon.clearRequests();
    menu->actions()[0]->trigger();
    // The calls reach the daemon with some delay, so the test waits for at least two and then
    // compares the whole list. A third call already recorded, or a wrong order, would fail the
    // comparison.
    ASSERT_TRUE(waitUntil([&] { return sent(Member::kAddExcludedApplication).size() >= 2; }));
    EXPECT_EQ(sent(Member::kAddExcludedApplication), (QStringList{application, folder}));
    // Two entries were added in one go, yet one notice is expected: it is sent for each change of
    // the list, not for each entry.
    EXPECT_EQ(changes.settledCount(), 1);

    // A cancelled panel adds nothing; while it is up, a package cannot be entered.
    daemon.clearRequests();
    QPointer<QFileDialog> dialog;
    VTRLOpenPanel* shown = nullptr;
    const VTRLOpenPanel::TestResponder answer = [&](VTRLOpenPanel& panel) {
        ++runs;
        shown = &panel;
        return VTRLOpenPanel::Answer{};
    };
    // This responder gives an empty answer, which stands for a cancelled panel, and keeps the
    // panel's address. It must have run before addApplicationPath() returns, because the address
    // is checked straight after.
    VTRLOpenPanel::setTestResponder(answer);
    pane->addApplicationPath();
    ASSERT_NE(shown, nullptr);
    dialog = shown->dialog();
    ASSERT_FALSE(dialog.isNull());
    // The dialog is first moved to the Tools folder. When it is then told that Foo.app was
    // entered, it has to end up in the folder that holds the package. Starting from Tools shows
    // that the signal caused the move, as the dialog was not in that folder before.
    dialog->setDirectory(folder);
    emit dialog->directoryEntered(application);
    // Canonical paths are compared so that a symbolic link somewhere in the temporary folder's
    // path does not make two names of the same folder look different.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(tree.base()).canonicalPath());
    ASSERT_TRUE(waitUntil([&] { return runs == 2; }));
    // Nothing can be waited for when no call is expected, so whatever is queued is served first.
    // Only then does an empty list of calls mean something.
    ASSERT_TRUE(serveWhatIsQueued());
    EXPECT_TRUE(sent(Member::kAddExcludedApplication).isEmpty());
    EXPECT_EQ(changes.settledCount(), 1);
}

TEST_F(ExcludedApplicationsEditorTest, DropsAddApplicationsAndPlainFoldersOnly)
{
    ASSERT_TRUE(serving({}));
    open();
    ASSERT_FALSE(HasFatalFailure());
    const QString base = tree.base();
    const QString application =
        tree.makeApplication(base, QStringLiteral("Foo"), QStringLiteral("com.example.Foo"));
    const QString folder = tree.mkdir(base + QStringLiteral("/Plain"));
    const QString document = tree.writeFile(base + QStringLiteral("/Notes.txt"), "text");
    // The folder's name ends in .app but its Info.plist lies directly inside it, with no Contents
    // folder between. This layout marks the mobile application that the list has to refuse.
    const QString mobile = tree.mkdir(base + QStringLiteral("/Mobile.app"));
    tree.writeFile(mobile + QStringLiteral("/Info.plist"));

    struct Case
    {
        const char* what;
        QStringList dragged;
        QStringList added; // empty: refused
    };
    // A mixed drag is taken as a whole but filtered on the drop: the application is added and the
    // document beside it is left out. A drag with nothing suitable is refused on entry.
    const Case cases[] = {
        {"a document", {document}, {}},
        {"a plain folder", {folder}, {folder}},
        {"an application and a document", {application, document}, {application}},
        {"a mobile application", {mobile}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new counter for each case starts at zero, so the expected count is 1 or 0 whatever the
        // cases before it have sent.
        ChangeCounter changes;
        daemon.clearRequests();
        const DragResult result = dragOnto(table(), c.dragged);
        const bool taken = !c.added.isEmpty();
        EXPECT_EQ(result.accepted, taken);
        if (taken) {
            EXPECT_EQ(result.action, Qt::CopyAction);
            EXPECT_TRUE(result.dropped);
            ASSERT_TRUE(waitUntil([&] { return !sent(Member::kAddExcludedApplication).isEmpty(); }));
        }
        EXPECT_EQ(changes.settledCount(), taken ? 1 : 0);
        EXPECT_EQ(sent(Member::kAddExcludedApplication), c.added);
    }
}

TEST_F(ExcludedApplicationsEditorTest, TheSheetAddsTheTypedNameAsItIs)
{
    ASSERT_TRUE(serving({}));
    open();
    ASSERT_FALSE(HasFatalFailure());
    auto* sheet = pane->processNameSheet();
    ASSERT_NE(sheet, nullptr);
    auto* field = sheet->findChild<QLineEdit*>(QStringLiteral("processNameTextField"));
    auto* add = sheet->findChild<QPushButton*>(QStringLiteral("addProcessNameButton"));
    auto* cancel = sheet->findChild<QPushButton*>(QStringLiteral("cancelProcessNameInputSheetButton"));
    ASSERT_TRUE(field && add && cancel);
    EXPECT_EQ(add->text(), text("BUTTON_TITLE_ADD"));
    EXPECT_TRUE(add->isDefault());
    ChangeCounter changes;

    QMenu* menu = pane->addExcludedApplication();
    menu->actions()[1]->trigger();
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(add->isEnabled());
    // One letter typed and deleted again shows that the add button follows the text both ways and
    // is not just enabled by the first key.
    QTest::keyClick(field, Qt::Key_B);
    EXPECT_TRUE(add->isEnabled());
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(add->isEnabled());

    // The names of running processes that start with the text are offered: this test's
    // own program among them, once.
    const QString ownName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The start of the name is typed in capitals, so the completions only appear if they are
    // matched without regard to case.
    QTest::keyClicks(field, ownName.left(9).toUpper());
    QCompleter* completer = field->completer();
    ASSERT_NE(completer, nullptr);
    // The search covers the completer's full model, not just the rows that fit the typed text, and
    // -1 asks for all hits. Several processes with the same name must therefore have been merged
    // into one entry.
    EXPECT_EQ(completer->model()
                  ->match(completer->model()->index(0, 0), Qt::DisplayRole, ownName, -1, Qt::MatchExactly)
                  .size(),
              1);
    EXPECT_TRUE(completer->popup()->isVisible());
    {
        // The sheet with its list of completions below the field, as the user sees both.
        const QRect area = sheet->frameGeometry().united(completer->popup()->frameGeometry());
        // The sheet and the list of completions are separate windows, so each is grabbed on its
        // own. Both positions are on the screen, and subtracting the corner of their common area
        // turns them into positions in this picture.
        QImage picture(area.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.drawPixmap(sheet->geometry().topLeft() - area.topLeft(), sheet->grab());
        painter.drawPixmap(completer->popup()->geometry().topLeft() - area.topLeft(),
                           completer->popup()->grab());
        // The painter has to let go of the image before the image is saved.
        painter.end();
        EXPECT_TRUE(picture.save(reviewFolder() + QStringLiteral("/process-name-sheet.png")));
    }

    field->clear();
    // The spaces around the name are deliberate: the daemon must receive " bash " untrimmed,
    // exactly as typed.
    QTest::keyClicks(field, QStringLiteral(" bash "));
    daemon.clearRequests();
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !sent(Member::kAddExcludedApplication).isEmpty(); }));
    EXPECT_EQ(sent(Member::kAddExcludedApplication), QStringList{QStringLiteral(" bash ")});
    EXPECT_EQ(changes.settledCount(), 1);

    // Opened a second time, the sheet must not still hold the name confirmed before, and its add
    // button must be disabled again.
    pane->addProcessName();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(add->isEnabled());
    QTest::keyClicks(field, QStringLiteral("zsh"));
    daemon.clearRequests();
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    // The counter still stands at 1 from the confirmed name, so cancelling sent no notice.
    EXPECT_EQ(changes.settledCount(), 1);
    // Nothing added (the refresh after the first name may still be asking for the list).
    EXPECT_TRUE(sent(Member::kAddExcludedApplication).isEmpty());
}

TEST_F(ExcludedApplicationsEditorTest, WithoutAServiceTheListIsEmptyAndChangesAreStillAnnounced)
{
    open();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(table()->topLevelItemCount(), 0);
    ChangeCounter changes;
    QTest::mouseClick(control<QPushButton>("resetExcludedApplicationsButton"), Qt::LeftButton);
    QTest::mouseClick(control<QToolButton>("removeExcludedApplicationButton"), Qt::LeftButton);
    // One notice for the reset and one for the removal, although no service could carry them out
    // and no row was selected.
    EXPECT_EQ(changes.settledCount(), 2);
}

// Against the built daemon, which keeps the list and its default.
class ExcludedApplicationsEndToEnd : public ExcludedApplicationsEditorTest
{
protected:
    ExcludedApplicationsEndToEnd() : ExcludedApplicationsEditorTest(DaemonInstallation::Daemon::Real) {}

    void SetUp() override
    {
        ExcludedApplicationsEditorTest::SetUp();
        // A skip or a failed ASSERT in the base class's SetUp only ends that function. Without
        // this check the daemon would be installed and started in a test that is already over.
        if (IsSkipped() || HasFatalFailure())
            return;
        VTRLDaemonManager::setRequestTimeout(20s);
        ASSERT_TRUE(daemon.installStartAndConnect());
    }
    void TearDown() override
    {
        ExcludedApplicationsEditorTest::TearDown();
        VTRLDaemonManager::setRequestTimeout({});
    }

    QStringList list() const
    {
        // A request without an answer reads as an empty list. The checks against 64 entries and
        // against the defaults would fail on that, so they also show that the daemon replied.
        return VTRLDaemonManager::sharedInstance()->excludedApplications().value_or(QStringList());
    }

    // Runs the change and waits until the pane shows the list read after it.
    template <typename Change> void changeAndWait(Change change)
    {
        // The spy is in place before the change runs, so an update shown during the change is
        // recorded and one that comes later is waited for. Waiting alone would miss the first kind
        // and run into the timeout.
        QSignalSpy shown(pane.get(), &VTRLDaemonPreferencePane::excludedApplicationsDidUpdate);
        change();
        // The list may already have been shown again while the change ran.
        ASSERT_TRUE(!shown.isEmpty() || shown.wait(kConnectTimeoutMs));
    }
};

TEST_F(ExcludedApplicationsEndToEnd, EntriesAddedAreRemovedForGoodAndResetRestoresTheDefault)
{
    open();
    ASSERT_FALSE(HasFatalFailure());
    const QStringList defaults = list();
    EXPECT_EQ(defaults.size(), 64);
    EXPECT_EQ(table()->topLevelItemCount(), 64);
    ChangeCounter changes;
    int expectedChanges = 0;

    // One path and one bare name. The path is stored in full but shown as "Foo.app", so the checks
    // on the table use the short form and those on the daemon's list the full one.
    const QStringList added{QStringLiteral("/x/Foo.app"), QStringLiteral("bash")};
    for (const QString& name : added) {
        changeAndWait([&] {
            pane->addProcessName();
            pane->processNameSheet()
                ->findChild<QLineEdit*>(QStringLiteral("processNameTextField"))
                ->setText(name);
            pane->confirmProcessNameSheet();
        });
        EXPECT_EQ(changes.settledCount(), ++expectedChanges) << name.toStdString();
    }
    // The update that ended the wait may belong to an earlier reading of the list, so the rows
    // themselves are waited for before they are selected.
    ASSERT_TRUE(waitUntil([&] {
        return shownNames().contains(QStringLiteral("Foo.app")) &&
               shownNames().contains(QStringLiteral("bash"));
    }));
    EXPECT_TRUE(list().contains(QStringLiteral("bash")));

    select({QStringLiteral("Foo.app"), QStringLiteral("bash")});
    changeAndWait(
        [&] { QTest::mouseClick(control<QToolButton>("removeExcludedApplicationButton"), Qt::LeftButton); });
    // Two entries are removed together and count as one change: the two additions and this removal
    // make 3.
    EXPECT_EQ(changes.settledCount(), ++expectedChanges);
    const QStringList afterRemoval = list();
    EXPECT_FALSE(afterRemoval.contains(QStringLiteral("/x/Foo.app")));
    EXPECT_FALSE(afterRemoval.contains(QStringLiteral("bash")));
    ASSERT_TRUE(waitUntil([&] { return !shownNames().contains(QStringLiteral("bash")); }));

    // A change announced by another process shows at once.
    VTRLDaemonManager::sharedInstance()->addExcludedApplication(QStringLiteral("vantrel-elsewhere"));
    // The entry was added through the client directly, which sends no notice of its own, as the
    // final count confirms. The pane therefore learns of it only from the notice that the separate
    // program posts here.
    changeAndWait([&] {
        EXPECT_EQ(runProgram(testProgram(QStringLiteral("vantrel-bus-client")),
                             {QStringLiteral("post"), kDidChange})
                      .status,
                  0);
    });
    ASSERT_TRUE(waitUntil([&] { return shownNames().contains(QStringLiteral("vantrel-elsewhere")); }));

    changeAndWait(
        [&] { QTest::mouseClick(control<QPushButton>("resetExcludedApplicationsButton"), Qt::LeftButton); });
    // The comparison covers the order as well as the entries, and it also shows that the entry
    // added from elsewhere is gone.
    EXPECT_EQ(list(), defaults);
    ASSERT_TRUE(waitUntil([&] { return table()->topLevelItemCount() == 64; }));
    // With 3 changes counted before, the total has to be 5.
    EXPECT_EQ(changes.settledCount(), expectedChanges + 2); // the other process's notice and the reset's
}
