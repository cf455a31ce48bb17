#include "FixtureTree.h"
#include "ProbeRunner.h"

#include "support/VTRLConfigurationFileAuxiliaries.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Runs vantrel-probe in the fixture's root and home, without a community list address so
// the shipped list is the one that counts.
ProbeResult probe(const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VANTREL_COMMUNITY_URL"));
    return runProbe(args, env);
}

} // namespace

TEST(ProtectionVerbs, BitsWithAndWithoutBundleContentsAndTheBlacklist)
{
    FixtureTree fixture;
    const QString app = fixture.makeApplication(fixture.path("/Applications"), "Store", "org.example.store");
    fixture.mkdir(app + "/Contents/_CodeSignature");
    fixture.mkdir(app + "/Contents/_MASReceipt");
    fixture.mkdir(fixture.homePath(".ssh"));
    fixture.mkdir(fixture.path("/etc"));
    const QString kept = fixture.mkdir(fixture.homePath("Kept"));
    ASSERT_TRUE(VTRLConfigurationFileAuxiliaries::writePropertyList(QVariantList{QUrl::fromLocalFile(kept)},
                                                                    "ExcludedDirectories"));

    const QList<QJsonObject> bits =
        probe({"protection", app, fixture.homePath(".ssh/id_rsa"), fixture.path("/etc"), kept + "/file"})
            .lines;
    ASSERT_EQ(bits.size(), 4);
    EXPECT_EQ(bits[0].value("protection").toInt(), 0);
    EXPECT_EQ(bits[0].value("protectionWithBundleContents").toInt(), 16);
    EXPECT_EQ(bits[1].value("protection").toInt(), 2) << "~/.ssh is on the shipped list";
    EXPECT_EQ(bits[2].value("protection").toInt(), 4);
    EXPECT_EQ(bits[3].value("protection").toInt(), 1) << "the stored excluded folders are used";

    const QList<QJsonObject> list = probe({"blacklist"}).lines;
    ASSERT_FALSE(list.isEmpty());
    EXPECT_EQ(list[0].value("count").toInt(), list.size() - 1);
    EXPECT_FALSE(list[0].value("createDate").toString().isEmpty());
    EXPECT_TRUE(list[0].value("updateDate").isNull());

    EXPECT_EQ(probe({"protection"}).exitCode, 2);
}
