/*
 * Tests the install step from a signed archive to the run of the tool inside it, and the refusals
 * on the way. Two keys are made once for the suite; a test packs an archive, signs it with one of
 * them and runs an installer over it. The outcome is read from the installer's list of steps, from
 * the files the tool writes into the records folder, and from what is left in the volumes folder.
 * The keyring to trust comes from the environment or a user default, so it has to be chosen before
 * the installer runs.
 */
#include "app/services/update/OBAutoUpdateInstaller.h"

#include "app/services/update/OBAutoUpdate.h"

#include "tests/app/services/update/UpdateSigning.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/WaitUntil.h"

#include "platform/plist/Bundle.h"
#include "platform/plist/UserDefaults.h"
#include "platform/system/SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <stdio.h>

using UpdateSigning::ZipEntry;

namespace {

const QString kKeyringKey = QString::fromLatin1(OBAutoUpdateInstaller::kKeyringDefaultsKey);

// The keys every test signs with, made once: the one the keyring trusts and another.
struct Keys
{
    // Declared first and so destroyed last, after the keys that were made inside it.
    QTemporaryDir folder;
    std::unique_ptr<UpdateSigning::ThrowAwayKey> trusted;
    std::unique_ptr<UpdateSigning::ThrowAwayKey> other;
    QString trustedKeyring;
    QString otherKeyring;
};
// Holds the keys just between the suite's set-up and tear-down; it is null outside them.
Keys* keys = nullptr;

QStringList stepNames(const OBAutoUpdateInstaller& installer)
{
    // The installer's order is kept, so a test can ask which step came last.
    QStringList names;
    for (const QVariantMap& step : installer.steps())
        names << step.value(QStringLiteral("step")).toString();
    return names;
}

// Gives the first step of that name, or an empty map if there is none. Values read from an empty
// map come out as false, 0 or empty, so a step that did not take place looks like one that failed
// unless the test also asks for a value such as the reason.
QVariantMap step(const OBAutoUpdateInstaller& installer, const QString& name)
{
    for (const QVariantMap& s : installer.steps())
        if (s.value(QStringLiteral("step")).toString() == name)
            return s;
    return {};
}

} // namespace

// A fixture home with an application bundle as the main bundle, the trusted key's keyring
// configured, and an installer tool that records its arguments and what the mount point
// holds while it runs.
class UpdateInstallerTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        keys = new Keys;
        ASSERT_TRUE(keys->folder.isValid());
        const QString base = keys->folder.path();
        keys->trusted = std::make_unique<UpdateSigning::ThrowAwayKey>(
            base + QLatin1String("/trusted"), QStringLiteral("Updates <updates@example.invalid>"));
        keys->other = std::make_unique<UpdateSigning::ThrowAwayKey>(
            base + QLatin1String("/other"), QStringLiteral("Other <other@example.invalid>"));
        keys->trustedKeyring = base + QLatin1String("/trusted.pub");
        keys->otherKeyring = base + QLatin1String("/other.pub");
        ASSERT_TRUE(keys->trusted->isValid() && keys->other->isValid());
        // The installer is given its keyring as a path, so the public keys have to be written to
        // files.
        ASSERT_TRUE(keys->trusted->exportKeyring(keys->trustedKeyring));
        ASSERT_TRUE(keys->other->exportKeyring(keys->otherKeyring));
    }
    static void TearDownTestSuite()
    {
        // This also removes the temporary folder with both keys and their keyrings.
        delete keys;
        keys = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(fixture.isValid());
        application =
            fixture.makeApplication(fixture.path(QStringLiteral("/Applications")), QStringLiteral("Vantrel"),
                                    QStringLiteral("com.orbecksoftware.Vantrel"));
        platform::Bundle::setMainBundlePath(application);
        // Each test starts with the trusted keyring named in the environment; a test that needs
        // another source, or none, changes this itself.
        environment.set(OBAutoUpdateInstaller::kKeyringEnvironment, QFile::encodeName(keys->trustedKeyring));
        // The default home of the signature checker: whatever a test puts there must not count.
        environment.set("GNUPGHOME", QFile::encodeName(fixture.homePath(QStringLiteral(".gnupg"))));
        records = fixture.mkdir(fixture.base() + QLatin1String("/records"));
        // The installer makes its mount points below this folder, so volumesLeft can list it to
        // see whether one has stayed behind.
        volumes = fixture.mkdir(fixture.homePath(QStringLiteral(".cache/vantrel/Volumes")));
        downloads = fixture.mkdir(fixture.base() + QLatin1String("/download"));
        platform::setSystemLogSink([](const QString&) {});
    }
    void TearDown() override
    {
        platform::setSystemLogSink({});
        // The user defaults are a shared store, so a path left here would configure a keyring for
        // the next test.
        platform::UserDefaults::standard().remove(kKeyringKey);
        platform::Bundle::setMainBundlePath({});
    }

    // A tool that writes its arguments, then a line per item of the mount point ("type
    // mode path"), and returns.
    QByteArray toolScript() const
    {
        // The third argument is the mount point, so the listing shows the unpacked tree while it
        // still exists. In find's format %y is the type, %m the octal mode and %P the path below
        // the mount point; -mindepth 1 leaves out the mount point itself. The exit status 7 is
        // there to be recognised later in the "tool run" step.
        const QByteArray folder = QFile::encodeName(records);
        return "#!/bin/sh\n"
               "printf '%s\\n' \"$@\" > '" +
               folder +
               "/arguments'\n"
               "find \"$3\" -mindepth 1 -printf '%y %m %P\\n' | sort > '" +
               folder + "/listing'\nexit 7\n";
    }
    // An update as it should be: the tool, the marker and a payload.
    QList<ZipEntry> goodUpdate() const
    {
        // The order matters to the tests: they change the tool by its index 1 and replace the
        // payload as the last entry. The tool is stored as 0644, so an execute bit seen after
        // unpacking can only come from the installer.
        return {
            {".update/", {}, ZipEntry::Kind::Folder, 0755},
            {".update/OrbeckUpdateInstaller", toolScript(), ZipEntry::Kind::File, 0644},
            {".update/appnamefile", "Vantrel", ZipEntry::Kind::File, 0644},
            {"Vantrel.app/Contents/Info.plist", "<plist/>", ZipEntry::Kind::File, 0644},
        };
    }
    // Writes the archive into the download folder and signs it with the key (none: no
    // signature).
    QString pack(const QList<ZipEntry>& entries, const UpdateSigning::ThrowAwayKey* signer) const
    {
        // The path is the same each time, so the old files go first. Otherwise an archive packed
        // without a signer would lie beside the signature of the one before.
        const QString path = downloads + QLatin1String("/Vantrel.zip");
        QFile::remove(path);
        QFile::remove(path + QLatin1String(".sig"));
        EXPECT_TRUE(UpdateSigning::writeZip(path, entries));
        if (signer) {
            EXPECT_TRUE(signer->signDetached(path, path + QLatin1String(".sig")));
        }
        return path;
    }
    // The script writes its arguments before anything else, so this file shows that the tool was
    // started.
    bool toolRan() const { return QFile::exists(records + QLatin1String("/arguments")); }
    QStringList recorded(const char* name) const
    {
        QFile file(records + QLatin1Char('/') + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Skipping empty parts drops the piece after the last newline; an empty argument would be
        // dropped as well and be missing from the count.
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The cases of one test share the records folder, so without this a run in one case would make
    // toolRan true in the next.
    void clearRecords() const
    {
        QFile::remove(records + QLatin1String("/arguments"));
        QFile::remove(records + QLatin1String("/listing"));
    }
    // Every item of the fixture but the tool's records, each with its kind and mode.
    QStringList snapshot() const
    {
        QStringList items;
        // Hidden and System bring in dot files, broken links and special files, so a planted item
        // of such a kind shows up too.
        QDirIterator it(fixture.base(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.startsWith(records + QLatin1Char('/')))
                continue;
            const QFileInfo info = it.fileInfo();
            // A link is asked for first, because isDir follows it and would call a link to a
            // folder a folder. The size is part of the item, so a file that was overwritten with
            // longer or shorter content differs as well.
            items << QStringLiteral("%1 %2 %3")
                         .arg(path)
                         .arg(info.isSymLink() ? "link"
                              : info.isDir()   ? "folder"
                                               : "file")
                         .arg(info.size());
        }
        // The iterator promises no order, and the lists are compared as a whole.
        items.sort();
        return items;
    }
    QStringList volumesLeft() const
    {
        return QDir(volumes).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    FixtureTree fixture;
    ScopedEnvironment environment;
    QString application;
    QString records;
    QString volumes;
    QString downloads;
};

TEST_F(UpdateInstallerTest, OnlyAnUpdateSignedByATrustedKeyWithToolAndMarkerRunsTheTool)
{
    enum class Keyring
    {
        Environment, // the trusted key's, from the environment
        Default,     // the trusted key's, from the user default
        None,
        Missing, // a path where no file is
    };
    struct Case
    {
        const char* what;
        // Gets the entries of the good update and returns those to be packed.
        std::function<QList<ZipEntry>(QList<ZipEntry>)> entries;
        const UpdateSigning::ThrowAwayKey* signer;
        Keyring keyring;
        // Runs on the archive once it is signed; left empty where nothing is to be changed.
        std::function<void(const QString&)> afterSigning;
        bool unpacked; // anything was unpacked at all
        bool runs;
    };
    const auto same = [](QList<ZipEntry> e) { return e; };
    // The entry is dropped before the packing, so the archive lacks it but its signature is still
    // valid.
    const auto without = [](const char* name) {
        return [name](QList<ZipEntry> e) {
            e.removeIf([name](const ZipEntry& entry) { return entry.name == name; });
            return e;
        };
    };
    const auto changeOneByte = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Flips the lowest bit of the middle byte: the length stays the same, but the signature no
        // longer fits.
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
        // Reading everything left the position at the end, where the write would append instead of
        // replacing.
        file.seek(0);
        file.write(bytes);
    };
    const auto removeSignature = [](const QString& path) { QFile::remove(path + QLatin1String(".sig")); };
    const UpdateSigning::ThrowAwayKey* trusted = keys->trusted.get();
    const UpdateSigning::ThrowAwayKey* other = keys->other.get();
    // A missing marker or tool is found only after the signature was accepted and the archive
    // unpacked. In the other refused cases the signature is not accepted, so nothing is unpacked
    // at all.
    const Case cases[] = {
        {"signed by the trusted key, tool and marker present",
         same,
         trusted,
         Keyring::Environment,
         {},
         true,
         true},
        {"the keyring from the user default", same, trusted, Keyring::Default, {}, true, true},
        {"no marker", without(".update/appnamefile"), trusted, Keyring::Environment, {}, true, false},
        {"no tool", without(".update/OrbeckUpdateInstaller"), trusted, Keyring::Environment, {}, true, false},
        {"one byte changed after signing", same, trusted, Keyring::Environment, changeOneByte, false, false},
        {"signed by another key", same, other, Keyring::Environment, {}, false, false},
        {"no signature", same, trusted, Keyring::Environment, removeSignature, false, false},
        {"no keyring configured", same, trusted, Keyring::None, {}, false, false},
        {"a keyring that is not there", same, trusted, Keyring::Missing, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearRecords();
        // The default is cleared and each branch below sets the environment, so a keyring from the
        // case before can't decide this one.
        platform::UserDefaults::standard().remove(kKeyringKey);
        switch (c.keyring) {
        case Keyring::Environment:
            environment.set(OBAutoUpdateInstaller::kKeyringEnvironment,
                            QFile::encodeName(keys->trustedKeyring));
            break;
        case Keyring::Default:
            // The variable is taken away so that the user default is the only source left.
            environment.set(OBAutoUpdateInstaller::kKeyringEnvironment, std::nullopt);
            platform::UserDefaults::standard().setValue(kKeyringKey, keys->trustedKeyring);
            break;
        case Keyring::None:
            environment.set(OBAutoUpdateInstaller::kKeyringEnvironment, std::nullopt);
            break;
        case Keyring::Missing:
            environment.set(OBAutoUpdateInstaller::kKeyringEnvironment,
                            QFile::encodeName(fixture.base() + QLatin1String("/nothing.pub")));
            break;
        }
        const QString image = pack(c.entries(goodUpdate()), c.signer);
        if (c.afterSigning)
            c.afterSigning(image);

        OBAutoUpdateInstaller installer(image);
        // The result is the same whether or not the tool ran, so it can't tell the cases apart;
        // the records and steps below do that.
        EXPECT_EQ(installer.run(), OBAutoUpdateInstaller::kInstallAborted);

        EXPECT_EQ(toolRan(), c.runs);
        EXPECT_EQ(step(installer, QStringLiteral("verified")).value(QStringLiteral("accepted")).toBool(),
                  c.unpacked);
        if (!c.unpacked) {
            // A refused signature leaves this single step: no "removed" follows, as no mount point
            // was made.
            EXPECT_EQ(stepNames(installer), QStringList{QStringLiteral("verified")});
        } else {
            EXPECT_EQ(stepNames(installer).last(), QStringLiteral("removed"));
        }
        EXPECT_EQ(volumesLeft(), QStringList()) << "the mount point is gone";
        if (!c.runs)
            continue;

        const QStringList arguments = recorded("arguments");
        ASSERT_EQ(arguments.size(), 4);
        EXPECT_EQ(arguments[0], application);
        EXPECT_EQ(arguments[1], QString::number(QCoreApplication::applicationPid()));
        // The mount point's own name is the installer's choice, so just its parent is known here.
        // The "removed" step then has to name the same folder that the tool was given.
        EXPECT_EQ(QFileInfo(arguments[2]).path(), QDir::cleanPath(volumes));
        EXPECT_EQ(arguments[2],
                  step(installer, QStringLiteral("removed")).value(QStringLiteral("mountPoint")));
        EXPECT_EQ(arguments[3], image);
        const QStringList listing = recorded("listing");
        EXPECT_TRUE(listing.contains(QStringLiteral("f 700 .update/OrbeckUpdateInstaller")))
            << listing.join(u'\n').toStdString();
        const QVariantMap run = step(installer, QStringLiteral("tool run"));
        // This is the status that toolScript exits with, so it was handed on unchanged.
        EXPECT_EQ(run.value(QStringLiteral("status")).toInt(), 7);
    }
}

TEST_F(UpdateInstallerTest, UnpackingMakesPrivateFilesAndFoldersAndOnlyTheToolExecutable)
{
    // The modes stored in the archive are wider than those wanted, with 04755 even carrying the
    // set-user bit. The listing shows that they have no say: folders and the tool get 700 and the
    // other files 600.
    QList<ZipEntry> entries = goodUpdate();
    entries[1].permissions = 0755; // the tool
    entries << ZipEntry{"Vantrel.app/Contents/MacOS/Vantrel", "#!/bin/sh\n", ZipEntry::Kind::File, 04755}
            << ZipEntry{"Shared/", {}, ZipEntry::Kind::Folder, 0777};
    OBAutoUpdateInstaller installer(pack(entries, keys->trusted.get()));
    installer.run();
    // The tool itself writes the listing, so without a run there is nothing to compare.
    ASSERT_TRUE(toolRan());
    // Folders that only a file's path named are private too.
    EXPECT_EQ(recorded("listing"), (QStringList{
                                       "d 700 .update",
                                       "d 700 Shared",
                                       "d 700 Vantrel.app",
                                       "d 700 Vantrel.app/Contents",
                                       "d 700 Vantrel.app/Contents/MacOS",
                                       "f 600 .update/appnamefile",
                                       "f 600 Vantrel.app/Contents/Info.plist",
                                       "f 600 Vantrel.app/Contents/MacOS/Vantrel",
                                       "f 700 .update/OrbeckUpdateInstaller",
                                   }));
    EXPECT_EQ(volumesLeft(), QStringList());
}

TEST_F(UpdateInstallerTest, AnEntryThatCouldLeaveTheMountPointOrIsNoFileOrFolderStopsTheInstall)
{
    // A real folder for the links and the absolute name to aim at, so that a file written there
    // would succeed and show up in the snapshot.
    const QString outside = fixture.mkdir(fixture.base() + QLatin1String("/outside"));
    struct Case
    {
        const char* what;
        QList<ZipEntry> hostile;
    };
    // Some names point out of the mount point, some collide with an entry made before them, and
    // some are not in plain form, as a//x is not. Other entries are neither file nor folder. In
    // the link case link/x has a harmless name by itself and would reach the outside only through
    // the link made just before it. The name of 4097 bytes is one byte over the limit.
    const Case cases[] = {
        {"a name that climbs out", {{"../x", "planted"}}},
        {"a name that climbs out further", {{"a/../../../x", "planted"}}},
        {"an absolute name", {{QFile::encodeName(outside) + "/x", "planted"}}},
        {"a link, then a file through it",
         {{"link", QFile::encodeName(outside), ZipEntry::Kind::Link, 0777}, {"link/x", "planted"}}},
        {"a link to a file outside",
         {{"payload", QFile::encodeName(outside) + "/x", ZipEntry::Kind::Link, 0777}}},
        {"a second entry of the same name", {{"payload", "one"}, {"payload", "two"}}},
        {"a second folder entry of the same name",
         {{"folder/", {}, ZipEntry::Kind::Folder}, {"folder/", {}, ZipEntry::Kind::Folder}}},
        {"a file where a folder was made", {{"folder/file", "one"}, {"folder", "two"}}},
        {"a FIFO", {{"fifo", {}, ZipEntry::Kind::Fifo}}},
        {"a device", {{"device", {}, ZipEntry::Kind::Device}}},
        {"a backslash", {{"a\\..\\..\\x", "planted"}}},
        {"a \".\" component", {{"a/./x", "planted"}}},
        {"an empty component", {{"a//x", "planted"}}},
        {"a name that is not UTF-8", {{"caf\xe9", "planted"}}},
        {"a name longer than 4096 bytes", {{QByteArray(4097, 'n'), "planted"}}},
    };
    // Taken once, before anything is packed, so what one case left behind would also show in the
    // cases after it.
    const QStringList before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearRecords();
        // The hostile entries come after the tool and the marker: unpacking is all or nothing.
        OBAutoUpdateInstaller installer(pack(goodUpdate() + c.hostile, keys->trusted.get()));
        EXPECT_EQ(installer.run(), OBAutoUpdateInstaller::kInstallAborted);
        EXPECT_FALSE(toolRan());
        // A refused unpacking still records its step, with ok false and a reason. Asking for the
        // reason tells such a refusal from a step that is not there, since both read as not ok.
        const QVariantMap unpacked = step(installer, QStringLiteral("unpacked"));
        EXPECT_FALSE(unpacked.value(QStringLiteral("ok")).toBool());
        EXPECT_FALSE(unpacked.value(QStringLiteral("reason")).toString().isEmpty());
        // The mount point is cleared away after a failed unpacking too.
        EXPECT_EQ(stepNames(installer).last(), QStringLiteral("removed"));
        EXPECT_EQ(volumesLeft(), QStringList());
        // The archive itself and its signature are the only changes.
        QStringList after = snapshot();
        after.removeIf([&](const QString& item) { return item.startsWith(downloads + QLatin1Char('/')); });
        QStringList expected = before;
        expected.removeIf([&](const QString& item) { return item.startsWith(downloads + QLatin1Char('/')); });
        EXPECT_EQ(after, expected);
    }
}

TEST_F(UpdateInstallerTest, AFileExchangedAfterTheSignatureCheckIsNotWhatIsUnpacked)
{
    // Another archive, with a tool of its own, lies ready beside the signed one; between the
    // check and the unpacking it takes the signed archive's place, or the signed archive
    // goes.
    QList<ZipEntry> other = goodUpdate();
    // This tool leaves a mark under another name, so its run can be told from a run of the signed
    // archive's tool.
    other[1].content = "#!/bin/sh\ntouch '" + QFile::encodeName(records) + "/other tool ran'\n";
    // The payload differs as well, so the listing shows which archive was unpacked.
    other.last() = ZipEntry{"Other.app/Contents/Info.plist", "<plist/>"};
    struct Case
    {
        const char* what;
        std::function<void(const QString& image, const QString& replacement)> exchange;
        bool replacementAtPath;
    };
    const Case cases[] = {
        {"renamed over it",
         [](const QString& image, const QString& replacement) {
             // rename puts the new file over the old one in a single step; QFile::rename would
             // refuse because the target exists.
             ASSERT_EQ(
                 ::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(image).constData()),
                 0);
         },
         true},
        {"removed", [](const QString& image, const QString&) { ASSERT_TRUE(QFile::remove(image)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearRecords();
        const QString replacement = downloads + QLatin1String("/other.zip");
        // Written anew for each case, as the rename uses the file up.
        ASSERT_TRUE(UpdateSigning::writeZip(replacement, other));
        const QString image = pack(goodUpdate(), keys->trusted.get());
        int exchanges = 0;
        OBAutoUpdateInstaller::setBeforeUnpackingHookForTesting([&](const QString& path) {
            EXPECT_EQ(path, image);
            c.exchange(path, replacement);
            ++exchanges;
        });
        OBAutoUpdateInstaller installer(image);
        installer.run();
        // The hook is static and refers to locals of this loop, so it is cleared as soon as the
        // run is over.
        OBAutoUpdateInstaller::setBeforeUnpackingHookForTesting({});

        // Without this count a hook that was not called would let the case pass with no exchange
        // made.
        EXPECT_EQ(exchanges, 1);
        // Confirms that the signed archive is gone from its path, so the tool and payload found
        // below can't have been read from there afterwards.
        EXPECT_EQ(QFile::exists(image), c.replacementAtPath);
        EXPECT_TRUE(step(installer, QStringLiteral("unpacked")).value(QStringLiteral("ok")).toBool());
        // What was checked was unpacked and run: the signed archive's tool and payload.
        ASSERT_TRUE(toolRan());
        EXPECT_FALSE(QFile::exists(records + QLatin1String("/other tool ran")));
        const QStringList listing = recorded("listing");
        EXPECT_TRUE(listing.contains(QStringLiteral("f 600 Vantrel.app/Contents/Info.plist")))
            << listing.join(u'\n').toStdString();
        EXPECT_FALSE(listing.contains(QStringLiteral("d 700 Other.app")))
            << listing.join(u'\n').toStdString();
        EXPECT_EQ(volumesLeft(), QStringList());
    }
}

TEST_F(UpdateInstallerTest, ArchivesWithMoreEntriesThanAllowedAreRefusedBeforeAnythingIsWritten)
{
    QList<ZipEntry> entries = goodUpdate();
    // The loop starts at the number of entries already there and includes the limit, so the
    // archive ends up one entry over it. With 4 entries and a limit of 10 it would run from 4 to
    // 10 and add 7, which makes 11.
    for (qsizetype i = entries.size(); i <= OBAutoUpdateInstaller::kMaximumEntries; ++i)
        entries << ZipEntry{"f" + QByteArray::number(i), {}};
    OBAutoUpdateInstaller installer(pack(entries, keys->trusted.get()));
    installer.run();
    EXPECT_FALSE(toolRan());
    EXPECT_FALSE(step(installer, QStringLiteral("unpacked")).value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(volumesLeft(), QStringList());
}

TEST_F(UpdateInstallerTest, ArchivesThatUnpackToMoreThanAllowedAreRefused)
{
    constexpr quint64 kCap = OBAutoUpdateInstaller::kMaximumUnpackedBytes;
    struct Case
    {
        const char* what;
        QList<ZipEntry> large;
    };
    // Each half fits by itself, but two of them come to more than the limit: with a limit of 10
    // they would be 6 + 6 = 12. So the sizes have to be added up across the entries, not just
    // compared one by one.
    const Case cases[] = {
        {"one entry over the limit", {{"big", "x", ZipEntry::Kind::File, 0644, kCap + 1}}},
        {"two entries over it together",
         {{"half", "x", ZipEntry::Kind::File, 0644, kCap / 2 + 1},
          {"other half", "y", ZipEntry::Kind::File, 0644, kCap / 2 + 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearRecords();
        OBAutoUpdateInstaller installer(pack(goodUpdate() + c.large, keys->trusted.get()));
        installer.run();
        EXPECT_FALSE(toolRan());
        const QVariantMap unpacked = step(installer, QStringLiteral("unpacked"));
        EXPECT_FALSE(unpacked.value(QStringLiteral("ok")).toBool());
        // The step names the entry at which the limit was passed. For the pair that is the second
        // one, since the first still fits.
        EXPECT_EQ(unpacked.value(QStringLiteral("entry")).toString(), QString::fromUtf8(c.large.last().name));
        EXPECT_EQ(volumesLeft(), QStringList());
    }
}

TEST_F(UpdateInstallerTest, AKeyringInTheUsersDefaultCheckerHomeTrustsNothing)
{
    // SetUp points this into the fixture's home, so the keyring of whoever runs the tests is left
    // alone.
    const QString userHome = qEnvironmentVariable("GNUPGHOME");
    ASSERT_TRUE(UpdateSigning::importAsDefaultTrustedKeys(userHome, keys->otherKeyring));
    const QString image = pack(goodUpdate(), keys->other.get());
    // The checker itself, left to its default home, takes the other key's signature.
    QProcess checker;
    // The -- ends the options, and gpgv takes the signature before the file it signs.
    checker.start(QStringLiteral("gpgv"), {QStringLiteral("--"), image + QLatin1String(".sig"), image});
    ASSERT_TRUE(checker.waitForFinished(-1));
    // Without this proof the refusals below could come from a bad signature or a failed import
    // instead of from the default keyring being ignored.
    ASSERT_EQ(checker.exitCode(), 0) << "the fixture's default keyring must trust the other key";

    // With a keyring configured, no other may be consulted beside it; with none configured, there
    // must be no falling back on the default home.
    for (const bool configured : {true, false}) {
        SCOPED_TRACE(configured ? "the trusted key's keyring configured" : "no keyring configured");
        // nullopt takes the variable away. The optional is spelled out so that both branches have
        // a common type.
        environment.set(OBAutoUpdateInstaller::kKeyringEnvironment,
                        configured ? std::optional(QFile::encodeName(keys->trustedKeyring)) : std::nullopt);
        EXPECT_FALSE(OBAutoUpdateInstaller::verify(image).accepted);
        OBAutoUpdateInstaller installer(image);
        installer.run();
        EXPECT_FALSE(toolRan());
        EXPECT_EQ(stepNames(installer), QStringList{QStringLiteral("verified")});
    }
}

// The whole road of an accepted update: downloaded with its signature from the service,
// verified, unpacked and run by the checker's install step, which then reports the attempt
// as failed (a tool that returns did not replace the application).
TEST_F(UpdateInstallerTest, ADownloadedSignedUpdateRunsItsToolThroughTheInstallStep)
{
    const QString archive = pack(goodUpdate(), keys->trusted.get());
    QFile update(archive);
    // Both files are read back from the disk and served as they are, so the signature still fits
    // what is downloaded.
    QFile signature(archive + QLatin1String(".sig"));
    ASSERT_TRUE(update.open(QIODevice::ReadOnly) && signature.open(QIODevice::ReadOnly));
    LoopbackHttpServer server;
    server.setReply("/dl/Vantrel.zip", LoopbackHttpServer::Reply::answer(200, update.readAll()));
    server.setReply("/dl/Vantrel.zip.sig", LoopbackHttpServer::Reply::answer(200, signature.readAll()));
    // This has to be set before the download starts, so that its folder is made inside the
    // fixture.
    environment.set("TMPDIR", QFile::encodeName(fixture.mkdir(fixture.base() + QLatin1String("/tmp"))));

    OBAutoUpdate checker;
    // Empty while the download runs, then true or false, so the wait also ends when the download
    // fails.
    std::optional<bool> downloaded;
    QObject::connect(&checker, &OBAutoUpdate::downloadEnded, [&](bool done) { downloaded = done; });
    checker.downloadUpdateFrom(server.url(QStringLiteral("dl/Vantrel.zip")).toString());
    ASSERT_TRUE(waitUntil([&] { return downloaded.has_value(); }));
    ASSERT_TRUE(*downloaded);
    // The tool has run by the time this returns, so its records can be read without waiting.
    checker.installUpdate();

    // The mount point's name is not known beforehand, so the third argument is compared with
    // itself here and its folder is checked separately below.
    EXPECT_EQ(recorded("arguments"),
              QStringList({application, QString::number(QCoreApplication::applicationPid()),
                           recorded("arguments").value(2), checker.updateImagePath()}));
    EXPECT_TRUE(recorded("arguments").value(2).startsWith(volumes + QLatin1Char('/')));
    // The expected text is looked up by its key, so the check does not depend on the wording or
    // the language.
    EXPECT_EQ(checker.lastAlertMessage(),
              OBAutoUpdate::localized(QStringLiteral("_AutoUpdateInstallFailed")));
    EXPECT_EQ(volumesLeft(), QStringList());
}
