// The rules the main controller applies at start and to the command line: excluded
// folders read from a stored list, the `--files` arguments, the help document's language.
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"

#include "app/shell/model/StartupRules.h"
#include "platform/plist/KeyedArchive.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

QUrl file(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

} // namespace

TEST(StartupRulesTest, ExcludedFoldersKeepURLsAndAbsolutePathsAndSkipTheRest)
{
    // A fixed home folder makes the tilde cases predictable: "~/Music" has to become
    // /home/tester/Music on whatever machine runs the test.
    ScopedEnvironment home("HOME", QByteArray("/home/tester"));
    const QUrl url = file("/srv/data");
    struct Case
    {
        const char* name;
        QVariant root;
        QList<QUrl> expected;
    };
    // In the damaged list the number, the relative path and the map are dropped without spooling
    // the rest, and "/srv/data/" adds no second entry beside /srv/data. A set is expected in path
    // order, while a root that is neither a list nor a set gives nothing.
    const Case cases[] = {
        {"a list with damaged elements",
         QVariantList{"~/Music", url, 7, "relative", QVariantMap{{"a", 1}}, "/srv/data/"},
         {file("/home/tester/Music"), url}},
        {"a set",
         QVariant::fromValue(platform::KeyedArchive::Set{{"/b", "/a", url}}),
         {file("/a"), file("/b"), url}},
        {"a list of strings", QStringList{"~", "/x"}, {file("/home/tester"), file("/x")}},
        {"no file", QVariant(), {}},
        {"a dictionary at the root", QVariantMap{{"/a", "/b"}}, {}},
        {"a string at the root", QString("/a"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartupRules::excludedDirectoryURLs(c.root), c.expected) << c.name;
}

TEST(StartupRulesTest, FilesArgumentsBecomeOneSetOfAbsoluteFileURLs)
{
    struct Case
    {
        QStringList arguments;
        QList<QUrl> expected;
    };
    // The switch counts only as the second argument and in lower case. Relative names are put
    // after the working folder as they stand: ".." is not resolved and "~" is not expanded, so
    // "~/x" becomes /work/here/~/x. The result is sorted and the repeated "a" appears once.
    const Case cases[] = {
        {{"Vantrel", "--files", "a", "/abs/b"}, {file("/abs/b"), file("/work/here/a")}},
        {{"Vantrel", "--files", "~/x", "../y", "a", "a"},
         {file("/work/here/../y"), file("/work/here/a"), file("/work/here/~/x")}},
        {{"Vantrel", "--files"}, {}},
        {{"Vantrel", "x", "--files", "a"}, {}},
        {{"Vantrel", "--FILES", "a"}, {}},
        {{"Vantrel"}, {}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartupRules::filesArgumentURLs(c.arguments, "/work/here"), c.expected)
            << c.arguments.join(' ').toStdString();
}

TEST(StartupRulesTest, HelpIsTheFirstPreferredLanguageWithADocumentElseEnglish)
{
    const QStringList shipped{"de", "en", "fr"};
    QStringList asked;
    // Stands in for the bundle's resource search: it notes each name asked for and returns an
    // empty path for a language that is not shipped.
    const auto lookup = [&](const QString& name, const QString& extension) {
        asked << name + "." + extension;
        return shipped.contains(name) ? "/res/" + name + "." + extension : QString();
    };
    struct Case
    {
        QStringList languages;
        QString expected;
    };
    // The region is cut off before the lookup, so "fr-FR" finds fr.pdf. "d" must not match "de" by
    // its first letter and ends at English.
    const Case cases[] = {
        {{"it-IT", "de", "fr"}, "/res/de.pdf"},
        {{"fr-FR", "de"}, "/res/fr.pdf"},
        {{"pt-BR", "ja"}, "/res/en.pdf"},
        {{}, "/res/en.pdf"},
        {{"d"}, "/res/en.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartupRules::helpDocumentPath(c.languages, lookup), c.expected)
            << c.languages.join(',').toStdString();
    // The cases above have filled the list, so it is emptied before the order is checked. "de-AT"
    // finds de.pdf, and the search stops there without asking for English.
    asked.clear();
    StartupRules::helpDocumentPath({"it-IT", "de-AT"}, lookup);
    EXPECT_EQ(asked, QStringList({"it.pdf", "de.pdf"}));
    // When even English has no document the answer is an empty path.
    EXPECT_EQ(
        StartupRules::helpDocumentPath({"xx"}, [](const QString&, const QString&) { return QString(); }),
        QString());
}
