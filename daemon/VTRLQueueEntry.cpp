/*
 * Decodes one binary event record into an entry. A single bounds-checked walk over the record's
 * arguments serves both the constructor, which collects strings from it, and recordLength(), which
 * needs just the distance covered.
 */
#include "daemon/VTRLQueueEntry.h"

#include "core/Classes/Additions/StringAdditions.h"

#include <QByteArray>

#include <cstring>
#include <optional>

namespace {

// The constructor reads the event type from here but not the pid, which its caller passes in.
constexpr std::size_t kHeaderBytes = 8; // event type, pid

// Copies the bytes because a value may sit at an odd address, after an argument of odd length;
// byte order is the machine's own.
std::uint16_t readUInt16(const char* at)
{
    std::uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

bool isStringArgument(std::uint16_t type)
{
    return type >= 1 && type <= 3;
}

// Walks the arguments of the record at `buffer`, calling `visit(type, data, length)` for each;
// answers the record's length, or 0 when it runs past `size`.
template <typename Visit> std::size_t walkArguments(const char* buffer, std::size_t size, Visit visit)
{
    // Keeps `at` no greater than `size` from the start, so the unsigned subtractions below cannot
    // wrap.
    if (size < kHeaderBytes)
        return 0;
    std::size_t at = kHeaderBytes;
    for (;;) {
        if (size - at < 2)
            return 0;
        const std::uint16_t type = readUInt16(buffer + at);
        // The end marker is a bare type with no length after it: a record with one 5-byte argument
        // is 8 + 4 + 5 + 2 = 19 bytes long.
        if (type == VTRLQueueEntry::Record::kEndMarker)
            return at + 2;
        if (size - at < 4)
            return 0;
        const std::uint16_t length = readUInt16(buffer + at + 2);
        if (size - at - 4 < length)
            return 0;
        // Arguments ahead of a cut have already been visited when the walk answers 0.
        visit(type, buffer + at + 4, length);
        at += 4 + std::size_t(length);
    }
}

} // namespace

VTRLQueueEntry::VTRLQueueEntry(const QString& applicationPath, const char* buffer, std::size_t bufferSize,
                               std::int32_t pid)
    : m_applicationPath(applicationPath), m_processID(pid)
{
    if (!buffer || bufferSize < kHeaderBytes)
        return;
    std::memcpy(&m_eventType, buffer, sizeof m_eventType);
    int strings = 0;
    walkArguments(buffer, bufferSize, [&](std::uint16_t type, const char* data, std::uint16_t length) {
        if (!isStringArgument(type) || strings >= 2)
            return;
        // The text ends at the first NUL or, without one, at the argument's length.
        const void* nul = std::memchr(data, '\0', length);
        const qsizetype size = nul ? qsizetype(static_cast<const char*>(nul) - data) : qsizetype(length);
        // A string that is not valid UTF-8 is none, and still counts as one of the two.
        QString text;
        // An empty string must not be stored as null, which would read as "none".
        if (const std::optional<QString> decoded =
                StringAdditions::stringWithData(QByteArrayView(data, size)))
            text = decoded->isNull() ? QStringLiteral("") : *decoded;
        (strings++ == 0 ? m_firstArgument : m_secondArgument) = text;
        if (type == Record::kFolderPathArgument)
            m_itemKind = ItemKind::Folder;
        else if (type == Record::kOtherPathArgument)
            m_itemKind = ItemKind::Other;
    });
}

std::size_t VTRLQueueEntry::recordLength(const char* buffer, std::size_t size)
{
    return walkArguments(buffer, size, [](std::uint16_t, const char*, std::uint16_t) {});
}

const QString& VTRLQueueEntry::currentFilePath() const
{
    return m_eventType == Record::kItemRenamed ? m_secondArgument : m_firstArgument;
}
