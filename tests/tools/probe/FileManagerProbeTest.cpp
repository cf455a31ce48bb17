/*
 * Runs the probe's file manager verbs against files built in a FixtureTree and judges them by exit
 * code and printed JSON lines, then by what is left on disk. Exit code 1 goes with an operation
 * that was not carried out, and 2 with missing arguments. The arch and fileinfo tests are plain
 * sequences of runs. The link test is a table of operations crossed with the links
 * LinkedPathFixture hands out. FakeElevation's growing list of runs tells there whether the helper
 * was called.
 */
#include "tests/support/FakeElevation.h"
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/LinkedPathFixture.h"
#include "tests/support/MachOFixtures.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/Unprivileged.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <functional>

#include <gtest/gtest.h>

namespace mf = machofixture;

namespace {

// toArray() turns a value that is no array into an empty one, so a missing list fails the
// comparison in the calling test and does not stop it.
QStringList strings(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& v : value.toArray())
        list << v.toString();
    return list;
}

} // namespace

TEST(FileManagerProbe, ArchitecturesListedAndStripped)
{
    FixtureTree fx;
    // The slices are written as ppc, x86_64, ppc7400 but expected back as ppc, ppc7400, x86_64.
    // The list comparison minds the order, so this pins the printed order as well as the contents.
    const QString tool =
        fx.writeFile(fx.base() + "/tool", mf::universal({mf::ppc(), mf::x86_64(), mf::ppc7400()}));

    ProbeResult r = runProbe({"arch", tool});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_EQ(strings(r.lines[0]["architectures"]), (QStringList{"ppc", "ppc7400", "x86_64"}));
    EXPECT_EQ(strings(r.lines[0]["deletable"]), (QStringList{"ppc", "ppc7400"}));

    // Stripping rewrites the tool itself. The run after this one relies on x86_64 being the only
    // slice left, so these steps must keep their order.
    r = runProbe({"strip-arch", tool, "ppc", "ppc7400"});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_EQ(r.lines[0]["result"].toInt(), 1);
    EXPECT_EQ(strings(r.lines[0]["architectures"]), QStringList{"x86_64"});

    r = runProbe({"strip-arch", tool, "x86_64"});
    EXPECT_EQ(r.exitCode, 1) << "nothing would be left";
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_EQ(r.lines[0]["result"].toInt(), 0);
    ASSERT_EQ(r.lines[0]["errors"].toArray().size(), 1);
    EXPECT_EQ(r.lines[0]["errors"].toArray()[0].toObject()["code"].toInt(), 0);

    // A file without architectures still gets its line, with a null list, and only the exit code
    // marks the failure.
    r = runProbe({"arch", fx.writeFile(fx.base() + "/text", "plain words, no header at all here")});
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_TRUE(r.lines[0]["architectures"].isNull());
    EXPECT_EQ(runProbe({"arch"}).exitCode, 2);
    EXPECT_EQ(runProbe({"strip-arch", tool}).exitCode, 2);
}

TEST(FileManagerProbe, FileInfoAnswersTheQueries)
{
    FixtureTree fx;
    const QString app = fx.makeApplication(fx.base(), "Tool", "com.example.tool");
    // The link's target is stored relative, as the bare name Tool.app. The probe is expected to
    // report it as a full path beside the link.
    ASSERT_TRUE(QFile::link("Tool.app", fx.base() + "/link"));

    ProbeResult r = runProbe({"fileinfo", app});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.lines.size(), 1);
    const QJsonObject info = r.lines[0];
    for (const char* key : {"exists", "directory", "bundle", "application"})
        EXPECT_TRUE(info[key].toBool()) << key;
    for (const char* key : {"symlink", "alias", "hidden", "locked", "iOSApplication"})
        EXPECT_FALSE(info[key].toBool()) << key;
    // The application is a folder, so its own size is reported as 0 and its contents count only in
    // directorySize.
    EXPECT_EQ(info["size"].toInt(), 0);
    EXPECT_GT(info["directorySize"].toInt(), 0);
    EXPECT_FALSE(info["modificationDate"].isNull());

    r = runProbe({"fileinfo", fx.base() + "/link"});
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_TRUE(r.lines[0]["symlink"].toBool());
    EXPECT_EQ(r.lines[0]["linkTarget"].toString(), fx.base() + "/Tool.app");

    r = runProbe({"fileinfo", fx.base() + "/missing"});
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_FALSE(r.lines[0]["exists"].toBool());
    EXPECT_TRUE(r.lines[0]["modificationDate"].isNull());
}

// Root's runs of the file manager, and the helper they fall back on, act through a link
// on the way only when root owns it: the user's link makes the operation fail and leaves
// what lies behind it as it was.
TEST(FileManagerProbe, RootActsThroughRootsLinksOnlyOnBothRoads)
{
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root, acting on folders an ordinary user owns";
    FixtureTree fx;
    const FakeElevation elevation(fx.base()); // runs the helper, as root
    const LinkedPathFixture links(fx.base() + QStringLiteral("/links"));
    using Owner = LinkedPathFixture::Owner;
    using Place = LinkedPathFixture::Place;
    const QString source = fx.writeFile(links.scratch() + QStringLiteral("/source"), "copied");
    const QString movable = links.scratch() + QStringLiteral("/movable");
    const QString stolen = links.scratch() + QStringLiteral("/stolen");
    // The direct path to a file behind the link. The probe gets the same file through the link, so
    // a look at this path shows what really happened without depending on the link.
    const auto victim = [&](const QString& name) { return links.victim() + u'/' + name; };

    struct Case
    {
        const char* what;
        // Builds the arguments after `fileop`. The path through the link differs for each link, so
        // it is asked for through the function passed in, at the time of the run.
        std::function<QStringList(const std::function<QString(const QString&)>&)> arguments;
        // Tells from the disk alone whether the operation took place. It must be false after a run
        // through the user's link and true after one through root's, so it may not already hold
        // before the run.
        std::function<bool()> acted;
        const char* helperWord; // the helper command the refusal falls back on, if any
    };
    // The lambdas hold references to the paths above, which must outlive the loop. A row with
    // nullptr as its last value leaves the helper's runs unchecked when the user's link is
    // refused.
    const Case cases[] = {
        {"trash",
         [](auto via) {
             return QStringList{"trash", via("passwd")};
         },
         [&] { return !pathExists(victim("passwd")); }, nullptr},
        {"delete",
         [](auto via) {
             return QStringList{"delete", via("passwd")};
         },
         [&] { return !pathExists(victim("passwd")); }, "--rm"},
        {"delete a folder",
         [](auto via) {
             return QStringList{"delete", via("folder")};
         },
         [&] { return !pathExists(victim("folder")); }, "--rm"},
        {"copy to",
         [&](auto via) {
             return QStringList{"copy", source, via("copy")};
         },
         [&] { return fileContents(victim("copy")) == "copied"; }, "--cp"},
        {"copy from",
         [&](auto via) {
             return QStringList{"copy", via("passwd"), stolen};
         },
         [&] { return pathExists(stolen); }, "--cp"},
        {"move to",
         [&](auto via) {
             return QStringList{"move", movable, via("moved")};
         },
         [&] { return fileContents(victim("moved")) == "movable"; }, nullptr},
        {"move from",
         [&](auto via) {
             return QStringList{"move", via("passwd"), stolen};
         },
         [&] { return pathExists(stolen) && !pathExists(victim("passwd")); }, nullptr},
        {"mkdir",
         [](auto via) {
             return QStringList{"mkdir", via("made")};
         },
         [&] { return QFileInfo(victim("made")).isDir(); }, "--mkdir"},
        {"mkdir --parents",
         [](auto via) {
             return QStringList{"mkdir", "--parents", via("a/b")};
         },
         [&] { return QFileInfo(victim("a/b")).isDir(); }, "--mkdir"},
        {"touch",
         [](auto via) {
             return QStringList{"touch", via("new")};
         },
         [&] { return pathExists(victim("new")); }, "--mkfile"},
        {"alias",
         [&](auto via) {
             return QStringList{"alias", via("alias"), source};
         },
         [&] { return pathExists(victim("alias")); }, nullptr},
    };
    for (const Case& c : cases) {
        links.forEachLink([&](Owner owner, Place place, const std::string& link) {
            const std::string what = std::string(c.what) + ", " + link;
            // Root's runs succeed and leave traces: "copy from" and "move from" create the stolen
            // file, and "move to" takes the movable one away. Without this reset the next link
            // would start with acted() already true or with nothing to move.
            QFile::remove(stolen);
            fx.writeFile(movable, "movable");
            // Taken after the reset, so that a difference later on comes from the probe's run.
            const QString before = links.snapshot();
            // The list of helper runs grows through the whole test, so its length now marks where
            // this run's entries begin.
            const qsizetype runsBefore = elevation.runs().size();
            const ProbeResult r = runProbe(QStringList{"fileop"} + c.arguments([&](const QString& name) {
                return links.through(owner, place, name);
            }));
            // last() must not be called on an empty list. Inside the lambda a failed ASSERT
            // returns from this one call only.
            ASSERT_FALSE(r.lines.isEmpty()) << what << r.standardError.constData();
            const int result = r.lines.last()["result"].toInt();
            if (owner == Owner::User) {
                EXPECT_EQ(r.exitCode, 1) << what;
                // A refusal may report some value other than 0; it just must not be 1, which
                // stands for success.
                EXPECT_NE(result, 1) << what;
                EXPECT_EQ(links.snapshot(), before) << what;
                EXPECT_FALSE(c.acted()) << what;
                // Looked at for each row, not just for those that name these files: a refused
                // operation must neither bring anything out nor use up its source.
                EXPECT_FALSE(pathExists(stolen)) << what;
                EXPECT_EQ(fileContents(movable), "movable") << what;
                const QList<QStringList> runs = elevation.runs().mid(runsBefore);
                if (c.helperWord) {
                    // The helper was asked as root, and refused as well.
                    EXPECT_EQ(runs.size(), 1) << what;
                    // value() gives an empty list or string when there is no such entry, so a
                    // helper that was never called shows as a failed comparison and not as a
                    // crash. Index 1 is the command word, such as --rm.
                    EXPECT_EQ(runs.value(0).value(1), QString::fromLatin1(c.helperWord)) << what;
                }
            } else {
                EXPECT_EQ(result, 1) << what;
                EXPECT_TRUE(c.acted()) << what;
                EXPECT_EQ(elevation.runs().size(), runsBefore) << what << ": root needs no helper";
            }
        });
    }
}
