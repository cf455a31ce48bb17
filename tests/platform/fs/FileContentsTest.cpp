/*
 * Checks that haveSameContents() says yes to two files just when they can be read to the end and
 * agree in every byte. pattern() supplies the bytes, writeFile() puts them on disk and native()
 * turns the paths into the encoded form the comparison takes.
 */
#include "platform/fs/FileContents.h"

#include "tests/support/FileSystemFixtures.h"
#include "tests/support/FixtureTree.h"

#include <QFile>

#include <gtest/gtest.h>

using platform::haveSameContents;

namespace {

// Bytes that differ from block to block.
QByteArray pattern(qsizetype size, int seed = 0)
{
    // The array starts uninitialized and the loop fills it. The i / 4096 term shifts the sequence:
    // with seed 0, byte 0 is 0 and byte 4096 is (126976 + 1) % 251 = 222, so one block compared
    // with another would not pass as equal.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 4096 + seed) % 251);
    return bytes;
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

} // namespace

TEST(FileContents, SameContentsOnlyWhenEveryByteAgrees)
{
    FixtureTree fx;
    const qsizetype size = 3 * 65536 + 17; // past several blocks, ending in a short one
    const QByteArray bytes = pattern(size);
    QByteArray lastByte = bytes;
    // Flipping the lowest bit is sure to change the byte and keeps the size, so the difference
    // shows up only in the contents.
    lastByte[size - 1] = char(lastByte[size - 1] ^ 1);
    QByteArray secondBlock = bytes;
    secondBlock[65536] = char(secondBlock[65536] ^ 1);
    const QString original = fx.writeFile(fx.base() + "/original", bytes);
    const struct
    {
        const char* name;
        QByteArray other;
        bool same;
    } cases[] = {
        {"a copy", bytes, true},
        {"the last byte differs", lastByte, false},
        {"a byte of the second block differs", secondBlock, false},
        {"one byte longer", bytes + "x", false},
        {"one byte shorter", bytes.left(size - 1), false},
    };
    for (const auto& c : cases) {
        const QString other = fx.writeFile(fx.base() + "/other", c.other);
        EXPECT_EQ(haveSameContents(native(original), native(other)), c.same) << c.name;
        EXPECT_EQ(haveSameContents(native(other), native(original)), c.same) << c.name << " (turned round)";
    }
    const QString empty = fx.writeFile(fx.base() + "/empty", {});
    EXPECT_TRUE(haveSameContents(native(empty), native(fx.writeFile(fx.base() + "/empty2", {}))));
}

TEST(FileContents, WhatCannotBeComparedToTheEndIsNeverTheSame)
{
    FixtureTree fx;
    const QString a = fx.writeFile(fx.base() + "/a", pattern(1000));
    const QString b = fx.writeFile(fx.base() + "/b", pattern(1000));
    EXPECT_FALSE(haveSameContents(native(a), native(fx.base() + "/missing")));
    EXPECT_FALSE(haveSameContents(native(fx.mkdir(fx.base() + "/folder")), native(fx.base() + "/folder")));
    ASSERT_TRUE(makeFifo(fx.base() + "/pipe"));
    EXPECT_FALSE(haveSameContents(native(fx.base() + "/pipe"), native(fx.base() + "/pipe")))
        << "a pipe is never read (nor waited on)";
    // Both files hold the same bytes, so the false here can come only from the flag, as the second
    // call shows.
    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(haveSameContents(native(a), native(b), &cancelled)) << "a cancelled comparison says nothing";
    const std::atomic<bool> running{false};
    EXPECT_TRUE(haveSameContents(native(a), native(b), &running));
}
