#include "core/search/engine/PrefixDigestReaders.h"
#include "core/search/engine/VTRLFileInfo.h"

#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

struct File
{
    std::string path; // native
    quint64 size;
};

std::optional<QString> readHere(const File& file)
{
    return VTRLFileInfo::preliminaryMD5HashOfFile(QByteArray::fromStdString(file.path), file.size);
}

// More files than may wait to be read, so that the walk's side waits for room on the way.
// Every third file shares its first bytes with the one before it and differs after them;
// sizes vary.
std::vector<File> makeFiles(const FixtureTree& fx, size_t count)
{
    std::vector<File> files;
    files.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        QByteArray bytes = QByteArray::number(qulonglong(i % 3 == 2 ? i - 1 : i)).repeated(70);
        bytes += QByteArray::number(qulonglong(i));
        const QString path =
            fx.writeFile(fx.base() + QStringLiteral("/files/d%1/f%2").arg(i % 50).arg(i), bytes);
        files.push_back({QFile::encodeName(path).toStdString(), quint64(bytes.size())});
    }
    return files;
}

} // namespace

TEST(PrefixDigestReaders, EveryTakeAnswersWhatReadingTheFileThenWouldAnswer)
{
    FixtureTree fx(QDir::tempPath());
    const std::vector<File> files = makeFiles(fx, PrefixDigestReaders::kMostWaiting * 3 / 2 + 600);
    const File missing{QFile::encodeName(fx.base() + "/files/missing").toStdString(), 100};
    const File empty{QFile::encodeName(fx.writeFile(fx.base() + "/files/empty")).toStdString(), 0};

    PrefixDigestReaders readers(3, nullptr);
    const auto check = [&](const File& file) {
        const std::optional<QString> digest = readers.take(file.path, file.size);
        ASSERT_TRUE(digest.has_value()) << file.path;
        EXPECT_EQ(*digest, *readHere(file)) << file.path;
    };
    // As the search goes: each file taken a few files after it was handed over, often
    // while a reader has it in hand. Every seventh file is never handed over (the taker
    // reads it); one is handed over twice.
    const size_t lag = 3;
    const size_t stepwise = files.size() / 3;
    for (size_t i = 0; i < stepwise; ++i) {
        if (i % 7 != 0)
            readers.readAhead(files[i].path, files[i].size);
        if (i == 4)
            readers.readAhead(files[1].path, files[1].size);
        if (i >= lag)
            check(files[i - lag]);
    }
    for (size_t i = stepwise - lag; i < stepwise; ++i)
        check(files[i]);
    // Then more handed over at once than may wait (the handing side waits for room), and
    // taken after.
    for (size_t i = stepwise; i < files.size(); ++i)
        if (i % 7 != 0)
            readers.readAhead(files[i].path, files[i].size);
    readers.readAhead(missing.path, missing.size);
    readers.readAhead(empty.path, empty.size);
    for (size_t i = stepwise; i < files.size(); ++i)
        check(files[i]);
    // Files 1 and 2 share their first bytes; 3 does not.
    EXPECT_EQ(*readHere(files[1]), *readHere(files[2]));
    EXPECT_NE(*readHere(files[2]), *readHere(files[3]));
    EXPECT_EQ(readers.take(missing.path, missing.size), std::nullopt);
    EXPECT_EQ(readers.take(empty.path, empty.size), std::optional<QString>(QString()));
    // Taken once already: read again, same answer.
    EXPECT_EQ(readers.take(files[5].path, files[5].size), readHere(files[5]));
}

TEST(PrefixDigestReaders, AStopOrACancelLeavesNoOneWaiting)
{
    FixtureTree fx(QDir::tempPath());
    const std::vector<File> files = makeFiles(fx, PrefixDigestReaders::kMostWaiting + 600);

    // Destroyed with digests read ahead that no one took, some not read yet.
    {
        PrefixDigestReaders readers(1, nullptr);
        for (const File& file : files)
            readers.readAhead(file.path, file.size);
    }

    // Cancelled while the walk's side hands files over: handing over returns, and each take
    // answers (nothing, for a file whose reading the cancel skipped) instead of waiting.
    std::atomic<bool> cancel{false};
    PrefixDigestReaders readers(1, &cancel);
    for (size_t i = 0; i < files.size(); ++i) {
        if (i == files.size() / 2)
            cancel = true;
        readers.readAhead(files[i].path, files[i].size);
    }
    for (const File& file : files) {
        const std::optional<QString> digest = readers.take(file.path, file.size);
        if (digest) {
            EXPECT_EQ(*digest, *readHere(file)) << file.path;
        }
    }
}
