#pragma once

#include "core/search/engine/VTRLPathInfo.h"

#include <QByteArray>

#include <atomic>
#include <optional>
#include <vector>

// The fingerprints of a plain file: its size as a decimal number ("1234"), the MD5 of
// its first 64 bytes, and the MD5 of all of it (VTRLMD5HashGenerator; read in blocks, the
// run's cancel flag tested before each). A file of size 0 has the empty text for both
// hashes without being read. A file that cannot be opened or read to its end has no
// hash (nullopt, not kept: a later request tries again); nor has one whose reading was
// cancelled, since part of a file is never digested as if it were all of it. An alias,
// which stands for another item and is never a copy of one, has no full hash.
class VTRLFileInfo : public VTRLPathInfo
{
public:
    // Bytes the preliminary hash covers.
    static constexpr qint64 kPreliminaryBytes = 64;
    // The first and the largest block compareContents() reads of each file at a time: the
    // blocks double from the one to the other, so that files that differ soon after a
    // common header are not read much further.
    static constexpr qint64 kFirstCompareBlockBytes = 16 * 1024;
    static constexpr qint64 kCompareBlockBytes = 256 * 1024;

    // What a side-by-side reading of two files found.
    enum class Comparison
    {
        Same,             // both read to their ends, holding the same bytes
        Different,        // a byte differs (neither is read further)
        FirstUnreadable,  // the first cannot be opened or read, or does not hold `size` bytes
        SecondUnreadable, // the same of the second
        Cancelled,        // the cancel flag was set before the reading ended
    };

    // `filesize`, when known (the walk read it), spares reading it again.
    VTRLFileInfo(const QUrl& url, std::shared_ptr<VTRLDuplicateFilesSearchContext> context,
                 std::optional<quint64> filesize = std::nullopt);
    VTRLFileInfo(const QString& path, std::shared_ptr<VTRLDuplicateFilesSearchContext> context,
                 std::optional<quint64> filesize = std::nullopt);

    // The size in bytes, read when the walk did not give it (0 when it cannot be read).
    quint64 filesize();

    // The preliminary hash, when the caller read it already.
    void setPreliminaryMD5Hash(const QString& digest) { m_preliminaryMD5Hash = digest; }
    // The preliminary hash of the file at `path` of `size` bytes, as preliminaryMD5Hash()
    // computes it, without an info.
    static std::optional<QString> preliminaryMD5HashOfFile(const QString& path, quint64 size);
    // The same for the file at a native path (its bytes).
    static std::optional<QString> preliminaryMD5HashOfFile(const QByteArray& nativePath, quint64 size);

    std::optional<QString> identifier() override;
    std::optional<QString> preliminaryMD5Hash() override;
    std::optional<QString> MD5Hash() override;
    bool hasSameContentsAs(const VTRLPathInfo& other) const override;

    // Reads two regular files (native paths) of `size` bytes side by side, in blocks of
    // kFirstCompareBlockBytes growing to kCompareBlockBytes, and stops at the first block
    // that differs, so files that
    // part early cost little. A file that holds more or fewer bytes than `size` (it
    // changed since its size was taken) counts as unreadable. The cancel flag (may be
    // null) is tested before each block; the read faults of VTRLMD5HashGenerator's tests
    // apply before each read of either file. `blocks` (may be null) is room for the blocks
    // that a caller comparing many files keeps from one call to the next.
    static Comparison compareContents(const QByteArray& first, const QByteArray& second, quint64 size,
                                      const std::atomic<bool>* cancel, std::vector<char>* blocks = nullptr);

private:
    std::optional<quint64> m_filesize;
    std::optional<QString> m_preliminaryMD5Hash;
    std::optional<QString> m_MD5Hash;
};
