// The application-file store on a temporary database: the rules per event type, the
// installer rules, renames and deletions, and what every open does to a database.
#include "daemon/VTRLController.h"

#include "platform/fs/ExtendedAttributes.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <climits>
#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

using Record = VTRLQueueEntry::Record;

// Builds one event as a test would see it arrive: the first argument is the path acted on, and the
// second is the destination of a rename or the other path of an exchange. Entries share process id
// 100 unless a test gives another, so the cases about installers or about which event's pid
// survives pass their own. The causing user is not set here; the tests that need one set it on the
// finished entry.
std::shared_ptr<VTRLQueueEntry> makeEntry(std::int32_t type, const QString& application, const QString& first,
                                          const QString& second = {}, std::int32_t pid = 100)
{
    auto entry = std::make_shared<VTRLQueueEntry>(application, nullptr, 0, pid);
    entry->setEventType(type);
    entry->setFirstArgument(first);
    entry->setSecondArgument(second);
    return entry;
}

// The rows of a query, columns joined by "|", NULL as "-".
QStringList rows(sqlite3* database, const char* sql)
{
    QStringList result;
    sqlite3_stmt* statement = nullptr;
    // A query that does not compile fails the test through ADD_FAILURE but does not stop it. The
    // empty list returned here therefore cannot pass unnoticed where a case expects no rows.
    if (sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(database);
        return result;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList columns;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // SQLite returns a null pointer for an SQL NULL and a real, empty text for an empty
            // string, so the two stay apart in the result as "-" and "". The text belongs to the
            // statement and is overwritten by later steps, hence the copy into a QString.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            columns.append(text ? QString::fromUtf8(text) : QStringLiteral("-"));
        }
        result.append(columns.join(u'|'));
    }
    sqlite3_finalize(statement);
    // SQLite promises no row order without ORDER BY. Sorting the joined rows lets the tests
    // compare whole lists without depending on insertion order or on the index a query happens to
    // use.
    result.sort();
    return result;
}

// What the record holds, paths relative to the fixture's root.
struct State
{
    // The three lists are compared element by element, so expected values must be written in
    // sorted order. The sort is by character code: capitals come before small letters, and "/"
    // comes before "<", which is why "/t/b/f</Applications/A.app|0" stands ahead of
    // "/t/b</Applications/A.app|7".
    QStringList files;
    QStringList apps;
    // The number after the bar is the event type kept with the reference. As the cases show, 0 is
    // a created file, 3 a rename, 4 a content modification, 5 an exchange and 7 a created folder.
    // A "-" is a NULL type, found on links the store makes itself and on some renames.
    QStringList refs; // "file<app|type"

    bool operator==(const State&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// State. Without it a failed comparison would print the object's bytes instead of the three lists.
void PrintTo(const State& state, std::ostream* out)
{
    *out << "files " << state.files.join(QStringLiteral(", ")).toStdString() << "\napps "
         << state.apps.join(QStringLiteral(", ")).toStdString() << "\nrefs "
         << state.refs.join(QStringLiteral(", ")).toStdString();
}

class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override { openFresh(); }

    // A new controller on a new database.
    void openFresh()
    {
        // The database path is static and shared by all controllers. Resetting first ends the old
        // controller before its file is removed; assigning the new one directly would construct it
        // while the old one still existed.
        controller.reset();
        QFile::remove(VTRLController::databasePath());
        controller = std::make_unique<VTRLController>();
        controller->loadHiddenApplications();
        controller->openDatabase();
        // A fatal assertion needs a function that returns void, and it leaves just this function.
        // When the call comes from SetUp, GoogleTest then skips the test body.
        ASSERT_NE(controller->databaseConnection(), nullptr);
    }

    // Turns a system path into the same path below the fixture's root, so that no test touches the
    // real one. relative() undoes it for comparison, which lets expected values be written as
    // plain system paths.
    QString p(const QString& systemPath) const { return tree.path(systemPath); }

    // Every occurrence of the root goes, also the second one inside a path.
    QString relative(QString text) const { return text.replace(tree.root(), QString()); }

    // Reads the record back through SQL rather than through the controller, so the expectations do
    // not lean on the controller's own queries. The inner joins show a reference only while both
    // its file and its application have a row; the folding test uses left joins to catch the
    // others.
    State state() const
    {
        sqlite3* database = controller->databaseConnection();
        State result;
        for (const QString& row : rows(database, "SELECT path FROM files"))
            result.files.append(relative(row));
        for (const QString& row : rows(database, "SELECT appPath FROM apps"))
            result.apps.append(relative(row));
        for (const QString& row : rows(database, "SELECT files.path || '<' || apps.appPath, appFileRefs.type "
                                                 "FROM appFileRefs JOIN files ON files.id=appFileRefs.fileID "
                                                 "JOIN apps ON apps.id=appFileRefs.appID"))
            result.refs.append(relative(row));
        // The rows were sorted with the root still in them. A path can hold the root a second time
        // further in, and removing it can change how two rows compare, so the lists are sorted
        // again on the text the cases spell out.
        result.files.sort();
        result.apps.sort();
        result.refs.sort();
        return result;
    }

    // Declared before the controller and therefore destroyed after it: the controller goes while
    // the tree still exists. Swapping the two members would reverse that.
    FixtureTree tree;
    std::unique_ptr<VTRLController> controller;
};

TEST_F(StoreTest, EntriesBecomeTheRecordByTheirRules)
{
    const QString a = p("/Applications/A.app");
    const QString b = p("/Applications/B.app");
    const QString c = p("/Applications/C.app");
    const QString x = p("/Applications/X.app");
    const QString y = p("/Applications/Y.app");
    const QString installer = p("/System/Library/CoreServices/Installer.app");
    const QString prefs = p("/home/u/Library/Preferences/a.plist");
    const QString s = p("/t/a");
    const QString d = p("/t/b");
    const QString u1 = p("/home/u/u1");
    const QString u2 = p("/home/u/u2");
    QString hidden;
    // Takes any hidden name that is an application bundle; the last match wins. The installer is
    // passed over because it has recording rules of its own, which the installer cases below test.
    for (const QString& name : VTRLController::kHiddenApplications)
        if (name != QLatin1String("Installer.app") && name.endsWith(QLatin1String(".app")))
            hidden = p("/System/Library/CoreServices/") + name;
    // With an empty name the hidden case would just repeat the case without an application, and
    // would pass without ever trying a hidden one.
    ASSERT_FALSE(hidden.isEmpty());

    using Batches = std::vector<std::vector<std::shared_ptr<VTRLQueueEntry>>>;
    struct Case
    {
        const char* what;
        // A function rather than a ready list, because some cases create a real folder while
        // building their batches. It has to run after the loop has cleared that folder, and for
        // its own case alone, or the folder would change how renames in other cases are treated.
        std::function<Batches()> batches;
        State expected;
    };
    const std::vector<Case> cases{
        {"created then modified by one application: one reference, of the first type",
         [&] {
             return Batches{
                 {makeEntry(Record::kFileCreated, a, prefs), makeEntry(Record::kContentModified, a, prefs)}};
         },
         {{"/home/u/Library/Preferences/a.plist"},
          {"/Applications/A.app"},
          {"/home/u/Library/Preferences/a.plist</Applications/A.app|0"}}},
        {"then modified by a second application: a second reference, of its type",
         [&] {
             // The second batch meets a row already written. The file keeps its single row and its
             // first reference of type 0, and B.app gains a reference of type 4 beside it.
             return Batches{
                 {makeEntry(Record::kFileCreated, a, prefs), makeEntry(Record::kContentModified, a, prefs)},
                 {makeEntry(Record::kContentModified, b, prefs)}};
         },
         {{"/home/u/Library/Preferences/a.plist"},
          {"/Applications/A.app", "/Applications/B.app"},
          {"/home/u/Library/Preferences/a.plist</Applications/A.app|0",
           "/home/u/Library/Preferences/a.plist</Applications/B.app|4"}}},
        {"an exchange is recorded like a modification of its first path",
         [&] { return Batches{{makeEntry(Record::kContentsExchanged, a, prefs, u1)}}; },
         {{"/home/u/Library/Preferences/a.plist"},
          {"/Applications/A.app"},
          {"/home/u/Library/Preferences/a.plist</Applications/A.app|5"}}},
        {"a file inside some bundle written by an ordinary application: nothing",
         [&] {
             // Nothing at all is stored, not even a row for A.app: the event is dropped before its
             // application is recorded. The installer case further down writes the same path and
             // is kept.
             return Batches{{makeEntry(Record::kFileCreated, a, p("/Applications/Other.app/Contents/x"))}};
         },
         {}},
        {"a hidden application, or none: nothing",
         [&] {
             // Neither the files nor the hidden application may leave a row. The two events use
             // different paths, so a leak from either one shows up by its own name.
             return Batches{
                 {makeEntry(Record::kFileCreated, hidden, prefs), makeEntry(Record::kFileCreated, {}, u1)}};
         },
         {}},
        {"the installer inside a bundle: recorded, and the bundle becomes an application it references",
         [&] {
             // One event yields three references. The installer references the file with the
             // event's type 0, and the bundle with no type since no event named it; the file also
             // references its own bundle, again untyped. Other.app appears both as a file and as
             // an application.
             return Batches{
                 {makeEntry(Record::kFileCreated, installer, p("/Applications/Other.app/Contents/x"))}};
         },
         {{"/Applications/Other.app", "/Applications/Other.app/Contents/x"},
          {"/Applications/Other.app", "/System/Library/CoreServices/Installer.app"},
          {"/Applications/Other.app/Contents/x</Applications/Other.app|-",
           "/Applications/Other.app/Contents/x</System/Library/CoreServices/Installer.app|0",
           "/Applications/Other.app</System/Library/CoreServices/Installer.app|-"}}},
        // The receipt stands for itself, so it is an installed item too, and the batch's
        // end links the process's files to both.
        {"an installer's earlier files of the process are linked to what it installs",
         [&] {
             // The shared process id 77 is what ties the two events together. The receipt is
             // written before the bundle is known, so its link to New.app can be made only once
             // the second event has been seen, which is why the order here matters.
             return Batches{{makeEntry(Record::kFileCreated, installer, p("/Library/Receipts/r"), {}, 77),
                             makeEntry(Record::kFileCreated, installer,
                                       p("/Applications/New.app/Contents/Info.plist"), {}, 77)}};
         },
         {{"/Applications/New.app", "/Applications/New.app/Contents/Info.plist", "/Library/Receipts/r"},
          {"/Applications/New.app", "/Library/Receipts/r", "/System/Library/CoreServices/Installer.app"},
          {"/Applications/New.app/Contents/Info.plist</Applications/New.app|-",
           "/Applications/New.app/Contents/Info.plist</Library/Receipts/r|-",
           "/Applications/New.app/Contents/Info.plist</System/Library/CoreServices/Installer.app|0",
           "/Applications/New.app</Library/Receipts/r|-",
           "/Applications/New.app</System/Library/CoreServices/Installer.app|-",
           "/Library/Receipts/r</Applications/New.app|-",
           "/Library/Receipts/r</System/Library/CoreServices/Installer.app|0"}}},
        {"deleting an application removes it and the files only it referenced",
         [&] {
             // The deletion names no application, only the deleted path. f1 was referenced by
             // X.app alone and goes with it; f2 was also modified by Y.app, so it stays with that
             // one reference of type 4.
             return Batches{{makeEntry(Record::kFileCreated, x, p("/home/u/f1")),
                             makeEntry(Record::kFileCreated, x, p("/home/u/f2")),
                             makeEntry(Record::kContentModified, y, p("/home/u/f2"))},
                            {makeEntry(Record::kItemDeleted, {}, x)}};
         },
         {{"/home/u/f2"}, {"/Applications/Y.app"}, {"/home/u/f2</Applications/Y.app|4"}}},
        {"deleting a folder removes the files below it, not its neighbours",
         [&] {
             // The neighbour is /t/ab/f, which begins with the text /t/a but does not lie below
             // that folder. A plain prefix match would delete it too. A.app keeps its row because
             // it still references the neighbour.
             return Batches{{makeEntry(Record::kFolderCreated, a, s),
                             makeEntry(Record::kFileCreated, a, s + "/f"),
                             makeEntry(Record::kFileCreated, a, s + "b/f")},
                            {makeEntry(Record::kItemDeleted, a, s)}};
         },
         {{"/t/ab/f"}, {"/Applications/A.app"}, {"/t/ab/f</Applications/A.app|0"}}},
        // A range below no path would hold every path.
        {"a deletion or folder rename without a source path moves and removes nothing",
         [&] {
             // The destination must exist on disk as a folder, since a rename onto a real folder
             // is what moves the paths below the source. With no source known, the destination is
             // simply recorded without a type, as in the later case where neither path is known.
             QDir().mkpath(d);
             return Batches{{makeEntry(Record::kFileCreated, a, u1)},
                            {makeEntry(Record::kItemDeleted, a, QStringLiteral("")),
                             makeEntry(Record::kItemRenamed, a, {}, d)}};
         },
         {{"/home/u/u1", "/t/b"},
          {"/Applications/A.app"},
          {"/home/u/u1</Applications/A.app|0", "/t/b</Applications/A.app|-"}}},
        {"a path with an apostrophe is stored and found",
         [&] {
             // The second batch proves that lookup copes with the quote as well as insertion: if
             // it missed the stored row, the file would be listed twice instead of carrying both
             // references.
             return Batches{{makeEntry(Record::kFileCreated, a, p("/home/u/it's/f"))},
                            {makeEntry(Record::kContentModified, b, p("/home/u/it's/f"))}};
         },
         {{"/home/u/it's/f"},
          {"/Applications/A.app", "/Applications/B.app"},
          {"/home/u/it's/f</Applications/A.app|0", "/home/u/it's/f</Applications/B.app|4"}}},
        {"an application on the archive volume is never recorded, nor what it installs",
         [&] {
             // The first event still records u1, but without any reference, because Z.app never
             // becomes an application. The second is recorded for the installer, yet Q.app gets
             // neither an application row nor a file row, unlike Other.app in the installer case
             // above.
             return Batches{
                 {makeEntry(Record::kFileCreated, p("/Volumes/VantrelArchive/Z.app"), u1),
                  makeEntry(Record::kFileCreated, installer, p("/Volumes/VantrelArchive/Q.app/Contents/x"))}};
         },
         {{"/Volumes/VantrelArchive/Q.app/Contents/x", "/home/u/u1"},
          {"/System/Library/CoreServices/Installer.app"},
          {"/Volumes/VantrelArchive/Q.app/Contents/x</System/Library/CoreServices/Installer.app|0"}}},
        {"rename, neither path known: the destination, untyped",
         [&] { return Batches{{makeEntry(Record::kItemRenamed, a, u1, u2)}}; },
         {{"/home/u/u2"}, {"/Applications/A.app"}, {"/home/u/u2</Applications/A.app|-"}}},
        {"rename onto a known destination: a reference of type rename",
         [&] {
             // The destination's row and B.app's reference to it stay as they were. A.app is added
             // with type 3, where the previous case, with an unknown destination, leaves the
             // reference untyped.
             return Batches{{makeEntry(Record::kFileCreated, b, u2)},
                            {makeEntry(Record::kItemRenamed, a, u1, u2)}};
         },
         {{"/home/u/u2"},
          {"/Applications/A.app", "/Applications/B.app"},
          {"/home/u/u2</Applications/A.app|3", "/home/u/u2</Applications/B.app|0"}}},
        {"rename of a known source: the row follows",
         [&] {
             return Batches{{makeEntry(Record::kFileCreated, b, u1)},
                            {makeEntry(Record::kItemRenamed, a, u1, u2)}};
         },
         {{"/home/u/u2"},
          {"/Applications/A.app", "/Applications/B.app"},
          {"/home/u/u2</Applications/A.app|3", "/home/u/u2</Applications/B.app|0"}}},
        {"rename between known paths: the source's references move unless already there",
         [&] {
             // Before the rename u1 belongs to B.app and C.app, and u2 to B.app. Moving both
             // references blindly would give u2 two of B.app, so only C.app's moves. A.app's own
             // reference is untyped here, although a rename with just one path known gives type 3.
             return Batches{{makeEntry(Record::kFileCreated, b, u1), makeEntry(Record::kFileCreated, c, u1),
                             makeEntry(Record::kFileCreated, b, u2)},
                            {makeEntry(Record::kItemRenamed, a, u1, u2)}};
         },
         {{"/home/u/u2"},
          {"/Applications/A.app", "/Applications/B.app", "/Applications/C.app"},
          {"/home/u/u2</Applications/A.app|-", "/home/u/u2</Applications/B.app|0",
           "/home/u/u2</Applications/C.app|0"}}},
        // Only the leading name changes; the old name's application place is free again.
        {"renaming a folder moves every path below it and the applications there",
         [&] {
             QDir().mkpath(d);
             // The third path holds the folder's full name twice; it must become /t/b/x/t/a/y, so
             // replacing every occurrence would be wrong. X.app moves along and keeps its
             // reference to u1. When an application then writes from the old place, it must get a
             // new row instead of being taken for the moved one.
             return Batches{{makeEntry(Record::kFolderCreated, a, s),
                             makeEntry(Record::kFileCreated, a, s + "/f"),
                             makeEntry(Record::kFileCreated, a, s + "/x" + s + "/y"),
                             makeEntry(Record::kFileCreated, s + "/X.app", u1)},
                            {makeEntry(Record::kItemRenamed, a, s, d)},
                            {makeEntry(Record::kFileCreated, s + "/X.app", u2)}};
         },
         {{"/home/u/u1", "/home/u/u2", "/t/b", "/t/b/f", "/t/b/x/t/a/y"},
          {"/Applications/A.app", "/t/a/X.app", "/t/b/X.app"},
          {"/home/u/u1</t/b/X.app|0", "/home/u/u2</t/a/X.app|0", "/t/b/f</Applications/A.app|0",
           "/t/b/x/t/a/y</Applications/A.app|0", "/t/b</Applications/A.app|7"}}},
    };
    for (const Case& c : cases) {
        openFresh();
        // Clears the folder an earlier case may have made, so that only the cases that create it
        // again rename onto something real.
        QDir(d).removeRecursively();
        // Each batch is a commit of its own. Later batches therefore find rows already in the
        // database, where events within one batch can still be settled in memory.
        for (const auto& batch : c.batches())
            controller->commitEntries(batch);
        EXPECT_EQ(state(), c.expected) << c.what;
    }
}

// A batch folds the events of one path in memory before it writes; the store must end as if
// each event had been applied in order, whatever comes between them. Each case runs the
// batch folded and in order on the same earlier record, and compares every row (pids and
// reference types too). Where the fold is the point, the rows the batch changed are counted
// as well.
TEST_F(StoreTest, AFoldedBatchEndsAsItsEventsAppliedInOrder)
{
    const QString a = p("/Applications/A.app");
    const QString b = p("/Applications/B.app");
    const QString installer = p("/System/Library/CoreServices/Installer.app");
    QString hidden;
    for (const QString& name : VTRLController::kHiddenApplications)
        if (name != QLatin1String("Installer.app") && name.endsWith(QLatin1String(".app")))
            hidden = p("/System/Library/CoreServices/") + name;
    // An empty name would make the hidden-application cases run without an application, and a fold
    // that mishandles hidden ones would go undetected.
    ASSERT_FALSE(hidden.isEmpty());
    const QString f = p("/w/f");
    const QString g = p("/w/g");
    const QString h = p("/w/h");
    // Never created on disk, unlike the next path. Events on it and below it are judged by the
    // record alone.
    const QString folder = p("/w/d");
    const QString moved = p("/w/e"); // a real folder: renames onto it move what is below
    const auto entry = [](std::int32_t type, const QString& application, const QString& first,
                          const QString& second = {}, std::int32_t pid = 100) {
        return makeEntry(type, application, first, second, pid);
    };
    // The same, caused by a process of the user.
    const auto by = [](uid_t uid, std::shared_ptr<VTRLQueueEntry> made) {
        // Changes the entry in place and returns the same pointer, so that the calls can be nested
        // inside the case lists.
        made->setCausingUid(uid);
        return made;
    };
    using Entries = std::vector<std::shared_ptr<VTRLQueueEntry>>;
    struct Case
    {
        const char* what;
        Entries before; // the record before the batch, one batch
        Entries batch;
        // Set where a matching end state is not enough. A created and modified file must cost 3
        // changed rows, one each for application, file and reference; a file created and deleted
        // within the batch must cost 1, the application's. Writing the file and removing it again
        // would give the same record with more changes.
        qint64 changes = -1; // rows the whole batch changes; -1: not counted
    };
    // Differing pids mark which event a surviving row came from: 7, 8 and 9 in the first case, 7
    // and 8 around a deletion. The folder cases also write folder + "-x", a neighbour sharing the
    // folder's leading text, which must outlive the folder. Other cases break into a fold with a
    // second application, a second user, a hidden application or a row recorded before the batch,
    // where merging events too eagerly would alter the result.
    const std::vector<Case> cases{
        {"created, modified and closed: one row and one reference, of the first write",
         {},
         {entry(Record::kFileCreated, a, f, {}, 7), entry(Record::kContentModified, a, f, {}, 8),
          entry(Record::kContentModified, a, f, {}, 9)},
         3},
        {"created then deleted: only the application's row",
         {},
         {entry(Record::kFileCreated, a, f), entry(Record::kContentModified, a, f),
          entry(Record::kItemDeleted, a, f)},
         1},
        {"created, renamed, deleted: only the application's row",
         {},
         {entry(Record::kFileCreated, a, f), entry(Record::kContentModified, a, f),
          entry(Record::kItemRenamed, a, f, g), entry(Record::kItemDeleted, a, g)},
         1},
        {"created, modified, renamed: the row at the new name, written once",
         {},
         {entry(Record::kFileCreated, a, f, {}, 7), entry(Record::kContentModified, a, f),
          entry(Record::kItemRenamed, a, f, g, 8)},
         3},
        {"renamed twice and back",
         {},
         {entry(Record::kFileCreated, a, f), entry(Record::kItemRenamed, a, f, g),
          entry(Record::kItemRenamed, a, g, h), entry(Record::kItemRenamed, a, h, f)}},
        {"deleted, then created again by another process",
         {},
         {entry(Record::kFileCreated, a, f, {}, 7), entry(Record::kItemDeleted, a, f),
          entry(Record::kFileCreated, a, f, {}, 8)}},
        {"a path recorded before: its row stays and gains the reference",
         {entry(Record::kFileCreated, b, f, {}, 5)},
         {entry(Record::kContentModified, a, f), entry(Record::kContentModified, a, f)}},
        {"a path recorded before, deleted inside the batch after a write",
         {entry(Record::kFileCreated, b, f, {}, 5), entry(Record::kFileCreated, b, folder + "/x")},
         {entry(Record::kContentModified, a, f), entry(Record::kItemDeleted, a, f),
          entry(Record::kFolderCreated, a, folder), entry(Record::kItemDeleted, a, folder)}},
        {"written by two applications",
         {},
         {entry(Record::kFileCreated, a, f), entry(Record::kContentModified, b, f),
          entry(Record::kContentModified, a, f)}},
        {"renamed by another application than its writer",
         {},
         {entry(Record::kFileCreated, a, f), entry(Record::kItemRenamed, b, f, g)}},
        {"renamed by a hidden application, or by none",
         {},
         {entry(Record::kFileCreated, a, f), entry(Record::kItemRenamed, hidden, f, g),
          entry(Record::kFileCreated, a, h), entry(Record::kItemRenamed, {}, h, f)}},
        {"renamed onto a path recorded before",
         {entry(Record::kFileCreated, b, g, {}, 5)},
         {entry(Record::kFileCreated, a, f), entry(Record::kItemRenamed, a, f, g)}},
        {"renamed onto a path that already references the application",
         {entry(Record::kFileCreated, a, g, {}, 5)},
         {entry(Record::kContentModified, a, f), entry(Record::kItemRenamed, a, f, g)}},
        {"renamed onto a path another application wrote in the batch",
         {},
         {entry(Record::kFileCreated, b, g), entry(Record::kFileCreated, a, f),
          entry(Record::kItemRenamed, a, f, g)}},
        {"renamed onto itself",
         {},
         {entry(Record::kFileCreated, a, f), entry(Record::kItemRenamed, a, f, f)}},
        {"a file renamed from a path recorded before",
         {entry(Record::kFileCreated, b, f, {}, 5)},
         {entry(Record::kItemRenamed, a, f, g), entry(Record::kContentModified, a, g)}},
        {"written below a folder, then the folder deleted",
         {entry(Record::kFileCreated, b, folder + "/old")},
         {entry(Record::kFolderCreated, a, folder), entry(Record::kFileCreated, a, folder + "/x"),
          entry(Record::kFileCreated, a, folder + "/y/z"), entry(Record::kFileCreated, a, folder + "-x"),
          entry(Record::kItemDeleted, a, folder)}},
        {"written below a folder, then the folder renamed onto a real folder",
         {entry(Record::kFileCreated, b, folder + "/old")},
         {entry(Record::kFileCreated, a, folder + "/x"), entry(Record::kFileCreated, a, f),
          entry(Record::kItemRenamed, a, folder, moved), entry(Record::kContentModified, a, moved + "/x")}},
        {"a held file renamed onto a real folder",
         {},
         {entry(Record::kFileCreated, a, f), entry(Record::kItemRenamed, a, f, moved)}},
        {"the writing application deleted: the files only it referenced go",
         {entry(Record::kFileCreated, a, h), entry(Record::kFileCreated, b, h)},
         {entry(Record::kFileCreated, a, f), entry(Record::kItemDeleted, {}, a),
          entry(Record::kFileCreated, a, g)}},
        {"a hidden application's writes, and a file inside a bundle",
         {},
         {entry(Record::kFileCreated, hidden, f),
          entry(Record::kFileCreated, a, p("/Applications/C.app/Contents/x")),
          entry(Record::kFileCreated, a, f)}},
        {"an installer's process links the files written before it",
         {},
         {entry(Record::kFileCreated, a, f, {}, 77), entry(Record::kFileCreated, installer, g, {}, 77),
          entry(Record::kFileCreated, installer, p("/Applications/New.app/Contents/Info.plist"), {}, 77),
          entry(Record::kContentModified, a, f, {}, 77)}},
        {"an exchange and a folder created count as writes",
         {},
         {entry(Record::kContentsExchanged, a, f, g), entry(Record::kFolderCreated, a, folder),
          entry(Record::kContentModified, a, f), entry(Record::kContentModified, a, folder)}},
        {"a deletion without a path deletes nothing",
         {},
         {entry(Record::kFileCreated, a, f), entry(Record::kItemDeleted, a, QStringLiteral(""))}},
        {"one application written by two users: a reference for each",
         {},
         {by(0, entry(Record::kFileCreated, a, f)), by(1000, entry(Record::kContentModified, a, f)),
          by(0, entry(Record::kContentModified, a, f)), by(1000, entry(Record::kFileCreated, a, g))}},
        {"renamed by another user's process of its application",
         {by(1000, entry(Record::kFileCreated, a, h))},
         {by(1000, entry(Record::kFileCreated, a, f)), by(0, entry(Record::kItemRenamed, a, f, g)),
          by(0, entry(Record::kItemRenamed, a, h, f))}},
        {"a user's installer links only that user's files",
         {},
         {by(1000, entry(Record::kFileCreated, a, f, {}, 77)),
          by(0, entry(Record::kFileCreated, a, h, {}, 77)),
          by(1000, entry(Record::kFileCreated, installer, p("/Applications/New.app/Contents/Info.plist"), {},
                         77))}},
    };

    // Every row, pids and types included, paths relative to the root.
    const auto everything = [this] {
        sqlite3* database = controller->databaseConnection();
        QStringList all;
        // The left joins keep a reference whose file or application is gone: joining text with
        // NULL gives NULL, so it appears as a row starting with "-". Row ids are left out, since
        // the two ways of writing may number rows differently while meaning the same record.
        for (const char* sql :
             {"SELECT 'file ' || path || ' pid ' || pid FROM files", "SELECT 'app ' || appPath FROM apps",
              "SELECT 'ref ' || files.path || '<' || apps.appPath, appFileRefs.type, appFileRefs.uid, "
              "appFileRefs.charge FROM appFileRefs "
              "LEFT JOIN files ON files.id=appFileRefs.fileID LEFT JOIN apps ON apps.id=appFileRefs.appID",
              "SELECT 'share ' || uid || ' ' || charge FROM shares"})
            for (const QString& row : rows(database, sql))
                all.append(relative(row));
        return all;
    };
    for (const Case& c : cases) {
        // Runs the case from an empty database and returns the record together with the number of
        // rows the batch changed. Everything but the folding switch is the same for both calls,
        // including the entry objects themselves.
        const auto run = [&](bool folded) {
            openFresh();
            // The folder is made anew and empty for each run, so that both runs see the same real
            // destination for the folder renames.
            QDir(moved).removeRecursively();
            QDir().mkpath(moved);
            if (!c.before.empty())
                controller->commitEntries(c.before);
            // SQLite counts changes over the whole life of the connection. Taking the count after
            // the earlier record is written leaves only the batch's own changes in the difference.
            const qint64 before = sqlite3_total_changes64(controller->databaseConnection());
            VTRLController::setBatchFolding(folded);
            controller->commitEntries(c.batch);
            // The switch is static and outlives this controller. Turning folding back on here
            // keeps it from leaking into the next run's earlier record and into other tests.
            VTRLController::setBatchFolding(true);
            return std::pair(everything(),
                             sqlite3_total_changes64(controller->databaseConnection()) - before);
        };
        // The unfolded run serves as the expected result, so the cases need no written-out record.
        // What single events should do is pinned down by the previous test; this one asks only
        // that folding changes nothing.
        const auto [inOrder, inOrderChanges] = run(false);
        const auto [folded, changes] = run(true);
        EXPECT_EQ(folded, inOrder) << c.what;
        if (c.changes >= 0) {
            EXPECT_EQ(changes, c.changes) << c.what << " (in order: " << inOrderChanges << ")";
        }
    }
}

TEST_F(StoreTest, EveryOpenBringsTheDatabaseForwardAndKeepsItPrivate)
{
    const QString path = VTRLController::databasePath();
    // The fixture's controller has to let go before the file is replaced, so that the controllers
    // opened below are the only ones at this path. The path itself is static and stays usable
    // without it.
    controller.reset();

    // A database of an older run: process ids of that run, and references without a type.
    QFile::remove(path);
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &old), SQLITE_OK);
    // The tables lack the type, uid and charge columns that the queries below expect after
    // opening. Both rows get id 1, as the first rows of empty tables, which is what the
    // reference's pair of ones relies on.
    ASSERT_EQ(sqlite3_exec(old,
                           "CREATE TABLE files (id INTEGER PRIMARY KEY, path TEXT, pid INTEGER);"
                           "CREATE TABLE appFileRefs (id INTEGER PRIMARY KEY, fileID INTEGER, appID INTEGER);"
                           "CREATE TABLE apps (id INTEGER PRIMARY KEY, appPath TEXT);"
                           "INSERT INTO files (path, pid) VALUES('/f', 4242);"
                           "INSERT INTO apps (appPath) VALUES('/A.app');"
                           "INSERT INTO appFileRefs (fileID, appID) VALUES(1, 1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(old);
    ::chmod(QFile::encodeName(path).constData(), 0644);
    // Its folder left open to others by whatever made it.
    const QString folder = QFileInfo(path).path();
    ::chmod(QFile::encodeName(folder).constData(), 0755);

    // The first pass upgrades the old database and the second meets the upgraded one. The same
    // expectations hold for both, so bringing a database forward must do nothing further when
    // repeated.
    for (int open = 0; open < 2; ++open) {
        VTRLController opened;
        opened.openDatabase();
        sqlite3* database = opened.databaseConnection();
        ASSERT_NE(database, nullptr);
        // The stored 4242 becomes 0. Process ids are reused, so one kept from an earlier run could
        // match an unrelated process and link its files to an installer's.
        EXPECT_EQ(rows(database, "SELECT path, pid FROM files"), QStringList{QStringLiteral("/f|0")}) << open;
        // The columns added to an old row stay NULL rather than being filled with a guess: type 0
        // would claim a created file, and uid 0 would claim root.
        EXPECT_EQ(rows(database, "SELECT fileID, appID, type, uid, charge FROM appFileRefs"),
                  QStringList{QStringLiteral("1|1|-|-|-")})
            << open;
        // A reference from before the record knew who caused it is told to every user.
        EXPECT_EQ(opened.fetchRelatedFilesOfApplicationAtPath(QStringLiteral("/A.app"), false, 1000),
                  QVariantList{QStringLiteral("/f")})
            << open;
        // The old tables have no index, as an INTEGER PRIMARY KEY needs none, so opening creates
        // all eight. The same count on the second pass shows that none is added twice.
        EXPECT_EQ(rows(database, "SELECT name FROM sqlite_master WHERE type='index'").size(), 8) << open;
        struct stat status
        {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        // The mask drops the file-type bits and keeps the permission bits with setuid, setgid and
        // sticky, so the comparison is exact. The file began as 0644 and its folder as 0755.
        EXPECT_EQ(status.st_mode & 07777, 0600u) << open;
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u) << open << ": the record's folder is its owner's alone";
        // The fixture lies on the build tree's file system, which takes user attributes
        // where the machine's does.
        if (platform::ExtendedAttributes::supported(path)) {
            EXPECT_EQ(platform::ExtendedAttributes::get(
                          path, QString::fromLatin1(VTRLController::kBackupExcludeAttribute)),
                      QByteArray(VTRLController::kBackupExcludeValue));
        }
        // The second open is of a current database.
        opened.closeDatabase();
    }
}

TEST_F(StoreTest, EachUsersReferencesHaveTheirShareAndWhatRootAndTheConsoleUserHaveLeftIsKept)
{
    // The cap is static and would otherwise stay in force for the tests that follow. A destructor
    // puts it back however the test is left.
    struct CapReset
    {
        ~CapReset() { VTRLController::setMaxDatabaseBytes(0); }
    } capReset;
    constexpr uid_t console = 65534, former = 1000, another = 1001;
    ScopedEnvironment environment("VANTREL_CONSOLE_USER", QByteArray::number(console));
    constexpr qint64 cap = qint64(2) << 20;
    VTRLController::setMaxDatabaseBytes(cap);
    // Reopened after the cap and the console user are in place, so that the new controller works
    // under both from its first row.
    openFresh();
    const QString application = p("/Applications/A.app");
    // Assigns files of long paths for the user until a file is refused; answers how many.
    // (Paths short enough that the indexes keep them whole: their pages are about what
    // their references are charged.)
    int made = 0;
    const auto fileNumber = [&](int i) { return p(QStringLiteral("/fill/%1-").arg(i)) + QString(500, u'x'); };
    const auto fill = [&](uid_t uid, int most) {
        for (int i = 0; i < most; ++i) {
            const QString file = fileNumber(made++);
            if (!controller->assignFiles({file}, application, uid))
                return i;
        }
        return most;
    };
    // Users that are neither root nor at the console (any more) fill what is not kept for
    // those two: one takes its share, the next finds the rest gone.
    EXPECT_LT(fill(former, 100000), 100000);
    EXPECT_LE(controller->chargeOfUid(former), VTRLController::shareOfUid(former));
    // One file is allowed for, as a remainder too small to matter may be left once the first user
    // has been refused.
    EXPECT_LE(fill(another, 100000), 1);
    const qint64 othersUsed = controller->databaseBytesInUse();

    // The console user and root still fill their whole shares.
    for (const uid_t served : {console, uid_t(0)}) {
        EXPECT_GT(fill(served, 100000), 0) << served;
        EXPECT_GT(controller->chargeOfUid(served), VTRLController::shareOfUid(served) / 2) << served;
        EXPECT_LE(controller->chargeOfUid(served), VTRLController::shareOfUid(served)) << served;
        EXPECT_FALSE(controller->hasRoomFor(served)) << served;
    }
    EXPECT_GT(controller->databaseBytesInUse(), othersUsed);
    // A row is let in before its pages are known, so the store may end slightly above the cap. The
    // allowance is 64 KiB: 2097152 + 65536 = 2162688 bytes at most.
    EXPECT_LE(controller->databaseBytesInUse(), cap + 64 * 1024);

    // A share is freed with its references: a file's deletion discharges its user's share.
    const qint64 consoleCharge = controller->chargeOfUid(console);
    const qint64 formerCharge = controller->chargeOfUid(former);
    // File 0 has a single reference, the one of the user filled first. Its deletion must lower
    // that user's charge and leave the console user's alone.
    controller->commitEntries({makeEntry(Record::kItemDeleted, QString(), fileNumber(0))});
    // The charge returned is the fixed part for the reference plus the part per byte of the path.
    // The length is taken in UTF-8 and of the full path, fixture root included: 508 bytes for
    // "/fill/0-" and its 500 letters, plus the root.
    EXPECT_EQ(controller->chargeOfUid(former),
              formerCharge - VTRLController::kChargePerReference -
                  VTRLController::kChargePerPathByte * fileNumber(0).toUtf8().size());
    EXPECT_EQ(controller->chargeOfUid(console), consoleCharge);
}

TEST_F(StoreTest, TheCapRefusesRowsOnlyOnceTheStoreIsAtItHoweverLongSinceTheLastCount)
{
    // Restores the static cap when the test ends, also when one of the fatal assertions below
    // returns from it early.
    struct CapReset
    {
        ~CapReset() { VTRLController::setMaxDatabaseBytes(0); }
    } capReset;
    // Rows of long paths, many per count of the pages in use.
    const auto insertUntilRefused = [&](const QString& folder, int most) {
        // One transaction around all inserts spares a commit per row, and it makes the store judge
        // its size while the new pages are still uncommitted.
        sqlite3_exec(controller->databaseConnection(), "BEGIN", nullptr, nullptr, nullptr);
        int inserted = 0;
        // Stops at the first path that gets no id, so a result below the limit means a refusal.
        // Numbering restarts at 0 in each call; the folder name is what keeps the paths of
        // separate calls apart.
        while (inserted < most &&
               controller->insertFileIDForPath(
                   p(QStringLiteral("/%1/%2-").arg(folder).arg(inserted)) + QString(2000, u'x'), 0) !=
                   VTRLController::kNoID)
            ++inserted;
        sqlite3_exec(controller->databaseConnection(), "END", nullptr, nullptr, nullptr);
        return inserted;
    };
    // What one row may add past the cap: the check comes before each row.
    constexpr qint64 kLastRow = 64 * 1024;
    struct Case
    {
        const char* what;
        qint64 cap;
    };
    // The caps are 25165824 and 262144 bytes. The large one is reached only after very many rows,
    // so a store that rarely counts its pages must still notice in time; the small one is reached
    // soon after opening, where counting too late would overshoot.
    for (const Case& c : {Case{"a cap far above the first count", qint64(24) << 20},
                          Case{"a cap near the first count", qint64(256) << 10}}) {
        openFresh();
        VTRLController::setMaxDatabaseBytes(c.cap);
        const int inserted = insertUntilRefused(QStringLiteral("fill"), 100000);
        EXPECT_GT(inserted, 0) << c.what;
        EXPECT_LT(inserted, 100000) << c.what;
        const qint64 used = controller->databaseBytesInUse();
        // Bounds the stopping point from both sides. An estimate that runs ahead of the real size
        // would refuse too early and fail here; one that lags behind would fail the next check.
        EXPECT_GE(used, c.cap) << c.what << ": refused below the cap";
        EXPECT_LE(used, c.cap + kLastRow) << c.what;
        EXPECT_FALSE(controller->databaseHasRoom()) << c.what;
    }

    // A cap lowered after a count is the cap from the next row on.
    openFresh();
    VTRLController::setMaxDatabaseBytes(qint64(64) << 20);
    ASSERT_EQ(insertUntilRefused(QStringLiteral("some"), 50), 50);
    const qint64 used = controller->databaseBytesInUse();
    // These rows push the store beyond the size just measured, so the cap set next is one it
    // already exceeds.
    ASSERT_EQ(insertUntilRefused(QStringLiteral("more"), 50), 50);
    VTRLController::setMaxDatabaseBytes(used);
    // A single row must be refused. Room worked out earlier under the 64 MiB cap would still admit
    // it, so the lowered cap has to take effect without waiting for the next regular count.
    EXPECT_EQ(insertUntilRefused(QStringLiteral("last"), 1), 0);
    EXPECT_FALSE(controller->databaseHasRoom());
}

} // namespace
