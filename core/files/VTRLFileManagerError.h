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
    // formatted), the operation's result code and the path the message is about. The
    // reason is derived from the code.
    VTRLFileManagerError(const QString& description, int code, const QString& file);

    static VTRLFileManagerError errorWithDescriptionString(const QString& description, int code,
                                                           const QString& file)
    {
        return VTRLFileManagerError(description, code, file);
    }

    int code() const { return m_code; }
    QString description() const { return m_description; }
    // The localized reason for the code (-2 cancelled, -1 authorization failed, 0
    // operation failed); null for any other code.
    QString reason() const { return m_reason; }
    QString file() const { return m_file; }

private:
    int m_code = 1;
    QString m_description;
    QString m_reason;
    QString m_file;
};
