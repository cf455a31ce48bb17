#pragma once

#include "core/files/VTRLFileManagerError.h"
#include "platform/fs/Trash.h"

#include <QList>

#include <mutex>

// A group of file-manager operations that share one authorization and collect their
// failures. Opened and closed through VTRLFileManager; whoever keeps the object may
// read it after it was closed. Safe to use from several threads.
class VTRLFileManagerTransaction
{
public:
    // The transaction's rule for going on and for asking for privileges.
    enum AuthorizationOptions : int
    {
        // Every operation runs; privileges are asked for only until one privileged
        // step failed or was cancelled. Single-item deletes and moves to the Trash
        // never fall back to the helper tool.
        ProceedAskUntilFailure = 1,
        // Every operation runs and may ask for privileges, also after a cancellation.
        ProceedAlwaysAsk = 2,
        // The first failed or cancelled privileged step refuses every later operation
        // and authorization with its code.
        StopAtFailure = 3,
    };

    // Options 1, no errors, code 1.
    VTRLFileManagerTransaction() = default;
    // Options other than 1, 2 and 3 behave like 1.
    explicit VTRLFileManagerTransaction(int authorizationOptions) : m_options(authorizationOptions) {}
    VTRLFileManagerTransaction(const VTRLFileManagerTransaction&) = delete;
    VTRLFileManagerTransaction& operator=(const VTRLFileManagerTransaction&) = delete;

    int authorizationOptions() const { return m_options; }
    // Every record added while the transaction was open, in order.
    QList<VTRLFileManagerError> errors() const;
    // 1 while no record with code -1, -2 or -3 was added, else the latest such code.
    int firstErrorCode() const;

    void addError(const VTRLFileManagerError& error);

    // Whether an operation may go on; when not, *code (may be null) receives the code
    // it answers.
    bool shouldProceed(int* code) const;
    // Whether a privileged step may ask for an authorization; when not, *code (may be
    // null) receives the code it answers.
    bool shouldAuthorize(int* code) const;

    // What the transaction's moves to the Trash found of the mount table and the Trash
    // folders, for its later moves.
    platform::TrashBatch& trashBatch() { return m_trashBatch; }

private:
    const int m_options = ProceedAskUntilFailure;
    mutable std::mutex m_mutex;
    QList<VTRLFileManagerError> m_errors;
    int m_firstErrorCode = 1;
    platform::TrashBatch m_trashBatch;
};
