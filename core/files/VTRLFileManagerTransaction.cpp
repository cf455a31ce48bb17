/*
 * Keeps a transaction's failures and decides from them what may still run. addError() sets the
 * code that shouldProceed() and shouldAuthorize() test, under one mutex.
 */
#include "core/files/VTRLFileManagerTransaction.h"

QList<VTRLFileManagerError> VTRLFileManagerTransaction::errors() const
{
    std::lock_guard lock(m_mutex);
    return m_errors;
}

int VTRLFileManagerTransaction::firstErrorCode() const
{
    std::lock_guard lock(m_mutex);
    return m_firstErrorCode;
}

void VTRLFileManagerTransaction::addError(const VTRLFileManagerError& error)
{
    std::lock_guard lock(m_mutex);
    m_errors.append(error);
    // A privileged step that failed, was cancelled, or still runs past its time-out.
    if (error.code() == -1 || error.code() == -2 || error.code() == -3)
        m_firstErrorCode = error.code();
}

bool VTRLFileManagerTransaction::shouldProceed(int* code) const
{
    std::lock_guard lock(m_mutex);
    // Plain failures (code 0) leave m_firstErrorCode at 1 and so stop nothing.
    if (m_options != StopAtFailure || m_firstErrorCode == 1)
        return true;
    if (code)
        *code = m_firstErrorCode;
    return false;
}

bool VTRLFileManagerTransaction::shouldAuthorize(int* code) const
{
    std::lock_guard lock(m_mutex);
    // After a -2, option 1 refuses here although shouldProceed() still answers true; option 2
    // passes both.
    if (m_options == ProceedAlwaysAsk || m_firstErrorCode == 1)
        return true;
    if (code)
        *code = m_firstErrorCode;
    return false;
}
