/*
 * Runs the probe's digest, relative path, size, type and property list verbs as a user would, and
 * compares the printed JSON with values worked out here or written as literals. Inputs are files
 * made in a fresh FixtureTree or plain arguments. The verbs share one convention: 2 for wrong
 * arguments, 1 when an input gives no answer, 0 otherwise.
 */
#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/ProbeRunner.h"
#include "tests/support/QtPrinters.h"

#include "platform/plist/PropertyList.h"

#include <QCryptographicHash>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <utility>

TEST(ProbeVerbs, Md5)
{
    FixtureTree fx;
    const QByteArray bytes("probe contents\n");
    const QString file = fx.writeFile(fx.base() + "/file", bytes);
    // Nothing writes to this pipe, so an ordinary blocking open or read would wait forever. The
    // probe has to give it an empty digest and still print a line for each argument.
    const QString pipe = fx.base() + "/pipe";
    ASSERT_TRUE(makeFifo(pipe));

    ProbeResult r = runProbe({"md5", file, pipe});
    EXPECT_EQ(r.exitCode, 1) << "a file without a digest makes the run fail";
    ASSERT_EQ(r.lines.size(), 2);
    EXPECT_EQ(r.lines[0]["path"].toString(), file);
    EXPECT_EQ(r.lines[0]["md5"].toString(), QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    EXPECT_EQ(r.lines[1]["md5"].toString(), "");

    // The accented letter is U+00E9, which is the two bytes c3 a9 in UTF-8. The digest must be
    // taken over those bytes.
    r = runProbe({"md5-string", QString::fromUtf8("caf\u00e9")});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_EQ(r.lines[0]["md5"].toString(),
              QCryptographicHash::hash("caf\xc3\xa9", QCryptographicHash::Md5).toHex());

    EXPECT_EQ(runProbe({"md5"}).exitCode, 2);
    EXPECT_EQ(runProbe({"md5-string"}).exitCode, 2);
}

TEST(ProbeVerbs, RelativeAndSizeString)
{
    // The paths share /V/X/a. From b that is one step up, then down to c/f, which gives ../c/f.
    ProbeResult r = runProbe({"relative", "/V/X/a/b", "/V/X/a/c/f"});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_EQ(r.lines[0]["relative"].toString(), "../c/f");
    // Only the root is shared, so both parts of /a/b are climbed before going down to c/d.
    r = runProbe({"relative", "/a/b", "/c/d"});
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_EQ(r.lines[0]["relative"].toString(), "../../c/d");
    // From the root itself there is no relative answer but null, although /a lies beneath it.
    r = runProbe({"relative", "/", "/a"});
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_TRUE(r.lines[0]["relative"].isNull());
    EXPECT_EQ(runProbe({"relative", "/a"}).exitCode, 2);

    // This lies above 1,000,000 but below 1,048,576, so the MB unit shows that sizes are counted
    // in thousands. The digits after the first are left open.
    r = runProbe({"size-string", "1000001"});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_TRUE(r.lines[0]["text"].toString().startsWith("1")) << qPrintable(r.lines[0]["text"].toString());
    EXPECT_TRUE(r.lines[0]["text"].toString().endsWith(" MB"));
    // A sign, a trailing letter, an empty text and a number too large for 64 bits are refused as
    // wrong arguments, not cut down to something usable.
    for (const char* bad : {"-1", "12x", "", "99999999999999999999999"})
        EXPECT_EQ(runProbe({"size-string", bad}).exitCode, 2) << bad;
}

TEST(ProbeVerbs, Type)
{
    FixtureTree fx;
    const QString app = fx.makeApplication(fx.base(), "Viewer", "org.example.viewer");
    ProbeResult r = runProbe({"type", app});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_EQ(r.lines[0]["identifier"].toString(), "com.apple.application-bundle");
    const QJsonArray chain = r.lines[0]["conformsTo"].toArray();
    ASSERT_FALSE(chain.isEmpty());
    // The chain starts with the type itself and ends with the most general one; the package type
    // lies between them.
    EXPECT_EQ(chain.first().toString(), "com.apple.application-bundle");
    EXPECT_EQ(chain.last().toString(), "public.item");
    EXPECT_TRUE(chain.contains(QJsonValue("com.apple.package")));

    r = runProbe({"type", fx.base() + "/missing"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.lines.isEmpty());
    EXPECT_TRUE(r.standardError.contains("error"));
}

TEST(ProbeVerbs, PlistReadsEitherFormAndRefusesOtherFiles)
{
    FixtureTree fx;
    const QVariantMap info{{"CFBundleIdentifier", "com.example.a"}, {"Types", QVariantList{"a", "b"}}};
    const QString xml = fx.base() + "/xml.plist";
    const QString binary = fx.base() + "/binary.plist";
    // Both files hold the same map, so the reported format is the only expected value that differs
    // between the two passes.
    ASSERT_TRUE(platform::PropertyList::writeFile(xml, info, platform::PropertyList::Format::Xml));
    ASSERT_TRUE(platform::PropertyList::writeFile(binary, info, platform::PropertyList::Format::Binary));
    for (const auto& [path, format] : {std::pair{xml, "xml"}, std::pair{binary, "binary"}}) {
        const ProbeResult r = runProbe({"plist", path, "--stats"});
        ASSERT_EQ(r.exitCode, 0) << r.standardError.toStdString();
        ASSERT_EQ(r.lines.size(), 1);
        EXPECT_EQ(r.lines[0]["format"].toString(), format);
        EXPECT_EQ(r.lines[0]["values"].toInt(), 5)
            << "the dictionary, a string, the array and its two strings";
        EXPECT_TRUE(r.lines[0].contains("milliseconds"));
    }
    // A file that can be read but not parsed and a file that is absent must give different
    // messages.
    const ProbeResult text = runProbe({"plist", fx.writeFile(fx.base() + "/text", "not a property list")});
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_TRUE(text.standardError.contains("not a property list")) << text.standardError.toStdString();
    EXPECT_TRUE(runProbe({"plist", fx.base() + "/missing"}).standardError.contains("No such file"));
    EXPECT_EQ(runProbe({"plist"}).exitCode, 2);
}
