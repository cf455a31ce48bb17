/*
 * Checks MD5 digests of strings, buffers, whole files and file prefixes against the published test
 * suite and against Qt's own hash. The static calls hash one input at a time, while an instance is
 * fed through update and read by finish, which also resets it. Whatever keeps a file from being
 * read to its end, be it a wrong type, a missing permission, a read error or a cancel, has to give
 * an empty string and not a digest of part of it. The fault hook for read errors is shared by the
 * whole class and has to be cleared after use.
 */
#include "core/support/VTRLMD5HashGenerator.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/WaitUntil.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The MD5 of zero bytes, which is a valid result and differs from the empty string that stands for
// a failure.
constexpr char kEmptyDigest[] = "d41d8cd98f00b204e9800998ecf8427e";

QString fileDigest(const QString& path)
{
    return VTRLMD5HashGenerator::MD5HashOfFileAtURL(QUrl::fromLocalFile(path));
}

// Goes straight to Qt, so the expected value does not pass through the class under test.
QString independentDigest(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Bytes that differ from block to block, so a lost or repeated block changes the digest.
QByteArray pattern(qsizetype size)
{
    // Left uninitialised because the loop writes each byte. A byte depends on its index alone, so
    // pattern(64) equals the first 64 bytes of any longer pattern; the read error test further
    // down relies on that.
    QByteArray bytes(size, Qt::Uninitialized);
    // The second term shifts the sequence every 4096 bytes: byte 0 is 0, while byte 4096 is
    // (126976 + 1) % 251 = 222. Values stay within 0 to 250.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 4096) % 251);
    return bytes;
}

} // namespace

TEST(VTRLMD5HashGenerator, Rfc1321TestSuite)
{
    const struct
    {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", kEmptyDigest},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VTRLMD5HashGenerator::MD5HashOfString(QString::fromLatin1(c.input)), c.digest) << c.input;
        // The length leaves out the terminating zero, which would otherwise be hashed as well.
        EXPECT_EQ(VTRLMD5HashGenerator::MD5HashOfData(c.input, qsizetype(strlen(c.input))), c.digest)
            << c.input;
    }
}

TEST(VTRLMD5HashGenerator, EmptyInputsAllGiveTheDigestOfNothing)
{
    FixtureTree fx;
    EXPECT_EQ(fileDigest(fx.writeFile(fx.base() + "/empty", {})), kEmptyDigest);
    // A null pointer is accepted as long as the length is 0.
    EXPECT_EQ(VTRLMD5HashGenerator::MD5HashOfData(nullptr, 0), kEmptyDigest);
    EXPECT_EQ(VTRLMD5HashGenerator::MD5HashOfString(QString()), kEmptyDigest);
}

TEST(VTRLMD5HashGenerator, AStringItsUtf8BufferAndAFileOfThoseBytesAgree)
{
    FixtureTree fx;
    // The samples cover characters of one, two and four UTF-8 bytes. U+1F600 takes two UTF-16
    // units in a QString, so hashing units one at a time would give a different digest.
    for (const QString& text :
         {QString::fromUtf8("caf\u00e9"), QString::fromUtf8("\u00c5ngstr\u00f6m \U0001F600"),
          QStringLiteral("plain")}) {
        const QByteArray utf8 = text.toUtf8();
        const QString fromString = VTRLMD5HashGenerator::MD5HashOfString(text);
        EXPECT_EQ(fromString, VTRLMD5HashGenerator::MD5HashOfData(utf8.constData(), utf8.size()));
        EXPECT_EQ(fromString, fileDigest(fx.writeFile(fx.base() + "/text", utf8)));
        EXPECT_EQ(fromString, independentDigest(utf8));
    }
    EXPECT_EQ(VTRLMD5HashGenerator::MD5HashOfString(QString::fromUtf8("\u00e9")),
              independentDigest("\xc3\xa9"))
        << "all UTF-8 bytes, not one per character";
}

TEST(VTRLMD5HashGenerator, FilesAroundTheReadBlockAreHashedWhole)
{
    FixtureTree fx;
    // Anchored at both ends: exactly 32 digits, with letters in lower case.
    const QRegularExpression lowerHex("^[0-9a-f]{32}$");
    // The sizes sit one below, at and one above the buffer size, where an off-by-one in the read
    // loop would show. The last one takes three full buffers and leaves a tail of 17 bytes.
    for (qsizetype size :
         {qsizetype(1), VTRLMD5HashGenerator::kReadBufferBytes - 1, VTRLMD5HashGenerator::kReadBufferBytes,
          VTRLMD5HashGenerator::kReadBufferBytes + 1, 3 * VTRLMD5HashGenerator::kReadBufferBytes + 17}) {
        const QByteArray bytes = pattern(size);
        const QString digest = fileDigest(fx.writeFile(fx.base() + "/block", bytes));
        EXPECT_EQ(digest, independentDigest(bytes)) << size;
        EXPECT_TRUE(lowerHex.match(digest).hasMatch()) << qPrintable(digest);
    }
}

TEST(VTRLMD5HashGenerator, FinishStartsOver)
{
    const QByteArray bytes = pattern(100000);
    VTRLMD5HashGenerator generator;
    generator.update(bytes.constData(), bytes.size());
    const QString once = generator.finish();
    // Begins right after finish with no reset in between. The data is split into 40000 and 60000
    // bytes, neither a multiple of MD5's 64-byte block boundary in the case of the second, so
    // leftover bytes have to be carried over correctly.
    generator.update(bytes.constData(), 40000);
    generator.update(bytes.constData() + 40000, bytes.size() - 40000);
    EXPECT_EQ(generator.finish(), once) << "pieces give the digest of the whole";
    EXPECT_EQ(generator.finish(), kEmptyDigest) << "nothing fed after finish";
    EXPECT_EQ(once, independentDigest(bytes));
}

TEST(VTRLMD5HashGenerator, WhatCannotBeReadGivesNoDigest)
{
    FixtureTree fx;
    const QString target = fx.writeFile(fx.base() + "/target", "linked");
    ASSERT_TRUE(makeSymlink(target, fx.base() + "/link"));
    EXPECT_EQ(fileDigest(fx.base() + "/link"), independentDigest("linked")) << "a link to a file is followed";

    // The failures below give an empty string; none of them gives kEmptyDigest, which would look
    // like an empty file.
    EXPECT_EQ(fileDigest(fx.base() + "/missing"), "");
    EXPECT_EQ(fileDigest(fx.mkdir(fx.base() + "/folder")), "");
    EXPECT_EQ(VTRLMD5HashGenerator::MD5HashOfFileAtURL(QUrl("https://example.org/file")), "");
    EXPECT_EQ(VTRLMD5HashGenerator::MD5HashOfFileAtURL(QUrl()), "");

    // Nobody ever writes to the pipe: the digest must not wait for its end.
    const QString pipe = fx.base() + "/pipe";
    ASSERT_TRUE(makeFifo(pipe));
    // Opening a pipe for reading normally blocks until a writer appears, so the watchdog is set up
    // before the call that could hang.
    HangWatchdog watchdog("the digest of a named pipe");
    EXPECT_EQ(fileDigest(pipe), "");
}

TEST(VTRLMD5HashGenerator, AReadErrorGivesNoDigestRatherThanAPartialOne)
{
    // A regular file whose first read fails: this process's memory, read at address 0.
    struct stat st;
    // The entry has to count as a regular file. Otherwise its type alone could explain the empty
    // digest and the read error would go untested.
    if (::stat("/proc/self/mem", &st) != 0 || !S_ISREG(st.st_mode))
        GTEST_SKIP() << "no /proc/self/mem";
    EXPECT_EQ(fileDigest("/proc/self/mem"), "");
}

TEST(VTRLMD5HashGenerator, AFileThatCannotBeOpenedGivesNoDigest)
{
    // Root can read a file whatever its mode bits say, so the check means something only under
    // another user.
    if (!canDropPrivileges())
        GTEST_SKIP() << "needs root to drop to an unprivileged user";
    FixtureTree fx;
    const QString secret = fx.writeFile(fx.base() + "/secret", "hidden");
    fx.makeWorldWritable();
    // Mode 0 is set last, so no later step loosens it again.
    ASSERT_TRUE(setMode(secret, 0));
    // The outcome is passed back as a number, 0 for an empty digest, and judged here.
    EXPECT_EQ(runUnprivileged([&] { return fileDigest(secret).isEmpty() ? 0 : 1; }), 0);
}

TEST(VTRLMD5HashGenerator, APrefixDigestCoversTheFirstBytesOrTheWholeOfAShorterFile)
{
    FixtureTree fx;
    const QByteArray bytes = pattern(VTRLMD5HashGenerator::kReadBufferBytes + 100);
    const QUrl url = QUrl::fromLocalFile(fx.writeFile(fx.base() + "/file", bytes));
    // A limit of 0 gives the digest of nothing. The largest limit is one byte more than the buffer
    // holds, so a single buffer of data is not enough.
    for (qint64 limit :
         {qint64(0), qint64(1), qint64(64), qint64(4096), VTRLMD5HashGenerator::kReadBufferBytes + 1})
        EXPECT_EQ(VTRLMD5HashGenerator::MD5HashOfFilePrefixAtURL(url, limit),
                  independentDigest(bytes.left(limit)))
            << limit;
    EXPECT_EQ(VTRLMD5HashGenerator::MD5HashOfFilePrefixAtURL(url, 10 * bytes.size()),
              independentDigest(bytes));
    // Starts at a value that is no errno code, so ENOENT must have been stored by the call.
    int error = -1;
    EXPECT_EQ(VTRLMD5HashGenerator::MD5HashOfFilePrefixAtURL(QUrl::fromLocalFile(fx.base() + "/missing"), 64,
                                                             &error),
              "");
    EXPECT_EQ(error, ENOENT);
}

TEST(VTRLMD5HashGenerator, ACancelEndsTheReadingWithNoDigest)
{
    FixtureTree fx;
    const QUrl url = QUrl::fromLocalFile(fx.writeFile(fx.base() + "/file", pattern(1000)));
    // Set before the call, which makes the outcome independent of timing: even a file of 1000
    // bytes gives no digest.
    const std::atomic<bool> cancelled{true};
    int error = 0;
    EXPECT_EQ(VTRLMD5HashGenerator::MD5HashOfFileAtURL(url, &error, &cancelled), "");
    EXPECT_EQ(error, ECANCELED);
    const std::atomic<bool> running{false};
    // error still holds ECANCELED from the call above, so the 0 expected below shows that a
    // success overwrites it.
    EXPECT_EQ(VTRLMD5HashGenerator::MD5HashOfFileAtURL(url, &error, &running),
              independentDigest(pattern(1000)));
    EXPECT_EQ(error, 0);
}

TEST(VTRLMD5HashGenerator, AReadErrorMidFileGivesNoDigest)
{
    FixtureTree fx;
    const qsizetype block = VTRLMD5HashGenerator::kReadBufferBytes;
    const QUrl url = QUrl::fromLocalFile(fx.writeFile(fx.base() + "/file", pattern(3 * block)));
    // The hook receives a file offset and returns an errno value, with 0 for no fault. Reads from
    // offset 65536 on fail with EIO, while those before it succeed.
    VTRLMD5HashGenerator::setFileFaultsForTesting(
        [](const QByteArray&, qint64 offset) { return offset >= 65536 ? EIO : 0; });
    int error = 0;
    EXPECT_EQ(VTRLMD5HashGenerator::MD5HashOfFileAtURL(url, &error), "")
        << "never the digest of the first block";
    EXPECT_EQ(error, EIO);
    // The hook is still in place; a prefix of 64 bytes ends long before the first failing offset.
    EXPECT_EQ(VTRLMD5HashGenerator::MD5HashOfFilePrefixAtURL(url, 64), independentDigest(pattern(64)))
        << "the first bytes still read";
    // The hook is static and would reach later tests too. The checks above are EXPECTs, which do
    // not leave the test on failure, so this line is still reached.
    VTRLMD5HashGenerator::setFileFaultsForTesting({});
    EXPECT_EQ(VTRLMD5HashGenerator::MD5HashOfFileAtURL(url), independentDigest(pattern(3 * block)));
}
