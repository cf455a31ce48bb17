#include "FixtureTree.h"
#include "MachOFixtures.h"
#include "ProbeRunner.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace mf = machofixture;

namespace {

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
    const QString tool = fx.writeFile(fx.base() + "/tool", mf::universal({mf::ppc(), mf::x86_64(), mf::ppc7400()}));

    ProbeResult r = runProbe({"arch", tool});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_EQ(strings(r.lines[0]["architectures"]), (QStringList{"ppc", "ppc7400", "x86_64"}));
    EXPECT_EQ(strings(r.lines[0]["deletable"]), (QStringList{"ppc", "ppc7400"}));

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
    ASSERT_TRUE(QFile::link("Tool.app", fx.base() + "/link"));

    ProbeResult r = runProbe({"fileinfo", app});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.lines.size(), 1);
    const QJsonObject info = r.lines[0];
    for (const char* key : {"exists", "directory", "bundle", "application"})
        EXPECT_TRUE(info[key].toBool()) << key;
    for (const char* key : {"symlink", "alias", "hidden", "locked", "iOSApplication"})
        EXPECT_FALSE(info[key].toBool()) << key;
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
