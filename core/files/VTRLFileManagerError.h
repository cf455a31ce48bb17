#pragma once

#include <QString>

// One failure of a file-manager operation, as the user is told about it. Immutable;
// copies are cheap.
class VTRLFileManagerError
{
public:
    // A record without texts and with code 1.
    VTRLFileManagerError() = default;
    // A record with the full message shown to the user (already localized and
    // formatted), the operation's result code and the path the message is about (as the
    // user is shown it). The reason is derived from the code. Optionally the item's real
    // path and the system's own words for the failure (the errno text, or what the
    // platform said).
    VTRLFileManagerError(const QString& description, int code, const QString& file,
                         const QString& realPath = {}, const QString& systemReason = {});

    static VTRLFileManagerError errorWithDescriptionString(const QString& description, int code,
                                                           const QString& file)
    {
        return VTRLFileManagerError(description, code, file);
    }

    // The system's words for an errno ("No such file or directory"); null for 0.
    static QString systemReasonForError(int error);

    int code() const { return m_code; }
    QString description() const { return m_description; }
    // The localized reason for the code (reasonForCode()).
    QString reason() const { return m_reason; }
    // The localized reason for a result code: -3 still running as administrator, -2
    // cancelled, -1 authorization failed, 0 operation failed; null for any other code.
    static QString reasonForCode(int code);
    // The path the message is about, localized as the user is shown it.
    QString file() const { return m_file; }
    // The item's path on the disk; null when the record names none.
    QString realPath() const { return m_realPath; }
    // Why the system refused, in its own words; null when it gave none (a refused
    // authorization, a transaction that stopped the operation).
    QString systemReason() const { return m_systemReason; }

private:
    int m_code = 1;
    QString m_description;
    QString m_reason;
    QString m_file;
    QString m_realPath;
    QString m_systemReason;
};
