// The file manager's changes to the file system: delete, move to the Trash, copy, move,
// create folders, aliases, symbolic links and empty files.
#include "core/files/VTRLFileManager.h"

#include "platform/fs/Alias.h"
#include "platform/fs/ExtendedAttributes.h"
#include "platform/fs/FileOperations.h"
#include "platform/fs/Trash.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <functional>
#include <optional>
#include <utility>

namespace Ops = platform::FileOperations;

namespace {

constexpr char kCreateDirectoryKey[] = "FILE_MANAGER_ERROR_CREATE_DIRECTORY";
constexpr char kDeleteDirectoryKey[] = "FILE_MANAGER_ERROR_DELETE_DIRECTORY";
constexpr char kDeleteFileKey[] = "FILE_MANAGER_ERROR_DELETE_FILE";
constexpr char kTrashApplicationKey[] = "FILE_MANAGER_ERROR_MOVE_APPLICATION_TO_TRASH";
constexpr char kTrashDirectoryKey[] = "FILE_MANAGER_ERROR_MOVE_DIRECTORY_TO_TRASH";
constexpr char kTrashFileKey[] = "FILE_MANAGER_ERROR_MOVE_FILE_TO_TRASH";
constexpr char kCopyDirectoryKey[] = "FILE_MANAGER_ERROR_COPY_DIRECTORY";
constexpr char kCopyFileKey[] = "FILE_MANAGER_ERROR_COPY_FILE";
constexpr char kMoveDirectoryKey[] = "FILE_MANAGER_ERROR_MOVE_DIRECTORY";
constexpr char kMoveFileKey[] = "FILE_MANAGER_ERROR_MOVE_FILE";
constexpr char kCreateAliasKey[] = "FILE_MANAGER_ERROR_CREATE_ALIAS";
constexpr char kCreateSymlinkKey[] = "FILE_MANAGER_ERROR_CREATE_SYMLINK";
constexpr char kTouchFileKey[] = "FILE_MANAGER_ERROR_TOUCH_FILE";

// Permissions of new files and folders, less the process's umask.
constexpr mode_t kNewItemMode = 0777;
// The transaction options under which single items never fall back to the helper tool.
constexpr int kOptionsWithoutFallBack = VTRLFileManagerTransaction::ProceedAskUntilFailure;

QByteArray nativePath(const QUrl& url)
{
    return QFile::encodeName(url.toLocalFile());
}

QString because(int error)
{
    return VTRLFileManagerError::systemReasonForError(error);
}

// The system refused for lack of rights: what root could do instead.
bool lacksRights(int error)
{
    return error == EACCES || error == EPERM;
}

// An item inside a Trash is there already.
bool isInTrash(const QUrl& url)
{
    return platform::trashContaining(nativePath(url)).has_value();
}

// A batch's answer once the tool took over its rest: 1 only when the items before went
// too; a negative code of the tool (no authorization, a dismissed password dialog)
// passes through, since it says why.
int batchResult(bool everyOneBefore, int toolResult)
{
    if (toolResult < 0)
        return toolResult;
    return everyOneBefore && toolResult == VTRLFileManagerResult::Done ? VTRLFileManagerResult::Done
                                                                       : VTRLFileManagerResult::Failed;
}

QList<QUrl> withoutRepeats(const QList<QUrl>& urls)
{
    QList<QUrl> result;
    QSet<QUrl> seen;
    for (const QUrl& url : urls) {
        if (!seen.contains(url)) {
            seen.insert(url);
            result.append(url);
        }
    }
    return result;
}

} // namespace

class VTRLFileManager::OperationRecord
{
public:
    // The message's key, asked when a failure is told: some name what the item is then.
    using Key = std::function<const char*()>;
    // Arguments of the message after the item's shown path, made only for a failure.
    using MoreArguments = std::function<QStringList()>;

    OperationRecord(VTRLFileManager& manager, Key key, const QUrl& item, MoreArguments more = {})
        : m_manager(manager), m_key(std::move(key)), m_item(item), m_more(std::move(more))
    {}
    OperationRecord(VTRLFileManager& manager, const char* key, const QUrl& item, MoreArguments more = {})
        : OperationRecord(manager, Key([key] { return key; }), item, std::move(more))
    {}

    // Records the failure with the system's reason for `error` (none for 0) and answers
    // `code`. The item's shown path is worked out only here: most operations succeed,
    // and a batch should not pay for texts nobody reads.
    int operator()(int code, int error = 0) const
    {
        const QString shown = localizedPath(m_item);
        QStringList arguments{shown};
        if (m_more)
            arguments += m_more();
        m_manager.recordError(QString::fromLatin1(m_key()), arguments, code, shown, m_item.toLocalFile(),
                              because(error));
        return code;
    }

    // The code of the current transaction when it refuses to let the operation go on,
    // recorded as the operation's failure; empty when it may go on.
    std::optional<int> refusal() const
    {
        const std::optional<int> code = m_manager.transactionRefusal();
        if (code)
            (*this)(*code);
        return code;
    }

private:
    VTRLFileManager& m_manager;
    Key m_key;
    QUrl m_item;
    MoreArguments m_more;
};

int VTRLFileManager::deleteItemsAtURLs(const QList<QUrl>& urls)
{
    if (const auto refusal = transactionRefusal())
        return *refusal;
    QList<QUrl> remaining = withoutRepeats(urls);
    bool everyOne = true;
    while (!remaining.isEmpty()) {
        const int error = Ops::removeItem(nativePath(remaining.front()));
        if (lacksRights(error))
            return batchResult(everyOne, deleteItemsAtURLsWithAuthorization(remaining));
        everyOne = everyOne && error == 0;
        remaining.removeFirst();
    }
    return everyOne ? VTRLFileManagerResult::Done : VTRLFileManagerResult::Failed;
}

int VTRLFileManager::moveFilesAtURLsToTrash(const QList<QUrl>& urls)
{
    QList<QUrl> remaining = withoutRepeats(urls);
    if (remaining.isEmpty())
        return VTRLFileManagerResult::Failed;
    const platform::TrashOwner owner = platform::TrashOwner::currentUser();
    platform::TrashBatch batch;
    std::optional<int> refusal;
    bool everyOne = true;
    while (!remaining.isEmpty()) {
        const QUrl url = remaining.front();
        if (!isInTrash(url)) {
            if (const auto code = transactionRefusal()) {
                refusal = code;
            } else {
                const int error = Ops::itemExists(nativePath(url))
                                      ? platform::moveToTrash(nativePath(url), owner, nullptr, &batch)
                                      : ENOENT;
                if (lacksRights(error))
                    return batchResult(everyOne, moveFilesToTrashWithAuthorization(remaining));
                everyOne = everyOne && error == 0;
            }
        }
        remaining.removeFirst();
    }
    if (refusal)
        return *refusal;
    return everyOne ? VTRLFileManagerResult::Done : VTRLFileManagerResult::Failed;
}

int VTRLFileManager::createDirectoryAtURL(const QUrl& url)
{
    const OperationRecord record(*this, kCreateDirectoryKey, url);
    if (const auto refusal = record.refusal())
        return *refusal;
    const int error = Ops::createDirectory(nativePath(url), kNewItemMode);
    if (error == 0)
        return VTRLFileManagerResult::Done;
    if (lacksRights(error))
        return createDirectoryAtURLWithAuthorization(url);
    return record(VTRLFileManagerResult::Failed, error);
}

int VTRLFileManager::createDirectoryAtURLWithIntermediateDirectories(const QUrl& url)
{
    if (const auto refusal = transactionRefusal())
        return *refusal;
    const QStringList components = url.toLocalFile().split(u'/', Qt::SkipEmptyParts);
    QString path;
    for (const QString& component : components) {
        path += u'/' + component;
        const QUrl prefix = QUrl::fromLocalFile(path);
        if (fileExistsAtURL(prefix))
            continue;
        const int result = createDirectoryAtURL(prefix);
        if (result != VTRLFileManagerResult::Done)
            return result;
    }
    return VTRLFileManagerResult::Done;
}

int VTRLFileManager::deleteItemAtURL(const QUrl& url)
{
    const OperationRecord record(
        *this, [&] { return isDirectoryAtURL(url) ? kDeleteDirectoryKey : kDeleteFileKey; }, url);
    if (const auto refusal = record.refusal())
        return *refusal;
    const int error = Ops::removeItem(nativePath(url));
    if (error == 0)
        return VTRLFileManagerResult::Done;
    if (lacksRights(error) && currentTransactionOptions() != kOptionsWithoutFallBack)
        return deleteItemAtURLWithAuthorization(url);
    return record(VTRLFileManagerResult::Failed, error);
}

int VTRLFileManager::moveFileAtURLToTrash(const QUrl& url)
{
    if (isInTrash(url))
        return VTRLFileManagerResult::Done;
    const OperationRecord record(
        *this,
        [&] {
            return isApplicationAtURL(url) ? kTrashApplicationKey
                   : isDirectoryAtURL(url) ? kTrashDirectoryKey
                                           : kTrashFileKey;
        },
        url);
    if (const auto refusal = record.refusal())
        return *refusal;
    const QByteArray path = nativePath(url);
    if (!Ops::itemExists(path))
        return record(VTRLFileManagerResult::Failed, ENOENT);
    // The moves of one transaction share what they find of the mount table and the Trash.
    const std::shared_ptr<VTRLFileManagerTransaction> transaction = currentTransaction();
    const int error = platform::moveToTrash(path, platform::TrashOwner::currentUser(), nullptr,
                                            transaction ? &transaction->trashBatch() : nullptr);
    if (error == 0)
        return VTRLFileManagerResult::Done;
    if (lacksRights(error) && currentTransactionOptions() != kOptionsWithoutFallBack)
        return moveFileToTrashWithAuthorization(url);
    return record(VTRLFileManagerResult::Failed, error);
}

int VTRLFileManager::copyFileAtURL(const QUrl& source, const QUrl& toURL)
{
    const OperationRecord record(
        *this, [&] { return isDirectoryAtURL(source) ? kCopyDirectoryKey : kCopyFileKey; }, source,
        [&] { return QStringList{localizedPath(toURL)}; });
    if (const auto refusal = record.refusal())
        return *refusal;
    // An empty file is made rather than copied, unless it carries attributes (an
    // alias is an empty file whose attributes are its whole content).
    if (fileExistsAtURL(source) && !isDirectoryAtURL(source) && sizeOfFileAtURL(source) == 0) {
        const std::optional<QStringList> attributes =
            platform::ExtendedAttributes::list(source.toLocalFile());
        if (attributes && attributes->isEmpty())
            return touchFileAtURL(toURL);
    }
    const int error = Ops::copyItem(nativePath(source), nativePath(toURL));
    if (error == 0)
        return VTRLFileManagerResult::Done;
    if (lacksRights(error))
        return copyFileAtURLWithAuthorization(source, toURL);
    return record(VTRLFileManagerResult::Failed, error);
}

int VTRLFileManager::moveFileAtURL(const QUrl& source, const QUrl& toURL)
{
    const OperationRecord record(
        *this, [&] { return isDirectoryAtURL(source) ? kMoveDirectoryKey : kMoveFileKey; }, source,
        [&] { return QStringList{localizedPath(toURL)}; });
    if (record.refusal())
        return VTRLFileManagerResult::Failed;
    // A missing source fails (it is not "moved" by making an empty destination), and an
    // empty file moves like any other.
    const int error = Ops::moveItem(nativePath(source), nativePath(toURL));
    if (error == 0)
        return VTRLFileManagerResult::Done;
    return record(VTRLFileManagerResult::Failed, error);
}

int VTRLFileManager::createAliasAtURL(const QUrl& alias, const QUrl& targetURL)
{
    const OperationRecord record(*this, kCreateAliasKey, alias,
                                 [&] { return QStringList{localizedPath(targetURL)}; });
    if (const auto refusal = record.refusal())
        return *refusal;
    // The target must exist; an item at the alias's path is never emptied to make it.
    if (!fileExistsAtURL(targetURL))
        return record(VTRLFileManagerResult::Failed, ENOENT);
    if (fileExistsAtURL(alias))
        return record(VTRLFileManagerResult::Failed, EEXIST);
    if (const int error = platform::Alias::createAlias(alias.toLocalFile(), targetURL.toLocalFile()))
        return record(VTRLFileManagerResult::Failed, error);
    return VTRLFileManagerResult::Done;
}

int VTRLFileManager::createSymlinkAtURL(const QUrl& link, const QUrl& targetURL, bool isRelativePath)
{
    const QString text = isRelativePath ? targetURL.path(QUrl::FullyDecoded) : targetURL.toLocalFile();
    const OperationRecord record(*this, kCreateSymlinkKey, link, [&] {
        return QStringList{isRelativePath ? text : localizedPath(targetURL)};
    });
    if (const auto refusal = record.refusal())
        return *refusal;
    if (text.isEmpty())
        return record(VTRLFileManagerResult::Failed, EINVAL);
    if (const int error = Ops::createSymbolicLink(nativePath(link), QFile::encodeName(text)))
        return record(VTRLFileManagerResult::Failed, error);
    return VTRLFileManagerResult::Done;
}

int VTRLFileManager::touchFileAtURL(const QUrl& url)
{
    const OperationRecord record(*this, kTouchFileKey, url);
    if (const auto refusal = record.refusal())
        return *refusal;
    // Only creates: an existing item (a link included) fails, atomically; as root too,
    // where the tool's "--mkfile" creates exclusively as well.
    const int error = Ops::touchFile(nativePath(url), Ops::Touch::CreateOnly, kNewItemMode);
    if (error == 0)
        return VTRLFileManagerResult::Done;
    if (error == EACCES && currentTransactionOptions() != kOptionsWithoutFallBack)
        return runHelperCommand({QStringLiteral("--mkfile"), url.toLocalFile()});
    return record(VTRLFileManagerResult::Failed, error);
}
