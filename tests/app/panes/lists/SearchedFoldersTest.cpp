// How the list panes write the folders their searches read: the home as "~", each folder
// once, one inside another left out only where the search walks whole folders, and the
// list joined as alternatives.
#include "tests/support/ScopedEnvironment.h"

#include "app/panes/common/SearchedFolders.h"

#include "platform/plist/Bundle.h"

#include <QUrl>

#include <gtest/gtest.h>

using SearchedFolders::Reading;

namespace {

// A text with a colon is parsed as a URL as it stands, and all others become local file URLs. That
// lets one case mix folders with a web address, but a folder whose own name holds a colon cannot
// be given here.
QList<QUrl> urls(const QStringList& paths)
{
    QList<QUrl> list;
    for (const QString& path : paths)
        list << (path.contains(u':') ? QUrl(path) : QUrl::fromLocalFile(path));
    return list;
}

} // namespace

TEST(SearchedFolders, PathsAreCleanOnceEachWithTheHomeAsTildeAndNestedOnesGoOnlyForWalks)
{
    struct Case
    {
        const char* name;
        const char* home;
        QStringList folders;
        Reading reading;
        QStringList expected;
    };
    // The expected lists keep the order of first appearance: "/srv/b/" and "/srv/./b" both clean
    // to "/srv/b", which stays ahead of "/srv/a". "/home/annabel/x" and "/ApplicationsOld" check
    // that whole path components are compared, since both merely begin with the text of another
    // folder.
    const Case cases[] = {
        {"the home and beneath it, others unchanged",
         "/home/anna",
         {"/home/anna", "/home/anna/Library/Screen Savers", "/home/annabel/x", "/Library/Screen Savers"},
         Reading::Entries,
         {"~", "~/Library/Screen Savers", "/home/annabel/x", "/Library/Screen Savers"}},
        {"a trailing slash or a dot segment is the same folder, told once in first place",
         "/home/anna",
         {"/srv/b/", "/srv/a", "/srv/./b", "/home/anna/.local/bin/"},
         Reading::Entries,
         {"/srv/b", "/srv/a", "~/.local/bin"}},
        {"what lies directly inside a folder is read folder by folder: nested ones stay",
         "/home/anna",
         {"/Applications", "/Applications/Utilities", "/home/anna/Applications"},
         Reading::Entries,
         {"/Applications", "/Applications/Utilities", "~/Applications"}},
        {"a walk reads a nested folder with its outer one; a sibling with the same start stays",
         "/home/anna",
         {"/Applications/Utilities", "/Applications", "/ApplicationsOld", "/home/anna/Applications/Demos",
          "/home/anna/Applications"},
         Reading::Walk,
         {"/Applications", "/ApplicationsOld", "~/Applications"}},
        {"a walk of the root holds everything",
         "/home/anna",
         {"/srv", "/", "/home/anna/Desktop"},
         Reading::Walk,
         {"/"}},
        {"a home of / is never written as ~; what is not a local file is left out",
         "/",
         {"/Library/Logs", "https://example.com/x", ""},
         Reading::Entries,
         {"/Library/Logs"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the call and scoped to one pass of the loop, so each row is judged against
        // its own home.
        const ScopedEnvironment home("HOME", QByteArray(c.home));
        EXPECT_EQ(SearchedFolders::displayedPaths(urls(c.folders), c.reading), c.expected);
    }
}

TEST(SearchedFolders, FoldersAreJoinedAsAlternativesIntoTheKeysText)
{
    // The key's sentence comes from the application's bundle, so the bundle path has to be set
    // before text() is called.
    platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
    const ScopedEnvironment home("HOME", QByteArray("/home/anna"));
    // Only the last joint is "or", earlier ones are commas, and a single entry gets no joint at
    // all.
    const std::pair<QStringList, QString> joins[] = {
        {{}, ""},
        {{"A"}, "A"},
        {{"A", "B"}, "A or B"},
        {{"A", "B", "C"}, "A, B or C"},
        {{"A", "B", "C", "D"}, "A, B, C or D"},
    };
    for (const auto& [texts, joined] : joins)
        EXPECT_EQ(SearchedFolders::alternatives(texts), joined) << texts.join(u'|').toStdString();

    // The whole path in one go: the home folder is shortened to "~", the two folders are joined
    // with "or", and the result is put into the key's sentence.
    EXPECT_EQ(SearchedFolders::text("_SCREENSAVERS_PANE_PLACEHOLDER_NO_RESULTS_",
                                    urls({"/home/anna/Library/Screen Savers", "/Library/Screen Savers"})),
              "No screen savers in ~/Library/Screen Savers or /Library/Screen Savers.");
    // The bundle path is static state, so it is emptied again for the tests that follow in the
    // same process.
    platform::Bundle::setMainBundlePath(QString());
}
