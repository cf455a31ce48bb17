/*
 * Builds the texts that a failure record carries. The constructor looks the reason up from the
 * code once and stores it, so a record keeps the wording it was made with.
 */
#include "core/files/VTRLFileManagerError.h"

#include "core/support/CoreBundle.h"

#include <cstring>

QString VTRLFileManagerError::reasonForCode(int code)
{
    switch (code) {
    case -3:
        return VTRLCoreLocalizedString(QStringLiteral("FILE_MANAGER_ERROR_STILL_RUNNING"));
    case -2:
        return VTRLCoreLocalizedString(QStringLiteral("FILE_MANAGER_ERROR_AUTHORIZATION_CANCELLED"));
    case -1:
        return VTRLCoreLocalizedString(QStringLiteral("FILE_MANAGER_ERROR_AUTHORIZATION_FAILED"));
    case 0:
        return VTRLCoreLocalizedString(QStringLiteral("FILE_MANAGER_ERROR_OPERATION_FAILED"));
    default:
        return {};
    }
}

VTRLFileManagerError::VTRLFileManagerError(const QString& description, int code, const QString& file,
                                           const QString& realPath, const QString& systemReason)
    : m_code(code), m_description(description), m_reason(reasonForCode(code)), m_file(file),
      m_realPath(realPath), m_systemReason(systemReason)
{}

QString VTRLFileManagerError::systemReasonForError(int error)
{
    // strerror(0) still returns a text, so 0 is answered with a null string first. The message is
    // in the locale's encoding, hence fromLocal8Bit().
    return error == 0 ? QString() : QString::fromLocal8Bit(std::strerror(error));
}
