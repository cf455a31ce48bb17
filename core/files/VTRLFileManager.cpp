/*
 * Keeps a stack of transactions and one shared authorization, and sends everything that must
 * happen as root through them. Public operations build an argument list, then pass through the
 * helper path (runHelperCommand, runVantrelCoreHelper) or the program path (runRecordedProgram,
 * executeCheckedFileAtPath); both meet in runAsRoot, which asks the innermost transaction,
 * authorizes, runs and frees the authorization again when no transaction is open. Results travel
 * back as plain integer codes, and the recording layers turn any code other than Done into an
 * error in every open transaction. m_mutex guards the stack, the authorization and the helper path
 * override; it is taken briefly and released before prompts and runs, so methods work on copied
 * shared pointers.
 */
#include "core/files/VTRLFileManager.h"

#include "core/Classes/Additions/StringAdditions.h"
#include "core/files/VTRLHelperProgressRelay.h"

#include "core/support/CoreBundle.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "platform/plist/Bundle.h"
#include "platform/proc/Authorization.h"
#include "platform/proc/CheckedProgram.h"
#include "platform/proc/KextManager.h"
#include "platform/proc/ToolPaths.h"
#include "platform/proc/UserDatabase.h"
#include "platform/system/SystemLog.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr char kHelperName[] = "VantrelCoreHelper";
constexpr char kStartApplicationKey[] = "FILE_MANAGER_ERROR_START_APPLICATION";
constexpr char kStartScriptKey[] = "FILE_MANAGER_ERROR_START_SCRIPT";

// Function-local statics are made on first use, so the mutex and the pointer below work even when
// another file's static initialization asks for the instance.
std::mutex& sharedInstanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Answers a reference so that callers can replace the pointer itself. Read or write it only while
// holding sharedInstanceMutex().
VTRLFileManager*& sharedInstancePointer()
{
    static VTRLFileManager* instance = nullptr;
    return instance;
}

// Qt answers an empty string for a URL that is not a local file, so callers are expected to pass
// file URLs.
QString localPath(const QUrl& url)
{
    return url.toLocalFile();
}

QStringList localPaths(const QList<QUrl>& urls)
{
    QStringList paths;
    paths.reserve(urls.size());
    for (const QUrl& url : urls)
        paths << localPath(url);
    return paths;
}

// The kernel module a file stands for: "snd-hda.ko.xz" -> "snd_hda".
QString moduleNameOfFile(const QString& path)
{
    // A name can end with just one of these: "a.ko.xz" does not end with ".ko", so the order of
    // the list does not matter.
    static const QStringList suffixes{QStringLiteral(".ko"), QStringLiteral(".ko.xz"),
                                      QStringLiteral(".ko.gz"), QStringLiteral(".ko.zst")};
    const QFileInfo info(path);
    // Only an existing regular file counts (a link to one included); a bare module name or a
    // folder gives an empty string.
    if (!info.isFile())
        return {};
    const QString name = info.fileName();
    for (const QString& suffix : suffixes) {
        // The size test turns away a file called just ".ko", which would leave an empty module
        // name. Dashes become underscores because the kernel lists its modules that way.
        if (name.endsWith(suffix) && name.size() > suffix.size())
            return name.left(name.size() - suffix.size()).replace(u'-', u'_');
    }
    return {};
}

// An id as the helper takes it: decimal digits.
bool isDecimal(const QString& text)
{
    // QChar::isDigit() also accepts digits of other scripts, hence the limit to ASCII. An empty
    // string needs its own test, since all_of is true for it.
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
}

// chown's "owner[:group]" in numbers, names read as this process reads them ("staff" is
// its console user's group): the helper may run with pkexec's cleared environment. Empty
// for a name nobody has, and for forms the helper does not take ("owner:", ":group").
std::optional<QString> numericOwner(const QString& text)
{
    // Splits at the first colon: "501:20" gives user "501" and group "20". Without a colon the
    // whole text is the user.
    const qsizetype colon = text.indexOf(u':');
    const QString user = colon < 0 ? text : text.left(colon);
    QString result;
    // Digits are taken as an id without a lookup, so "501:20" passes unchanged whether or not such
    // a user exists, and a user whose name is all digits cannot be meant by name.
    if (isDecimal(user)) {
        result = user;
    } else if (const auto entry = platform::UserDatabase::userNamed(QFile::encodeName(user))) {
        result = QString::number(entry->uid);
    } else {
        return std::nullopt;
    }
    if (colon < 0)
        return result;
    const QString group = text.mid(colon + 1);
    if (isDecimal(group))
        return result + u':' + group;
    // An unknown group fails the whole text instead of dropping to the owner alone, so a typing
    // error never leads to half a change.
    if (const auto gid = platform::groupIdForName(group))
        return result + u':' + QString::number(*gid);
    return std::nullopt;
}

} // namespace

// ---- Life ------------------------------------------------------------------------------

VTRLFileManager* VTRLFileManager::sharedInstance()
{
    // Held across the test and the creation, so two threads arriving first together still get the
    // same object.
    std::lock_guard lock(sharedInstanceMutex());
    VTRLFileManager*& instance = sharedInstancePointer();
    if (!instance)
        instance = new VTRLFileManager;
    return instance;
}

// Takes the pointer out under the lock and deletes after releasing it, so a later sharedInstance()
// makes a new object. A second call finds null, and deleting null does nothing.
void VTRLFileManager::destroy()
{
    VTRLFileManager* instance = nullptr;
    {
        std::lock_guard lock(sharedInstanceMutex());
        instance = std::exchange(sharedInstancePointer(), nullptr);
    }
    delete instance;
}

VTRLFileManager::VTRLFileManager() : m_architectureMap(buildArchitectureMap()) {}

VTRLFileManager::~VTRLFileManager()
{
    std::lock_guard lock(m_mutex);
    m_transactions.clear();
    m_authorization.reset();
}

// ---- Transactions ------------------------------------------------------------------------

std::shared_ptr<VTRLFileManagerTransaction> VTRLFileManager::currentTransaction() const
{
    // The shared pointer handed out keeps the transaction alive even if another thread ends it
    // while the caller still uses it.
    std::lock_guard lock(m_mutex);
    return m_transactions.empty() ? nullptr : m_transactions.back();
}

std::shared_ptr<VTRLFileManagerTransaction>
VTRLFileManager::beginTransactionWithAuthorizationOptions(int options)
{
    auto transaction = std::make_shared<VTRLFileManagerTransaction>(options);
    std::lock_guard lock(m_mutex);
    m_transactions.push_back(transaction);
    return transaction;
}

// With two transactions open, the first call leaves the authorization for the outer one and the
// second frees it. A call with none open pops nothing but still drops the authorization.
void VTRLFileManager::endTransaction()
{
    std::lock_guard lock(m_mutex);
    if (!m_transactions.empty())
        m_transactions.pop_back();
    if (m_transactions.empty())
        m_authorization.reset();
}

void VTRLFileManager::addTransactionError(const VTRLFileManagerError& error)
{
    // Works on a copy of the stack so that addError() runs without m_mutex; the copied pointers
    // keep each transaction alive if it is ended meanwhile.
    std::vector<std::shared_ptr<VTRLFileManagerTransaction>> open;
    {
        std::lock_guard lock(m_mutex);
        open = m_transactions;
    }
    for (const auto& transaction : open)
        transaction->addError(error);
}

// Asks only the innermost transaction; outer ones have no say here. The code is meaningful only
// when shouldProceed() answers false, and an empty result means go on.
std::optional<int> VTRLFileManager::transactionRefusal() const
{
    const auto transaction = currentTransaction();
    int code = 1;
    if (transaction && !transaction->shouldProceed(&code))
        return code;
    return std::nullopt;
}

int VTRLFileManager::currentTransactionOptions() const
{
    const auto transaction = currentTransaction();
    return transaction ? transaction->authorizationOptions() : 0;
}

void VTRLFileManager::recordError(const QString& key, const QStringList& arguments, int code,
                                  const QString& file, const QString& realPath, const QString& systemReason)
{
    // Spares the localization when nobody would receive the record. Should the transaction end
    // right after this test, addTransactionError() finds an empty stack and the record is dropped.
    if (!currentTransaction())
        return;
    addTransactionError(
        VTRLFileManagerError(localizedFormat(key, arguments), code, file, realPath, systemReason));
}

QString VTRLFileManager::localizedFormat(const QString& key, const QStringList& arguments)
{
    return StringAdditions::stringWithFormat(VTRLCoreLocalizedString(key), arguments);
}

QString VTRLFileManager::localizedPath(const QUrl& url)
{
    if (const auto localized = VTRLLanguageAuxiliaries::localizedFileURL(url))
        return localized->toLocalFile();
    return url.toLocalFile();
}

// ---- Authorization -----------------------------------------------------------------------

int VTRLFileManager::authorize()
{
    // The transaction is asked before looking for an existing authorization, so its refusal counts
    // even when one is already held.
    if (const auto transaction = currentTransaction()) {
        int code = 1;
        if (!transaction->shouldAuthorize(&code))
            return code;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_authorization)
            return VTRLFileManagerResult::Done;
    }
    // Made without the lock: creating an authorization may take its time.
    int result = VTRLFileManagerResult::AuthorizationFailed;
    auto authorization = platform::Authorization::create(&result);
    if (!authorization)
        return result;
    std::lock_guard lock(m_mutex);
    // Two threads may both have created one in the meantime. The first stored is kept and the
    // later one is discarded, so runs share a single authorization.
    if (!m_authorization)
        m_authorization = std::move(authorization);
    return VTRLFileManagerResult::Done;
}

void VTRLFileManager::freeAuthorization()
{
    // Drops only this object's reference: a run that already copied the pointer in runAsRoot()
    // keeps its authorization until it ends.
    std::lock_guard lock(m_mutex);
    m_authorization.reset();
}

bool VTRLFileManager::hasAuthorization() const
{
    // Only a snapshot, since another thread may free or create the authorization right after the
    // answer. Code that needs to use it must copy the pointer under the lock, as runAsRoot() does.
    std::lock_guard lock(m_mutex);
    return bool(m_authorization);
}

// ---- Privileged runs -----------------------------------------------------------------------

platform::PrivilegedRunResult VTRLFileManager::runAsRoot(const QString& program, const QStringList& arguments,
                                                         bool waitUntilFinished, int* result)
{
    platform::PrivilegedRunResult run;
    // Asked before authorize(), so a refused operation never brings up a password prompt. The run
    // returned here is empty, and only *result says why.
    if (const auto refusal = transactionRefusal()) {
        *result = *refusal;
        return run;
    }
    *result = authorize();
    if (*result == VTRLFileManagerResult::Done) {
        // The copy is made under the lock but used outside it: a run may take long, and holding
        // m_mutex would block every other thread that asks for the current transaction.
        std::shared_ptr<const platform::Authorization> authorization;
        {
            std::lock_guard lock(m_mutex);
            authorization = m_authorization;
        }
        if (authorization) {
            run = authorization->execute(program, arguments, waitUntilFinished);
            *result = run.result;
        } else {
            *result = VTRLFileManagerResult::AuthorizationFailed; // freed meanwhile by another thread
        }
    }
    // Also reached when authorizing or running failed, so outside a transaction no authorization
    // outlives the call. Inside one it stays for the next run, until endTransaction() closes the
    // outermost.
    if (!currentTransaction())
        freeAuthorization();
    return run;
}

// The program is both what is started and what is checked, hence the same path twice.
int VTRLFileManager::executeFileAtPathWithAuthorization(const QString& path, const QStringList& arguments,
                                                        bool waitUntilFinished, QString* output,
                                                        std::optional<int>* exitStatus)
{
    return executeCheckedFileAtPath(path, path, arguments, waitUntilFinished, output, exitStatus);
}

// Starts `path` but checks `item`; the two differ when a shell runs a script. Done means that the
// program was started, so a non-zero exit status still answers Done and callers must look at
// *exitStatus.
int VTRLFileManager::executeCheckedFileAtPath(const QString& path, const QString& item,
                                              const QStringList& arguments, bool waitUntilFinished,
                                              QString* output, std::optional<int>* exitStatus)
{
    // runAsRoot() asks again, but asking here first lets the transaction's own code win over the
    // Failed of the check below, and avoids a log entry for a run that was refused anyway.
    if (const auto refusal = transactionRefusal())
        return *refusal;
    // Root opens it by its path later: only someone who may already change it (root, or
    // the user asking) may be able to exchange it until then.
    if (const QString why = platform::CheckedProgram::open(item).refusal(); !why.isEmpty()) {
        platform::systemLog(QStringLiteral("Not run as root: %1").arg(why));
        return VTRLFileManagerResult::Failed;
    }
    int result = VTRLFileManagerResult::AuthorizationFailed;
    const platform::PrivilegedRunResult run = runAsRoot(path, arguments, waitUntilFinished, &result);
    if (result == VTRLFileManagerResult::Done) {
        // Empty output leaves the caller's string as it was, so a caller who reuses a string
        // should clear it first. Neither pointer is written unless the result is Done.
        if (output && !run.output.isEmpty())
            *output = QString::fromUtf8(run.output);
        if (exitStatus)
            *exitStatus = run.exitStatus;
    }
    return result;
}

int VTRLFileManager::executeFileAtURLWithAuthorization(const QUrl& url, const QStringList& arguments,
                                                       bool waitUntilFinished, QString* output,
                                                       std::optional<int>* exitStatus)
{
    bool iOSApplication = false;
    // A mobile application is turned away although it is an application. These early answers start
    // nothing and record nothing.
    if (!isApplicationAtURL(url, &iOSApplication) || iOSApplication)
        return VTRLFileManagerResult::Failed;
    // The run itself asks the transaction first.
    return executeFileAtPathWithAuthorization(localPath(url), arguments, waitUntilFinished, output,
                                              exitStatus);
}

// Adds the error record to a waited-for run. The record shows `shownPath` to the user and keeps
// `program` as the real path; a program that started and then exited with an error is not
// recorded, because the result is Done.
int VTRLFileManager::runRecordedProgram(const QString& key, const QString& shownPath, const QString& program,
                                        const QString& item, const QStringList& arguments, QString* output,
                                        std::optional<int>* exitStatus)
{
    const int result = executeCheckedFileAtPath(program, item, arguments, true, output, exitStatus);
    if (result != VTRLFileManagerResult::Done)
        recordError(key, {shownPath}, result, shownPath, program);
    return result;
}

int VTRLFileManager::executeShellScriptAtURLWithAuthorization(const QUrl& script,
                                                              const QStringList& arguments, QString* output,
                                                              std::optional<int>* exitStatus)
{
    // The shell is what gets started, but the script is passed as the item to check, since its
    // contents are what root will execute. For script "/a/b.sh" and arguments {"x"} the shell
    // receives {"/a/b.sh", "x"}.
    return runRecordedProgram(QString::fromLatin1(kStartScriptKey), localizedPath(script),
                              platform::toolPath(platform::Tool::Shell), localPath(script),
                              QStringList{localPath(script)} + arguments, output, exitStatus);
}

int VTRLFileManager::executeDiskutilWithArguments(const QStringList& arguments, QString* output,
                                                  std::optional<int>* exitStatus)
{
    // Empty when the system has no such tool. There is then no path to localize, so the record
    // shows the bare word instead.
    const QString tool = platform::toolPath(platform::Tool::Diskutil);
    return runRecordedProgram(QString::fromLatin1(kStartApplicationKey),
                              tool.isEmpty() ? QStringLiteral("diskutil")
                                             : localizedPath(QUrl::fromLocalFile(tool)),
                              tool, tool, arguments, output, exitStatus);
}

// Turns names into ids here and leaves the change to the helper: {"-R", "0:0"} for "/a" is sent as
// --chown -R 0:0 /a. Each refusal goes through refuseHelperCommand(), so it is recorded and
// nothing starts.
int VTRLFileManager::changeOwnerOfFileAtURL(const QUrl& url, const QStringList& arguments,
                                            std::optional<int>* exitStatus)
{
    // chown's words: "-R" and then one "owner[:group]".
    QStringList words{QStringLiteral("--chown")};
    std::optional<QString> owner;
    for (const QString& argument : arguments) {
        // Accepted only before the owner, and a repeated "-R" is sent once. After the owner it
        // falls through to the test below and is refused as a surplus word.
        if (argument == QLatin1String("-R") && !owner) {
            if (!words.contains(argument))
                words << argument;
            continue;
        }
        if (owner)
            return refuseHelperCommand();
        owner = numericOwner(argument);
        if (!owner)
            return refuseHelperCommand();
    }
    // Reached with an empty list or with "-R" alone.
    if (!owner)
        return refuseHelperCommand();
    return runHelperCommand(words << *owner << localPath(url), exitStatus);
}

int VTRLFileManager::changePermissionsOfFileAtURL(const QUrl& url, const QStringList& arguments,
                                                  std::optional<int>* exitStatus)
{
    // chmod's words: one mode, which the helper reads.
    if (arguments.size() != 1 || arguments.first().startsWith(u'-'))
        return refuseHelperCommand();
    return runHelperCommand({QStringLiteral("--chmod"), arguments.first(), localPath(url)}, exitStatus);
}

// ---- The helper tool -------------------------------------------------------------------------

QString VTRLFileManager::vantrelCoreHelperPath() const
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_helperPathOverride.isEmpty())
            return m_helperPathOverride;
    }
    // Looked up outside the lock, which guards only the override. Without a valid core bundle the
    // path is empty.
    const platform::Bundle core = VTRLCoreBundle();
    return core.isValid() ? core.bundlePath() + u'/' + QLatin1String(kHelperName) : QString();
}

void VTRLFileManager::setVantrelCoreHelperPath(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_helperPathOverride = path;
}

// The variant without an error record, for callers that judge the result themselves.
int VTRLFileManager::runVantrelCoreHelperWithArguments(const QStringList& arguments, QByteArray* output)
{
    return runVantrelCoreHelper(arguments, output, nullptr);
}

// Unlike the program runs, the exit status decides the answer here: a helper that started but
// exited with an error gives Failed. *output and *exitStatus are filled in that case too, so the
// caller can see what went wrong.
int VTRLFileManager::runVantrelCoreHelper(const QStringList& arguments, QByteArray* output,
                                          std::optional<int>* exitStatus)
{
    // A batch reports each path it handled on the bus; the relay passes on what truly
    // came from the tool about this run.
    std::optional<VTRLHelperProgressRelay> relay;
    // value(0) answers an empty string for an empty list, where first() would not be allowed.
    const QString command = arguments.value(0);
    QStringList toolArguments = arguments;
    // Only these two commands get a relay, set up before the tool starts so that early reports are
    // not missed. With a receiver name, {"--rm", "/a", "/b"} becomes {"--rm", "--progress-to",
    // name, "/a", "/b"}; without one the arguments go out unchanged.
    if (command == QLatin1String("--mtt") || command == QLatin1String("--rm")) {
        relay.emplace(arguments.mid(1));
        // The tool tells this process alone which of its user's paths it handled.
        if (const QString receiver = relay->receiverName(); !receiver.isEmpty())
            toolArguments =
                QStringList{command, QStringLiteral("--progress-to"), receiver} + arguments.mid(1);
    }
    int result = VTRLFileManagerResult::AuthorizationFailed;
    const platform::PrivilegedRunResult run =
        runAsRoot(vantrelCoreHelperPath(), toolArguments, true, &result);
    // Comes before the result is examined, so the relay is finished after a failed or cancelled
    // run as well.
    if (relay)
        relay->finish();
    if (result != VTRLFileManagerResult::Done)
        return result;
    // Overwrites the caller's bytes even when the tool printed nothing, unlike
    // executeCheckedFileAtPath().
    if (output)
        *output = run.output;
    if (exitStatus)
        *exitStatus = run.exitStatus;
    // The tool answers for its command by its exit status: a failed root operation is
    // a failure, not "done".
    return run.exitedSuccessfully() ? VTRLFileManagerResult::Done : VTRLFileManagerResult::Failed;
}

// The common end of the helper commands below. Anything but Done is recorded with its code,
// including a transaction's refusal and a cancelled password dialog.
int VTRLFileManager::runHelperCommand(const QStringList& arguments, std::optional<int>* exitStatus)
{
    const int result = runVantrelCoreHelper(arguments, nullptr, exitStatus);
    if (result != VTRLFileManagerResult::Done)
        recordHelperFailure(result);
    return result;
}

// Keeps words that cannot be sent looking like any other helper failure to the caller: the same
// record, with code 0, but no authorization and no run.
int VTRLFileManager::refuseHelperCommand()
{
    recordHelperFailure(VTRLFileManagerResult::Failed);
    return VTRLFileManagerResult::Failed;
}

// Names the helper, not the item being changed, both as the shown file and as the real path.
// Outside a transaction recordError() drops it.
void VTRLFileManager::recordHelperFailure(int result)
{
    const QString helper = vantrelCoreHelperPath();
    recordError(QString::fromLatin1(kStartApplicationKey), {helper}, result, helper, helper);
}

// The command travels as one argument and is read by a shell as root, so paths or other values put
// into it must be quoted by the caller.
int VTRLFileManager::executeBashCommandWithRootPrivileges(const QString& command)
{
    return runHelperCommand({QStringLiteral("--bash"), command});
}

int VTRLFileManager::moveFileToTrashWithAuthorization(const QUrl& url)
{
    return runHelperCommand({QStringLiteral("--mtt"), localPath(url)});
}

// One run handles all the paths, so there is one authorization and one result for the batch: a
// failure does not tell which item it was, only the relayed progress does.
int VTRLFileManager::moveFilesToTrashWithAuthorization(const QList<QUrl>& urls)
{
    return runHelperCommand(QStringList{QStringLiteral("--mtt")} + localPaths(urls));
}

// Goes straight to the helper, without first trying the user's own rights; the same holds for the
// other methods here whose names end in WithAuthorization.
int VTRLFileManager::createDirectoryAtURLWithAuthorization(const QUrl& url)
{
    return runHelperCommand({QStringLiteral("--mkdir"), localPath(url)});
}

int VTRLFileManager::copyFileAtURLWithAuthorization(const QUrl& source, const QUrl& destination)
{
    return runHelperCommand({QStringLiteral("--cp"), localPath(source), localPath(destination)});
}

int VTRLFileManager::deleteItemsAtURLsWithAuthorization(const QList<QUrl>& urls)
{
    return runHelperCommand(QStringList{QStringLiteral("--rm")} + localPaths(urls));
}

int VTRLFileManager::deleteItemAtURLWithAuthorization(const QUrl& url)
{
    return runHelperCommand({QStringLiteral("--rm"), localPath(url)});
}

int VTRLFileManager::loadDaemonWithPropertyListURL(const QUrl& propertyList)
{
    return runHelperCommand({QStringLiteral("--daemon"), QStringLiteral("load"), QStringLiteral("--plist"),
                             localPath(propertyList)});
}

int VTRLFileManager::unloadDaemonWithPropertyListURL(const QUrl& propertyList)
{
    return runHelperCommand({QStringLiteral("--daemon"), QStringLiteral("unload"), QStringLiteral("--plist"),
                             localPath(propertyList)});
}

int VTRLFileManager::moveEarlierDaemonInstallation()
{
    return runHelperCommand({QStringLiteral("--daemon"), QStringLiteral("move")});
}

int VTRLFileManager::unloadKernelExtensionWithURL(const QUrl& url)
{
    // The unload tool takes the module's name as the kernel spells it; a bundle speaks
    // for its module only while that is loaded.
    const QString path = localPath(url);
    // The bundle test comes first because the two kinds of path get their name differently: a
    // bundle from what is loaded now, a file from its name alone, loaded or not.
    const QString module = platform::Bundle::atPath(path).isValid()
                               ? platform::KextManager::loadedModuleOfBundleAtPath(path)
                               : moduleNameOfFile(path);
    // Stops before the helper is called, so a path that stands for no module asks for no password
    // and leaves no record.
    if (module.isEmpty())
        return VTRLFileManagerResult::Failed;
    return runHelperCommand({QStringLiteral("--ukext"), module});
}
