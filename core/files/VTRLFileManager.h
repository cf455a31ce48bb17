#pragma once

#include "core/files/VTRLFileManagerError.h"
#include "core/files/VTRLFileManagerTransaction.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace platform {
class Authorization;
struct PrivilegedRunResult;
} // namespace platform

// Results of every operation that changes something.
namespace VTRLFileManagerResult {
constexpr int Done = 1;
constexpr int Failed = 0;                  // without privileges, or the privileged operation failed
constexpr int AuthorizationFailed = -1;    // refused, or the program could not be started
constexpr int AuthorizationCancelled = -2; // the user dismissed the password dialog
// The privileged run outlived its time-out and was left running as root: it may still
// change files after the operation answered.
constexpr int StillRunning = -3;
} // namespace VTRLFileManagerResult

// The one object through which the system changes the file system, and asks about it.
//
// Changes first try with the user's own rights; what needs root goes through the
// privileged helper tool VantrelCoreHelper, which lies beside the core library. Every
// change answers 1 done, 0 failed, -1 privileged run or authorization failed, -2
// authorization cancelled, -3 privileged run still running after its time-out, or the
// code of an open transaction that refused it.
//
// Transactions group operations: while one is open, failures are recorded in it (and
// in every outer one), and privileged runs share one authorization that is freed when
// the outermost transaction ends. Outside transactions nothing is recorded and each
// privileged run authorizes on its own. A transaction applies to operations from any
// thread, so callers run one transaction at a time. The transaction stack and the
// authorization are guarded by one mutex that is never held across a file operation,
// a privileged run or a password prompt.
class VTRLFileManager
{
public:
    // The shared instance, created on first use (from any thread). It lives until the
    // process ends, since any thread may hold it at any time.
    static VTRLFileManager* sharedInstance();
    // For tests, once no other thread can hold the instance: ends every open transaction,
    // frees the authorization and deletes the shared instance; the next sharedInstance()
    // makes a new one.
    static void destroy();

    VTRLFileManager(const VTRLFileManager&) = delete;
    VTRLFileManager& operator=(const VTRLFileManager&) = delete;

    // ---- Transactions ----------------------------------------------------------------

    // The innermost open transaction, or null.
    std::shared_ptr<VTRLFileManagerTransaction> currentTransaction() const;
    // Opens a transaction inside the current one and answers it (the stack keeps it
    // until endTransaction()).
    std::shared_ptr<VTRLFileManagerTransaction> beginTransactionWithAuthorizationOptions(int options);
    // Closes the innermost transaction; closing the last one frees the authorization.
    void endTransaction();
    // Adds the record to every open transaction, innermost and outer ones alike.
    void addTransactionError(const VTRLFileManagerError& error);

    // ---- Authorization ---------------------------------------------------------------

    // Makes sure an authorization exists: answers 1, -1 when none can be had here, or
    // the code of an open transaction that refuses to ask.
    int authorize();
    // Forgets the authorization, if any.
    void freeAuthorization();
    // Whether an authorization is held now.
    bool hasAuthorization() const;

    // ---- Privileged runs -------------------------------------------------------------
    // Runs of programs answer 1 when the program was started (and, when waited for, its
    // output read to the end); its exit status goes to *exitStatus (may be null; empty
    // when it ended by a signal or was not waited for). Output pointers may be null.

    // Runs the program at path as root. The output is handed over as UTF-8 text, only
    // when waited for and not empty. Records nothing. A program that anyone but root and
    // this user could exchange on its way (itself, or a folder above it, writable by
    // others) is not run: 0, and the reason goes to the system log.
    int executeFileAtPathWithAuthorization(const QString& path, const QStringList& arguments,
                                           bool waitUntilFinished, QString* output,
                                           std::optional<int>* exitStatus = nullptr);
    // The same for a URL, only for an application (anything else answers 0 and starts
    // nothing).
    int executeFileAtURLWithAuthorization(const QUrl& url, const QStringList& arguments,
                                          bool waitUntilFinished, QString* output,
                                          std::optional<int>* exitStatus = nullptr);
    // Runs the shell with the script's path and the arguments as root, waiting for it. The
    // script is checked as a program is (above).
    int executeShellScriptAtURLWithAuthorization(const QUrl& script, const QStringList& arguments,
                                                 QString* output, std::optional<int>* exitStatus = nullptr);
    // Runs the disk maintenance tool as root, waiting for it (-1 while the system has
    // no such tool).
    int executeDiskutilWithArguments(const QStringList& arguments, QString* output,
                                     std::optional<int>* exitStatus = nullptr);
    // Changes the item's owner as root, given chown's words without the path: an
    // optional "-R" (everything beneath a folder too), then "owner[:group]", each a name
    // or a number ("wheel" and "staff" become this system's groups). The helper tool
    // does it ("--chown") on the item it opened, never on what a link there or on the
    // way points to; no chown runs on a path. Answers as the helper's commands do below;
    // words it cannot take (other options, unknown names, a missing or second owner)
    // answer 0 with that record and start nothing. The helper's exit status goes to
    // *exitStatus (may be null).
    int changeOwnerOfFileAtURL(const QUrl& url, const QStringList& arguments,
                               std::optional<int>* exitStatus = nullptr);
    // Sets the item's permissions as root, given chmod's words without the path: one
    // octal mode ("444"). The helper tool does it ("--chmod") as above; a link at the
    // place is refused.
    int changePermissionsOfFileAtURL(const QUrl& url, const QStringList& arguments,
                                     std::optional<int>* exitStatus = nullptr);

    // Runs the helper tool as root with a command word and its arguments, waiting for
    // it. Answers 1 only when the tool exited 0, 0 when it ran and failed, -1 or -2
    // when it could not run. Records nothing.
    int runVantrelCoreHelperWithArguments(const QStringList& arguments, QByteArray* output = nullptr);

    // The helper tool's commands. Each answers as runVantrelCoreHelperWithArguments()
    // and, when it answers other than 1, records "FILE_MANAGER_ERROR_START_APPLICATION"
    // with that code. Paths are the URLs' local paths; collections keep their order.
    int executeBashCommandWithRootPrivileges(const QString& command); // values in it: platform::shellQuote()
    int moveFileToTrashWithAuthorization(const QUrl& url);
    int moveFilesToTrashWithAuthorization(const QList<QUrl>& urls);
    int createDirectoryAtURLWithAuthorization(const QUrl& url);
    int copyFileAtURLWithAuthorization(const QUrl& source, const QUrl& destination);
    int deleteItemsAtURLsWithAuthorization(const QList<QUrl>& urls);
    int deleteItemAtURLWithAuthorization(const QUrl& url);
    int loadDaemonWithPropertyListURL(const QUrl& propertyList);
    int unloadDaemonWithPropertyListURL(const QUrl& propertyList);
    // Moves what an earlier installation of the logging service left under /Library to the
    // places the system writes now ("--daemon move", platform::moveServiceOutOfLibrary()).
    int moveEarlierDaemonInstallation();
    // Unloads the kernel module a bundle stands for while it is loaded
    // (platform::KextManager::loadedModuleOfBundleAtPath), or that a module file names;
    // anything else (a bundle whose module is not loaded among it) answers 0, runs
    // nothing, records nothing.
    int unloadKernelExtensionWithURL(const QUrl& url);

    // Where the helper tool is: beside the core library, unless a test set another.
    QString vantrelCoreHelperPath() const;
    // Tests point this at a fake tool; an empty path restores the default.
    void setVantrelCoreHelperPath(const QString& path);

    // ---- File queries (VTRLFileManager_Queries.cpp) -------------------------------------
    // Each answers its empty value (false, 0, null, empty) when the item cannot be
    // reached, and records nothing. URLs are file URLs. Safe from any thread.

    static constexpr QSize kDefaultIconSize{128, 128};

    // The item's icon drawn at `size` (its bundle's icon, the icon theme's for its type,
    // else a drawn one); null only for an empty size.
    QImage iconForFileAtURL(const QUrl& url, const QSize& size = kDefaultIconSize) const;
    // The icons of the first four URLs stacked into one image of `iconSize`, each 1/8
    // of the size further towards the bottom left and drawn over the one before; a
    // clear image when there are none.
    QImage iconForFilesAtURLs(const QList<QUrl>& urls, const QSizeF& iconSize) const;
    // The stacking itself, for icons already at hand.
    static QImage compositeIcons(const QList<QImage>& icons, const QSizeF& iconSize);

    // Dates of the item (links followed): last change of its contents, its creation
    // (birth time where recorded, else last change), and its last use.
    std::optional<QDateTime> modificationDateOfFileAtURL(const QUrl& url) const;
    std::optional<QDateTime> creationDateOfFileAtURL(const QUrl& url) const;
    std::optional<QDateTime> accessDateOfFileAtURL(const QUrl& url) const;

    // The item's own size in bytes; a final link is not followed (a link counts its own
    // size) and a folder counts 0.
    quint64 sizeOfFileAtURL(const QUrl& url) const;
    // The size of everything contentsOfDirectoryAtURL(url, true, cancel) lists; a set
    // cancel flag only shortens the count.
    quint64 sizeOfDirectoryAtURL(const QUrl& url, const std::atomic<bool>* cancel = nullptr) const;
    // The folder's items, hidden ones included, sorted by name; when recursive, each
    // folder (packages too) followed by its own contents, links and aliases never
    // entered. A link or alias itself answers nothing. Stops early when cancel is set.
    QList<QUrl> contentsOfDirectoryAtURL(const QUrl& url, bool recursive,
                                         const std::atomic<bool>* cancel = nullptr) const;

    // A package (the one package rule of the type identifiers).
    bool isBundleAtURL(const QUrl& url) const;
    // A folder, packages included, links followed.
    bool isDirectoryAtURL(const QUrl& url) const;
    // The name starts with ".".
    bool isHiddenFileAtURL(const QUrl& url) const;
    bool isAliasAtURL(const QUrl& url) const;
    // The item itself is a symbolic link.
    bool isSymlinkAtURL(const QUrl& url) const;
    // Something is at the path; a dangling link counts.
    bool fileExistsAtURL(const QUrl& url) const;
    // What an alias (chains followed; the target must exist) or a symbolic link points
    // to. A relative link text is joined to the link's folder as it is, ".." included.
    // An empty URL for anything else.
    QUrl targetOfLinkAtURL(const QUrl& url) const;
    // The item may not be changed (its immutable flag is set).
    bool isLockedFileAtURL(const QUrl& url) const;
    // An application: an application package, or an executable file (a regular file
    // with an execute bit that is ELF, Mach-O or a "#!" script). *iOSApplication (may
    // be null) is set when the item could be examined: true only for an application
    // package laid out as a mobile one (Info.plist at its top, no Contents/MacOS).
    bool isApplicationAtURL(const QUrl& url, bool* iOSApplication = nullptr) const;

    // ---- Architectures (VTRLFileManager_Architectures.cpp) ------------------------------
    // Names are those of the architecture table ("i386", "x86_64", "ppc7400", ...);
    // sets are answered as sorted lists.

    // Reverses the byte order of every whole 32-bit word in the bytes.
    static void swapHeader(std::span<std::byte> bytes);
    // The file has at least one recognised architecture.
    bool isMultiArchitectureBinaryAtURL(const QUrl& url) const;
    // The architectures of a thin or universal Mach-O file, judged from its first 512
    // bytes; null when it is missing, unreadable, not Mach-O or a universal file with
    // no entries.
    std::optional<QStringList> architecturesOfApplicationAtURL(const QUrl& url) const;
    // True for the PowerPC names (beginning with "ppc"); the list is not consulted.
    static bool isDeletableArchitecture(const QString& name, const QStringList& architectures = {});
    // The file's architectures that isDeletableArchitecture() allows; empty when none.
    QStringList deletableArchitecturesOfApplicationAtURL(const QUrl& url) const;
    // removeArchitectures() with one name; true when it answered 1.
    bool removeArchitecture(const QString& name, const QUrl& ofApplicatonAtURL);
    // Removes the architectures from the universal file in place (through a new file
    // renamed over it, with mode, owner, group and attributes kept). Answers 1, or 0
    // with the original untouched and, inside a transaction, a record with code 0: the
    // file is missing, it is locked, or the architectures could not be removed (also
    // when none would be left). Asks no transaction whether to proceed; no privileges.
    int removeArchitectures(const QStringList& names, const QUrl& ofApplicatonAtURL);
    // The processor family ("ppc", "i386", ...) whose architectures include the name;
    // null when none does.
    QString CPUTypeForSubtype(const QString& subtype) const;
    // Every architecture name of a family, in table order; empty when there is no such
    // family.
    std::optional<QStringList> CPUSubtypesForType(const QString& type) const;

    // ---- File operations (VTRLFileManager_Operations.cpp) ------------------------------
    // Each first tries with this process's own rights; where noted, a refusal for lack
    // of rights (EACCES, EPERM) falls back to the helper tool, whose result is then the
    // answer (and which records its own failure). An open transaction that refuses an
    // operation makes it answer the transaction's code; single-item operations then
    // record their failure with that code, and otherwise with code 0. Links are never
    // followed: the named item itself is moved, copied or removed. URLs are file URLs;
    // collections are handled in their order, repeated URLs once. Safe from any thread.

    // Deletes every item; at the first one refused for lack of rights, the tool deletes
    // that one and all after it in one run. Answers 1 when every item went, else 0 (a
    // failure does not stop the others), or the tool's run's negative code (-1, -2, -3).
    // Records nothing.
    int deleteItemsAtURLs(const QList<QUrl>& urls);
    // Moves every item to its Trash (items already in a Trash count as moved); at the
    // first one refused for lack of rights, the tool moves that one and all after it in
    // one run. Answers 1 when every item went, 0 when one failed, 0 for no items, the
    // tool's run's negative code (-1, -2, -3), the transaction's code after a refusal.
    // Records nothing.
    int moveFilesAtURLsToTrash(const QList<QUrl>& urls);
    // Creates one folder in its existing parent; falls back to the tool.
    int createDirectoryAtURL(const QUrl& url);
    // Creates the folder and every missing folder above it (1 when it exists already).
    int createDirectoryAtURLWithIntermediateDirectories(const QUrl& url);
    // Deletes the item, a folder with its contents; falls back to the tool unless the
    // transaction has options 1.
    int deleteItemAtURL(const QUrl& url);
    // Moves the item to the Trash of its volume (an item already in a Trash answers 1
    // and stays); falls back to the tool unless the transaction has options 1.
    int moveFileAtURLToTrash(const QUrl& url);
    // Copies the item to the destination, replacing what is there once the copy is
    // complete; falls back to the tool. An empty file without extended attributes is
    // not copied: touchFileAtURL() makes the destination.
    int copyFileAtURL(const QUrl& source, const QUrl& toURL);
    // Moves the item to the destination on the same volume, replacing what is there. No
    // fall-back; a refusal answers 0.
    int moveFileAtURL(const QUrl& source, const QUrl& toURL);
    // Creates an alias file (platform/fs/Alias.h) standing for the existing target; an item
    // already at the alias's path fails.
    int createAliasAtURL(const QUrl& alias, const QUrl& targetURL);
    // Creates a symbolic link whose text is the target's relative path when
    // isRelativePath (targetURL is then a relative URL, as URLRelativeToURL makes it),
    // else its full path.
    int createSymlinkAtURL(const QUrl& link, const QUrl& targetURL, bool isRelativePath);
    // Creates an empty file; an item already there fails. Falls back to the tool when
    // the folder refuses it.
    int touchFileAtURL(const QUrl& url);

private:
    VTRLFileManager();
    ~VTRLFileManager();

    // ---- Shared steps for the operations of this class --------------------------------

    // The opening every operation on one item shares (VTRLFileManager_Operations.cpp):
    // the item as it is shown, how a failure is recorded, the transaction's refusal.
    class OperationRecord;

    // The code of the current transaction when it refuses to let an operation go on;
    // empty when there is none or it lets it go on.
    std::optional<int> transactionRefusal() const;
    // The options of the current transaction; 0 when none is open.
    int currentTransactionOptions() const;
    // Adds a record to the open transactions (nothing when none is open): the localized
    // text of key, whose "%@" placeholders receive the arguments in order, about the
    // item shown as `file`, at realPath on the disk, refused for systemReason.
    void recordError(const QString& key, const QStringList& arguments, int code, const QString& file,
                     const QString& realPath = {}, const QString& systemReason = {});
    // The localized text of key with its "%@" placeholders filled in order.
    static QString localizedFormat(const QString& key, const QStringList& arguments);
    // The path of a URL as shown to the user (its localized location), or its plain
    // path when none can be made.
    static QString localizedPath(const QUrl& url);

    // Steps 1-3 and 5 of every privileged run: asks the transaction, authorizes, runs,
    // frees the authorization when no transaction is open. *result receives 1, 0, -1,
    // -2, -3 or the transaction's code; the run's details are valid when it is 1.
    platform::PrivilegedRunResult runAsRoot(const QString& program, const QStringList& arguments,
                                            bool waitUntilFinished, int* result);
    // A helper run that also hands over the helper's exit status (pointers may be null).
    int runVantrelCoreHelper(const QStringList& arguments, QByteArray* output,
                             std::optional<int>* exitStatus);
    // A helper command with its error record.
    int runHelperCommand(const QStringList& arguments, std::optional<int>* exitStatus = nullptr);
    // A helper command whose words cannot be sent: its record, and 0.
    int refuseHelperCommand();
    void recordHelperFailure(int result);
    // The processor families of the architecture table and their names.
    static QMap<QString, QStringList> buildArchitectureMap();
    // A program run with the "FILE_MANAGER_ERROR_START_*" record on failure. `item` is
    // what root will read and run (the program, or the script a shell runs).
    int runRecordedProgram(const QString& key, const QString& shownPath, const QString& program,
                           const QString& item, const QStringList& arguments, QString* output,
                           std::optional<int>* exitStatus);
    // executeFileAtPathWithAuthorization() with the item root will run by its path checked
    // first: refused (0, logged) when anyone but root and this user could exchange it
    // before root starts it (CheckedProgram's checks).
    int executeCheckedFileAtPath(const QString& path, const QString& item, const QStringList& arguments,
                                 bool waitUntilFinished, QString* output, std::optional<int>* exitStatus);

    mutable std::mutex m_mutex; // guards the members below
    std::vector<std::shared_ptr<VTRLFileManagerTransaction>> m_transactions;
    std::shared_ptr<const platform::Authorization> m_authorization;
    QString m_helperPathOverride;
    // Processor family name -> its architecture names; built once, then only read.
    const QMap<QString, QStringList> m_architectureMap;
};
