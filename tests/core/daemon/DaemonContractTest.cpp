/*
 * Holds the contract between the daemon and its clients against what both ends expect of it. The
 * tests ask Contract for a document, for one member by object path, interface and name, and for
 * the rights a callback protocol gives, then compare the answers with tables written out here. The
 * embedded documents are also compared with the XML files in the source tree, so a stale resource
 * shows up. The tests share no state, and a change to a document needs the matching change in the
 * member table.
 */
#include "core/daemon/VTRLDaemonContract.h"

#include "tests/support/QtPrinters.h"

#include <QFile>

#include <utility>

#include <gtest/gtest.h>

namespace Contract = VTRLDaemonContract;

namespace {

// An empty literal becomes an empty string, which QString compares equal to a null one. That lets
// the tables write "" both for "no arguments" and for "nothing granted".
QString text(const char* s)
{
    return QString::fromLatin1(s);
}

} // namespace

TEST(DaemonContract, BuiltInDocumentsAreTheSourceFiles)
{
    const std::pair<const char*, const char*> cases[] = {
        {Contract::kDaemonDocument, "com.orbecksoftware.VantrelDaemonConnection.xml"},
        {Contract::kTrashWindowDocument, "com.orbecksoftware.TrashWindowConnection.xml"},
    };
    for (const auto& [resource, file] : cases) {
        QFile source(QStringLiteral(VANTREL_SOURCE_DIR "/core/daemon/") + text(file));
        // An assertion, not an expectation: reading a file that did not open yields nothing, and
        // an empty text could match an empty document.
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << file;
        EXPECT_EQ(Contract::document(text(resource)), QString::fromUtf8(source.readAll())) << file;
    }
    // The lookups below leave the document out for the daemon's and the client's objects, so they
    // rest on this default.
    EXPECT_EQ(Contract::document(), Contract::document(text(Contract::kDaemonDocument)));
    EXPECT_TRUE(Contract::document(QStringLiteral(":/daemon/elsewhere.xml")).isEmpty());
}

TEST(DaemonContract, EveryMemberBothEndsUseHasItsArguments)
{
    namespace M = Contract::Member;
    const QString daemon = text(Contract::kObjectPath);
    const QString client = text(Contract::kClientObjectPath);
    const QString window = text(Contract::kTrashWindowObjectPath);
    const QString windowDocument = text(Contract::kTrashWindowDocument);
    struct Case
    {
        QString path;
        const char* protocol;
        const char* member;
        // Signatures use the D-Bus type codes and run together without separators: "ass" is an
        // array of strings followed by one string, and "aa{sv}" is one array of string-to-variant
        // dictionaries.
        const char* in;
        const char* out;
        bool noReply;
        // Last, with a default, so that only the rows of the trash window have to name a document.
        QString document = text(Contract::kDaemonDocument);
    };
    // 15 rows belong to the daemon's object, 5 to the client's and 4 to the window's. Their sum of
    // 24 is compared with the member counts of the documents below, so a member added to a
    // document without a row here fails.
    const Case cases[] = {
        {daemon, Contract::kConnectionEstablishment, M::kCreateProxyForClient, "ss", "s", false},
        {daemon, Contract::kManagementQuery, M::kCreateNewDatabase, "", "", false},
        {daemon, Contract::kManagementQuery, M::kCleanDatabase, "", "", false},
        {daemon, Contract::kManagementQuery, M::kExcludedApplications, "", "as", false},
        {daemon, Contract::kManagementQuery, M::kAddExcludedApplication, "s", "", false},
        {daemon, Contract::kManagementQuery, M::kRemoveExcludedApplication, "s", "", false},
        {daemon, Contract::kManagementQuery, M::kResetExcludedApplications, "", "", false},
        {daemon, Contract::kQuery, M::kFetchAllApplications, "", "as", false},
        {daemon, Contract::kQuery, M::kFetchRelatedFilesOfApplicationAtPath, "s", "aa{sv}", false},
        {daemon, Contract::kQuery, M::kFetchRelatedApplicationsOfFileAtPath, "s", "as", false},
        {daemon, Contract::kQuery, M::kAssignFilesToApplication, "ass", "", false},
        {daemon, Contract::kQueryV2, M::kFetchRelatedFilesOfApplicationAtPathIncludeFileToAppRelations, "sb",
         "v", false},
        {daemon, Contract::kQueryV3, M::kLocation, "", "s", false},
        {daemon, Contract::kQueryV3, M::kInfo, "", "a{sv}", false},
        {client, Contract::kManagementQueryCallback, M::kDaemonWillCleanDatabase, "", "", true},
        {client, Contract::kManagementQueryCallback, M::kDaemonDidCleanDatabase, "", "", true},
        {client, Contract::kManagementQueryCallback, M::kDaemonWillCreateNewDatabase, "", "", true},
        {client, Contract::kManagementQueryCallback, M::kDaemonDidCreateNewDatabase, "", "", true},
        {client, Contract::kQueryCallback, M::kApplicationsWereMovedToTrash, "ay", "", true},
        {daemon, Contract::kTrashWindowClient, M::kTrashWindowDidSelectApplicationsForDeletion, "as", "",
         true},
        {window, Contract::kTrashWindow, M::kRegisterClient, "", "", false, windowDocument},
        {window, Contract::kTrashWindow, M::kAddApplicationWithSourcePathDestinationPath, "ss", "", false,
         windowDocument},
        {window, Contract::kTrashWindow, M::kVantrelDidLaunch, "", "", true, windowDocument},
        {window, Contract::kTrashWindow, M::kVantrelNotFound, "", "", true, windowDocument},
    };
    for (const Case& c : cases) {
        const auto method =
            Contract::method(c.path, Contract::interfaceName(text(c.protocol)), text(c.member), c.document);
        // The result is dereferenced next, so an unknown member has to end the test here.
        ASSERT_TRUE(method) << c.member;
        EXPECT_EQ(method->inSignature, text(c.in)) << c.member;
        EXPECT_EQ(method->outSignature, text(c.out)) << c.member;
        EXPECT_EQ(method->noReply, c.noReply) << c.member;
    }
    // Nothing the ends do not know about, and nothing served by the wrong object.
    EXPECT_EQ(Contract::methods(daemon).size() + Contract::methods(client).size() +
                  Contract::methods(window, windowDocument).size(),
              qsizetype(std::size(cases)));
    // Each document holds its own objects only.
    EXPECT_TRUE(Contract::methods(window).isEmpty());
    EXPECT_TRUE(Contract::methods(daemon, windowDocument).isEmpty());
    // The member exists, but on the daemon's object: the path takes part in the lookup.
    EXPECT_FALSE(Contract::method(client, Contract::interfaceName(text(Contract::kQuery)),
                                  text(M::kFetchAllApplications)));
    EXPECT_TRUE(Contract::methods(QStringLiteral("/elsewhere")).isEmpty());
}

TEST(DaemonContract, CallbackProtocolsGrantTheirQueryProtocols)
{
    struct Case
    {
        const char* callback;
        const char* granted;
        QStringList usable; // protocols a client so granted may use
    };
    // The order carries meaning: each level includes the ones before it, so mid(0, 2) stands for
    // the management query and the plain query, and the third version gets all four.
    const QStringList all{text(Contract::kManagementQuery), text(Contract::kQuery), text(Contract::kQueryV2),
                          text(Contract::kQueryV3)};
    const Case cases[] = {
        {Contract::kManagementQueryCallback, Contract::kManagementQuery, all.mid(0, 1)},
        {Contract::kQueryCallback, Contract::kQuery, all.mid(0, 2)},
        {Contract::kQueryCallbackV2, Contract::kQueryV2, all.mid(0, 3)},
        {Contract::kQueryCallbackV3, Contract::kQueryV3, all},
        {"VTRLDaemonClient", "", {}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        const QString granted = Contract::grantedProtocolForCallbackProtocol(text(c.callback));
        EXPECT_EQ(granted, text(c.granted)) << c.callback;
        // Checking all four protocols catches a grant that is too wide as well as one too narrow.
        // For an empty grant each of them must be refused.
        for (const QString& protocol : all)
            EXPECT_EQ(Contract::grants(granted, protocol), c.usable.contains(protocol))
                << c.callback << " " << protocol.toStdString();
    }
    // A callback protocol is no query protocol, and the establishment is no part of one.
    EXPECT_FALSE(Contract::grants(text(Contract::kQueryCallbackV3), text(Contract::kManagementQuery)));
    EXPECT_FALSE(Contract::grants(text(Contract::kQueryV3), text(Contract::kConnectionEstablishment)));
    // The whole interface name counts: the same last part under another prefix belongs to no
    // protocol.
    EXPECT_EQ(Contract::protocolOfInterface(QStringLiteral("com.orbecksoftware.VTRLDaemonQuery_v2")),
              text(Contract::kQueryV2));
    EXPECT_TRUE(Contract::protocolOfInterface(QStringLiteral("org.example.VTRLDaemonQuery_v2")).isEmpty());
}
