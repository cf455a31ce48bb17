#include "files/VTRLFileManagerError.h"

#include "support/CoreBundle.h"

namespace {

QString reasonForCode(int code)
{
    switch (code) {
    case -2: return VTRLCoreLocalizedString(QStringLiteral("FILE_MANAGER_ERROR_AUTHORIZATION_CANCELLED"));
    case -1: return VTRLCoreLocalizedString(QStringLiteral("FILE_MANAGER_ERROR_AUTHORIZATION_FAILED"));
    case 0: return VTRLCoreLocalizedString(QStringLiteral("FILE_MANAGER_ERROR_OPERATION_FAILED"));
    default: return {};
    }
}

} // namespace

VTRLFileManagerError::VTRLFileManagerError(const QString& description, int code, const QString& file)
    : m_code(code), m_description(description), m_reason(reasonForCode(code)), m_file(file)
{
}
