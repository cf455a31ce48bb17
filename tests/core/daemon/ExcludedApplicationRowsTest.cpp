// The rows of the excluded-applications editors: what each string of the daemon's list
// becomes, their order, the process names offered while one is typed, and which dropped
// or chosen items may join the list.
#include "core/daemon/ExcludedApplicationRows.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

namespace Rows = ExcludedApplicationRows;

class ExcludedApplicationRowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The collation and the display names of one language, whatever the machine's.
        environment.set("LANGUAGE", "en");
        // LC_ALL overrides LANG and the single LC_ variables, so no other locale setting of the
        // machine gets through.
        environment.set("LC_ALL", "en_US.UTF-8");
    }

    ScopedEnvironment environment;
    FixtureTree tree;
};

// Reduces rows to their names, so that a whole order is compared at once and a failure prints both
// lists.
QStringList displayNames(const QList<Rows::Row>& rows)
{
    QStringList names;
    for (const Rows::Row& row : rows)
        names << row.localizedFilename;
    return names;
}

} // namespace

// Compares rows with cases by position, so it also checks that the rows keep the order of the
// strings.
TEST_F(ExcludedApplicationRowsTest, EachStringBecomesARowThatKeepsIt)
{
    const QString existing = tree.makeApplication(tree.base() + QStringLiteral("/Applications"),
                                                  QStringLiteral("Foo"), QStringLiteral("com.example.Foo"));
    const QString missing = tree.base() + QStringLiteral("/Gone/Foo.app");
    const QString spaced = tree.mkdir(tree.base() + QStringLiteral("/Tools/My Folder"));

    struct Case
    {
        QString string;
        QString path; // empty: no file
        QString displayName;
        bool exists;
        bool processName;
    };
    // A missing path still counts as a path, with its url and file name kept. Only the bare word
    // is a process name, so existence does not decide between the two.
    const QList<Case> cases{
        {existing, existing, QStringLiteral("Foo.app"), true, false},
        {missing, missing, QStringLiteral("Foo.app"), false, false},
        {QStringLiteral("bash"), {}, QStringLiteral("bash"), false, true},
        {spaced, spaced, QStringLiteral("My Folder"), true, false},
    };
    QStringList strings;
    for (const Case& c : cases)
        strings << c.string;
    // Five strings go in and four rows must come out. With the empty one in the middle, a row made
    // for it would shift "bash" out of its place.
    strings.insert(2, QString()); // an empty string makes no row

    const QList<Rows::Row> rows = Rows::rowsForStrings(strings);
    // The loop indexes both lists, so a differing size has to end the test here.
    ASSERT_EQ(rows.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].string.toStdString());
        const Rows::Row& row = rows[i];
        EXPECT_EQ(row.string, cases[i].string);
        EXPECT_EQ(row.url.isEmpty() ? QString() : row.url.toLocalFile(), cases[i].path);
        EXPECT_EQ(row.localizedFilename, cases[i].displayName);
        EXPECT_EQ(Rows::anyExists({row}), cases[i].exists);
        EXPECT_EQ(row.isProcessName, cases[i].processName);
        EXPECT_FALSE(row.icon.isNull());
    }
    // A process name is never taken for a file of the working folder, even where one of
    // that name lies.
    const QString workingFolder = QDir::currentPath();
    // From inside the base folder the relative name "bash" would now find this file.
    tree.writeFile(tree.base() + QStringLiteral("/bash"));
    ASSERT_TRUE(QDir::setCurrent(tree.base()));
    const QList<Rows::Row> named = Rows::rowsForStrings({QStringLiteral("bash")});
    // The working folder belongs to the whole process, so it is put back before an assertion can
    // leave the test early.
    QDir::setCurrent(workingFolder);
    ASSERT_EQ(named.size(), 1);
    EXPECT_TRUE(named[0].url.isEmpty());
    EXPECT_FALSE(Rows::anyExists(named));
}

// "B" and "b" are equal when case is ignored, so their code points decide: U+0042 comes before
// U+0062, although "b" was given first.
TEST_F(ExcludedApplicationRowsTest, RowsSortByNameCaseIgnoredThenByCodePoint)
{
    QList<Rows::Row> rows =
        Rows::rowsForStrings({QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a"),
                              tree.base() + QStringLiteral("/A.app")});
    Rows::sortRows(rows);
    EXPECT_EQ(displayNames(rows), (QStringList{QStringLiteral("a"), QStringLiteral("A.app"),
                                               QStringLiteral("B"), QStringLiteral("b")}));
}

TEST_F(ExcludedApplicationRowsTest, CompletionsOfferEachMatchingNameOnce)
{
    // The repeated "bash" must be offered once, while "Bash" counts as a different name. The empty
    // name must not be offered at all.
    const QStringList processes{QStringLiteral("bash"), QStringLiteral("Bash"), QStringLiteral("zsh"),
                                QString(), QStringLiteral("bash")};
    struct Case
    {
        QString text;
        QStringList expected;
    };
    // The typed text matches in either case. Empty text offers all names, which turns the five
    // entries into three.
    const QList<Case> cases{
        {QStringLiteral("ba"), {QStringLiteral("Bash"), QStringLiteral("bash")}},
        {QStringLiteral("BA"), {QStringLiteral("Bash"), QStringLiteral("bash")}},
        {QString(), {QStringLiteral("Bash"), QStringLiteral("bash"), QStringLiteral("zsh")}},
        {QStringLiteral("fish"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Rows::completions(c.text, processes), c.expected);
    }
}

// Apart from the document and the missing path, each case is a folder, so being a folder is not
// enough to be accepted.
TEST_F(ExcludedApplicationRowsTest, OnlyDesktopApplicationsAndPlainFoldersMayBeExcluded)
{
    const QString base = tree.base();
    const QString application =
        tree.makeApplication(base, QStringLiteral("Foo"), QStringLiteral("com.example.Foo"));
    // Has the suffix of an application, but its Info.plist lies directly inside the folder, and
    // that must not pass as a desktop application.
    const QString mobile = tree.mkdir(base + QStringLiteral("/Mobile.app"));
    tree.writeFile(mobile + QStringLiteral("/Info.plist"));
    const QString plugin = tree.mkdir(base + QStringLiteral("/Helper.plugin"));
    struct Case
    {
        QString path;
        bool excludable;
    };
    // Building this list also creates the remaining folder and document, so everything is in place
    // before the first check.
    const QList<Case> cases{
        {application, true},
        {tree.mkdir(base + QStringLiteral("/Plain Folder")), true},
        {tree.writeFile(base + QStringLiteral("/Document.txt"), "text"), false},
        {mobile, false},
        {plugin, false},
        {base + QStringLiteral("/Missing"), false},
    };
    // The missing path is turned into a file URL like the others, so the answer has to come from
    // what lies on disk.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(Rows::isExcludableURL(QUrl::fromLocalFile(c.path)), c.excludable);
    }
}
