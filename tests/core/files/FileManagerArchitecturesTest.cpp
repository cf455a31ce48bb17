/*
 * Checks how the shared file manager reads the processor architectures of Mach-O files, decides
 * which may go, and removes them. Each test writes fixture bytes into a temporary tree and asks
 * the manager about the file. Removals run between beginning and ending a transaction: the call
 * itself answers only with a number or a bool, and the reason for a failure is read from the
 * transaction's records. The manager is destroyed after each test, so no transaction or setting
 * reaches the next one.
 */
#include "core/files/VTRLFileManager.h"
#include "core/support/CoreBundle.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/MachOFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/WaitUntil.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mf = machofixture;

namespace {

class FileManagerArchitectures : public testing::Test
{
protected:
    void TearDown() override { VTRLFileManager::destroy(); }
    VTRLFileManager* fm() { return VTRLFileManager::sharedInstance(); }
    // The mode is set after writing, so that the process's umask has no say in it.
    QUrl write(const QString& name, const QByteArray& bytes, mode_t mode = 0755)
    {
        const QString path = fx.writeFile(fx.base() + u'/' + name, bytes);
        setMode(path, mode);
        return QUrl::fromLocalFile(path);
    }

    FixtureTree fx;
};

// The location of a file as records show it.
QString shownPath(const QUrl& url)
{
    const auto localized = VTRLLanguageAuxiliaries::localizedFileURL(url);
    // This must be an EXPECT: an ASSERT returns without a value and does not compile in a function
    // that returns one.
    EXPECT_TRUE(localized);
    return localized ? localized->toLocalFile() : QString();
}

// The text a record of key about url shows.
QString expectedText(const QString& key, const QUrl& url)
{
    QString text = VTRLCoreLocalizedString(key);
    // A key the table lacks comes back unchanged. Without this check, a missing text on both sides
    // would compare equal.
    EXPECT_NE(text, key) << "the string table lacks " << key.toStdString();
    // Each "%@" receives the same path, so this suits texts about a single item.
    return text.replace("%@", shownPath(url));
}

// Sets or clears the immutable flag; false where the file system or rights refuse.
bool setImmutable(const QUrl& url, bool on)
{
    const int fd = ::open(QFile::encodeName(url.toLocalFile()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // Only the one bit changes and the file's other flags are written back as read. If reading
    // them failed, the short circuit below keeps the zero from being written over them.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

} // namespace

TEST_F(FileManagerArchitectures, ArchitecturesOfFiles)
{
    // The padding makes this file longer than the 20-byte case, so the missing entries are tested
    // and not a short file.
    QByteArray noEntries = mf::universal({});
    noEntries.append(QByteArray(64, '\0'));
    const struct
    {
        const char* what;
        QByteArray bytes;
        // No value means that the file is not a readable Mach-O file. The names come in an order
        // of their own: the universal file holds x86_64 first, yet i386 leads the answer.
        std::optional<QStringList> names;
    } cases[] = {
        {"universal x86_64 + i386", mf::universal({mf::x86_64(), mf::i386()}), QStringList{"i386", "x86_64"}},
        {"thin 64-bit Intel", mf::thin(0x01000007, 3), QStringList{"x86_64"}},
        {"universal without entries", noEntries, std::nullopt},
        {"text", QByteArray("#!/bin/sh\n# a script is no Mach-O file at all\n"), std::nullopt},
        {"20 bytes", mf::thin(0x01000007, 3).left(20), std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QUrl file = write(QStringLiteral("file%1").arg(n++), c.bytes);
        EXPECT_EQ(fm()->architecturesOfApplicationAtURL(file), c.names) << c.what;
        // Despite its name, the call also answers true for a thin file with one architecture; it
        // is true exactly where architectures could be read.
        EXPECT_EQ(fm()->isMultiArchitectureBinaryAtURL(file), c.names.has_value()) << c.what;
    }
    EXPECT_FALSE(fm()->architecturesOfApplicationAtURL(QUrl::fromLocalFile(fx.base() + "/missing")));

    // A named pipe is not opened, so nobody waits for a writer.
    const QString fifo = fx.base() + "/pipe";
    ASSERT_TRUE(makeFifo(fifo));
    HangWatchdog watchdog("reading the architectures of a named pipe");
    EXPECT_FALSE(fm()->architecturesOfApplicationAtURL(QUrl::fromLocalFile(fifo)));
}

TEST_F(FileManagerArchitectures, PowerPCArchitecturesMayGo)
{
    const QUrl file = write("old", mf::universal({mf::ppc(), mf::ppc7400(), mf::i386()}));
    EXPECT_EQ(fm()->deletableArchitecturesOfApplicationAtURL(file), (QStringList{"ppc", "ppc7400"}));
    EXPECT_TRUE(fm()->deletableArchitecturesOfApplicationAtURL(write("new", mf::universal({mf::x86_64()})))
                    .isEmpty());
    EXPECT_TRUE(VTRLFileManager::isDeletableArchitecture("ppc64", {}));
    EXPECT_FALSE(VTRLFileManager::isDeletableArchitecture("i386", {"ppc"}));

    // A subtype leads to its family, and an unknown name gives a null string. The other way round
    // the family's own name comes first in the list, and a subtype such as ppc7400, being no
    // family, gives no value.
    EXPECT_EQ(fm()->CPUTypeForSubtype("ppc7400"), "ppc");
    EXPECT_EQ(fm()->CPUTypeForSubtype("x86_64h"), "x86_64");
    EXPECT_TRUE(fm()->CPUTypeForSubtype("z80").isNull());
    const auto ppc = fm()->CPUSubtypesForType("ppc");
    ASSERT_TRUE(ppc);
    EXPECT_EQ(ppc->first(), "ppc");
    for (const char* name : {"ppc601", "ppc7400", "ppc970"})
        EXPECT_TRUE(ppc->contains(name)) << name;
    EXPECT_FALSE(ppc->contains("ppc970-64")) << "the 64-bit variant is a family of its own";
    EXPECT_FALSE(fm()->CPUSubtypesForType("ppc7400"));
}

TEST_F(FileManagerArchitectures, RemovalKeepsAValidFileAndItsMode)
{
    if (!mf::haveLipo())
        GTEST_SKIP() << "llvm-lipo-14 is not installed";
    // The mode 0750 differs from the default of write(), so a rewritten file that lost its mode
    // would be noticed.
    const QUrl file =
        write("App.app/Contents/MacOS/App", mf::universal({mf::ppc(), mf::ppc7400(), mf::i386()}), 0750);
    const auto transaction = fm()->beginTransactionWithAuthorizationOptions(1);
    EXPECT_EQ(fm()->removeArchitectures({"ppc", "ppc7400"}, file), 1);
    // An outside program judges the result first; the manager's own reader could share a mistake
    // with its writer.
    EXPECT_EQ(mf::lipoArchitectures(file.toLocalFile()), "i386");
    EXPECT_EQ(modeOf(file.toLocalFile()), 0750u);
    EXPECT_EQ(fm()->architecturesOfApplicationAtURL(file), QStringList{"i386"});

    const QUrl two = write("two", mf::universal({mf::x86_64(), mf::ppc()}));
    EXPECT_TRUE(fm()->removeArchitecture("ppc", two));
    EXPECT_EQ(mf::lipoArchitectures(two.toLocalFile()), "x86_64");
    EXPECT_TRUE(transaction->errors().isEmpty());
    fm()->endTransaction();
}

TEST_F(FileManagerArchitectures, AFailedRemovalIsRecordedAndChangesNothing)
{
    const QByteArray bytes = mf::universal({mf::x86_64(), mf::i386()});
    const QUrl file = write("tool", bytes);
    const QUrl missing = QUrl::fromLocalFile(fx.base() + "/missing");
    const auto transaction = fm()->beginTransactionWithAuthorizationOptions(3);
    // All cases share one transaction, so each is measured by the one record it adds. Taking every
    // architecture is refused because nothing would be left of the file.
    const struct
    {
        const char* what;
        QStringList names;
        QUrl url;
        QString key;
    } cases[] = {
        {"missing file", {"i386"}, missing, "FILE_MANAGER_ERROR_FILE_DOES_NOT_EXISTS"},
        {"every architecture",
         {"i386", "x86_64"},
         file,
         "FILE_MANAGER_ERROR_ARCHITECTURE_COULD_NOT_BE_DELETED"},
        {"an architecture it lacks", {"ppc"}, file, "FILE_MANAGER_ERROR_ARCHITECTURE_COULD_NOT_BE_DELETED"},
    };
    for (const auto& c : cases) {
        const qsizetype before = transaction->errors().size();
        EXPECT_EQ(fm()->removeArchitectures(c.names, c.url), 0) << c.what;
        ASSERT_EQ(transaction->errors().size(), before + 1) << c.what;
        const VTRLFileManagerError error = transaction->errors().last();
        // Code 0 marks a failure of one item. It does not make the transaction refuse later calls,
        // which is why the cases can follow one another here.
        EXPECT_EQ(error.code(), 0) << c.what;
        EXPECT_EQ(error.file(), shownPath(c.url)) << c.what;
        EXPECT_EQ(error.description(), expectedText(c.key, c.url)) << c.what;
        EXPECT_EQ(error.realPath(), c.url.toLocalFile()) << c.what;
        EXPECT_FALSE(error.systemReason().isEmpty()) << c.what;
        EXPECT_EQ(fileContents(file.toLocalFile()), bytes) << c.what;
    }
    EXPECT_FALSE(fm()->removeArchitecture("arm64", file));
    EXPECT_EQ(transaction->firstErrorCode(), 1) << "code 0 stops nothing";
    fm()->endTransaction();

    // A locked file stays as it is and says so.
    if (!setImmutable(file, true))
        GTEST_SKIP() << "the immutable flag needs root and a file system that has it";
    fm()->beginTransactionWithAuthorizationOptions(1);
    EXPECT_TRUE(fm()->isLockedFileAtURL(file));
    EXPECT_EQ(fm()->removeArchitectures({"i386"}, file), 0);
    // The records are copied while the transaction is still the current one.
    const auto errors = fm()->currentTransaction()->errors();
    fm()->endTransaction();
    // The flag has to go before the assertion below can end the test, or the fixture could not
    // delete the locked file.
    setImmutable(file, false);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].description(), expectedText("FILE_MANAGER_ERROR_FILE_LOCKED", file));
    EXPECT_EQ(fileContents(file.toLocalFile()), bytes);
    EXPECT_FALSE(fm()->isLockedFileAtURL(file));
}
