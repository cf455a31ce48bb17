#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The logging daemon's bus contracts: the names both ends use, and the interface
// documents built into the core library that fix every member's arguments: the
// daemon's service and its clients (com.orbecksoftware.VantrelDaemonConnection.xml) and
// the trash window, whose client the daemon is (com.orbecksoftware.TrashWindowConnection.xml). The client,
// the daemon and the tests check what they receive against the document, so a change on one end that the
// other does not know fails at once instead of passing wrong values. Every function is thread-safe.
namespace VTRLDaemonContract {

// The documents, as resources of the core library.
inline constexpr char kDaemonDocument[] = ":/daemon/com.orbecksoftware.VantrelDaemonConnection.xml";
inline constexpr char kTrashWindowDocument[] = ":/daemon/com.orbecksoftware.TrashWindowConnection.xml";

inline constexpr char kServiceName[] = "com.orbecksoftware.VantrelDaemonConnection";
inline constexpr char kObjectPath[] = "/VantrelDaemonConnection";
inline constexpr char kClientObjectPath[] = "/VTRLDaemonClient";
// An interface's name is this prefix followed by its protocol's name.
inline constexpr char kInterfacePrefix[] = "com.orbecksoftware.";

// Protocols served by the daemon.
inline constexpr char kConnectionEstablishment[] = "VTRLDaemonConnectionEstablishment";
inline constexpr char kManagementQuery[] = "VTRLDaemonManagementQuery";
inline constexpr char kQuery[] = "VTRLDaemonQuery";
inline constexpr char kQueryV2[] = "VTRLDaemonQuery_v2";
inline constexpr char kQueryV3[] = "VTRLDaemonQuery_v3";
// The trash window's service: any user may own its name, only root may call it. A window
// asks for the name allowing to wait in its queue, and the daemon calls the first owner
// in the queue whose uid is the console user's, so another user's process holding the
// name does not shut the window out. The window answers the daemon's object
// (kObjectPath) in kTrashWindowClient.
inline constexpr char kTrashWindowServiceName[] = "com.orbecksoftware.TrashWindowConnection";
inline constexpr char kTrashWindowObjectPath[] = "/TrashWindowConnection";
inline constexpr char kTrashWindow[] = "VTRLTrashWindow";
inline constexpr char kTrashWindowClient[] = "VTRLTrashWindowClient";

// Protocols a client speaks; the one it names selects the query protocol it is granted.
inline constexpr char kManagementQueryCallback[] = "VTRLDaemonManagementQueryCallback";
inline constexpr char kQueryCallback[] = "VTRLDaemonQueryCallback";
inline constexpr char kQueryCallbackV2[] = "VTRLDaemonQueryCallback_v2";
inline constexpr char kQueryCallbackV3[] = "VTRLDaemonQueryCallback_v3";

// Member names: the message's keywords joined in UpperCamelCase.
namespace Member {
inline constexpr char kCreateProxyForClient[] = "CreateProxyForClient";
inline constexpr char kCreateNewDatabase[] = "CreateNewDatabase";
inline constexpr char kCleanDatabase[] = "CleanDatabase";
inline constexpr char kExcludedApplications[] = "ExcludedApplications";
inline constexpr char kAddExcludedApplication[] = "AddExcludedApplication";
inline constexpr char kRemoveExcludedApplication[] = "RemoveExcludedApplication";
inline constexpr char kResetExcludedApplications[] = "ResetExcludedApplications";
inline constexpr char kFetchAllApplications[] = "FetchAllApplications";
inline constexpr char kFetchRelatedFilesOfApplicationAtPath[] = "FetchRelatedFilesOfApplicationAtPath";
inline constexpr char kFetchRelatedApplicationsOfFileAtPath[] = "FetchRelatedApplicationsOfFileAtPath";
inline constexpr char kAssignFilesToApplication[] = "AssignFilesToApplication";
inline constexpr char kFetchRelatedFilesOfApplicationAtPathIncludeFileToAppRelations[] =
    "FetchRelatedFilesOfApplicationAtPathIncludeFileToAppRelations";
inline constexpr char kLocation[] = "Location";
inline constexpr char kInfo[] = "Info";
inline constexpr char kDaemonWillCleanDatabase[] = "DaemonWillCleanDatabase";
inline constexpr char kDaemonDidCleanDatabase[] = "DaemonDidCleanDatabase";
inline constexpr char kDaemonWillCreateNewDatabase[] = "DaemonWillCreateNewDatabase";
inline constexpr char kDaemonDidCreateNewDatabase[] = "DaemonDidCreateNewDatabase";
inline constexpr char kApplicationsWereMovedToTrash[] = "ApplicationsWereMovedToTrash";
inline constexpr char kTrashWindowDidSelectApplicationsForDeletion[] =
    "TrashWindowDidSelectApplicationsForDeletion";
// The trash window's members.
inline constexpr char kRegisterClient[] = "RegisterClient";
inline constexpr char kAddApplicationWithSourcePathDestinationPath[] =
    "AddApplicationWithSourcePathDestinationPath";
inline constexpr char kVantrelDidLaunch[] = "VantrelDidLaunch";
inline constexpr char kVantrelNotFound[] = "VantrelNotFound";
} // namespace Member

// Keys of one related file in the answers of the related-files queries.
inline constexpr char kPathKey[] = "path";
inline constexpr char kTypeKey[] = "type";
inline constexpr char kRelatedApplicationsKey[] = "relatedApplications";

// The interface of a protocol: kInterfacePrefix + protocol.
QString interfaceName(const QString& protocol);
// The protocol of one of the contract's interfaces; empty for any other name.
QString protocolOfInterface(const QString& interface);

// The query protocol granted to a client that names this callback protocol; empty for
// a name that grants nothing.
QString grantedProtocolForCallbackProtocol(const QString& callbackProtocol);

// The protocol followed by every protocol it extends, nearest first
// (VTRLDaemonQuery_v2 -> v2, VTRLDaemonQuery, VTRLDaemonManagementQuery). Empty for a
// name the contract does not know.
QStringList protocolChain(const QString& protocol);

// Whether a client granted `granted` may use the members of `protocol`.
bool grants(const QString& granted, const QString& protocol);

// One member as the document describes it.
struct Method
{
    QString interface;
    QString name;
    QString inSignature;  // the in arguments' types joined, "" for none
    QString outSignature; // the out arguments' types joined, "" for none
    bool noReply = false; // a one-way call
};

// The functions below read one of the documents (kDaemonDocument unless told), each read
// once; a document the library does not hold is empty.

// The document's text, as built into the library.
QString document(const QString& resource = QString::fromLatin1(kDaemonDocument));

// The members an object of the document serves (the daemon's: kObjectPath or
// kClientObjectPath; the trash window's: kTrashWindowObjectPath), in the document's order;
// empty for any other path.
QList<Method> methods(const QString& objectPath,
                      const QString& resource = QString::fromLatin1(kDaemonDocument));

// One member of an object; nullopt when the object does not serve it. An empty interface
// stands for any of the object's interfaces, as a call may leave its interface out (the
// member names of each object are unique).
std::optional<Method> method(const QString& objectPath, const QString& interface, const QString& member,
                             const QString& resource = QString::fromLatin1(kDaemonDocument));

// The <interface> elements of an object, as an introspection answer lists them.
QString introspection(const QString& objectPath,
                      const QString& resource = QString::fromLatin1(kDaemonDocument));
// The whole answer to an Introspect call on the object: its interfaces and the
// introspection interface itself.
QString introspectionDocument(const QString& objectPath,
                              const QString& resource = QString::fromLatin1(kDaemonDocument));
// A property-list value as the contract's answers carry it: arrays of strings as "as",
// other arrays and maps element by element ("av", "a{sv}"), integers that fit as "i",
// dates as ISO 8601 text; strings, truth values, data and other numbers as they are.
QVariant busValue(const QVariant& value);
// An array of dictionaries ("aa{sv}"), each through busValue().
QVariant dictionaryArray(const QVariantList& dictionaries);

// Whether a message is an Introspect call.
bool isIntrospectCall(const QString& interface, const QString& member);

} // namespace VTRLDaemonContract
