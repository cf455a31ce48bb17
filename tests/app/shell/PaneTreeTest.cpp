// The pane tree, the equality of descriptions, copies, the class registry, pane paths and
// the launch-history rule.
#include "tests/support/QtPrinters.h"

#include "app/shell/model/LaunchHistory.h"
#include "app/shell/model/PanePaths.h"
#include "app/shell/model/VTRLPaneControllerClasses.h"
#include "app/shell/model/VTRLPaneDescriptionFactory.h"
#include "app/shell/pane/VTRLPaneController.h"
#include "platform/plist/Bundle.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

// Builds the pane description tree with a VTRLPaneDescriptionFactory and checks its order,
// sharing, texts and icons, then the rules around it: equality, copying, class lookup, path
// resolving and the launch history. The helpers below make small descriptions by hand and turn
// lists of descriptions into lists of identifiers, so a failed comparison prints names instead of
// pointers. The class registry and the main bundle path are shared by the whole process, so a test
// that changes one holds a scope object that puts it back, even when an ASSERT leaves the test
// early. Several tests index into the lists by position and therefore rely on the creation order
// that the first test fixes.
QStringList identifiers(const QList<VTRLPaneDescriptionPtr>& descriptions)
{
    QStringList result;
    // A null entry becomes the text "<null>" instead of being dereferenced, so a hole in a list
    // shows up at its position in the failure message.
    for (const auto& description : descriptions)
        result << (description ? description->identifier() : QStringLiteral("<null>"));
    return result;
}

// The cast gives null both for a null pointer and for a description that is not a group, and both
// end as an empty list. An empty result therefore does not tell a group without members from a
// plain description; callers that index into the result check its size first.
QList<VTRLPaneDescriptionPtr> membersOf(const VTRLPaneDescriptionPtr& description)
{
    const auto* group = dynamic_cast<const VTRLPaneDescriptionGroup*>(description.get());
    return group ? group->paneDescriptions() : QList<VTRLPaneDescriptionPtr>();
}

// Without a class name the description has nothing to look up in the class registry, so its
// equality rests on the identifier alone.
VTRLPaneDescriptionPtr plain(const QString& identifier, const QString& className = QString())
{
    auto description = std::make_shared<VTRLPaneDescription>();
    description->setIdentifier(identifier);
    description->setControllerClassName(className);
    return description;
}

// The group takes the member pointers as they are given, so one member can stand in two groups at
// once. The equality test uses this to put the same two members into groups of different order.
VTRLPaneDescriptionPtr group(const QString& identifier, const QString& className,
                             const QList<VTRLPaneDescriptionPtr>& members)
{
    auto description = std::make_shared<VTRLPaneDescriptionGroup>();
    description->setIdentifier(identifier);
    description->setControllerClassName(className);
    description->setPaneDescriptions(members);
    return description;
}

// A class registered under a name for the time of a test; nothing is ever made of it here.
struct RegisteredName
{
    // Registration happens in the constructor and removal in the destructor, so the name is known
    // exactly as long as the object lives. The maker returns null, which is enough here because
    // the tests look the class up and compare it but do not create a pane from it.
    explicit RegisteredName(const QString& name) : name(name)
    {
        VTRLPaneControllerClasses::registerClass(VTRLPaneControllerClass(
            name, [](QWidget*, const VTRLPaneDescriptionPtr&) -> VTRLPaneController* { return nullptr; }));
    }
    ~RegisteredName() { VTRLPaneControllerClasses::unregisterClass(name); }
    QString name;
};

} // namespace

TEST(PaneTree, HoldsTheThirtyThreeDescriptionsInCreationOrder)
{
    const VTRLPaneDescriptionFactory factory;
    // The comparison covers the order as well as the content. Other tests depend on it: containers
    // must be at index 1 and languages at index 2 of this list.
    EXPECT_EQ(identifiers(factory.paneDescriptions()), QStringList({"trash",
                                                                    "containers",
                                                                    "languages",
                                                                    "cleanUp",
                                                                    "applications",
                                                                    "maintenanceScripts",
                                                                    "filesystem",
                                                                    "permissions",
                                                                    "spotlight",
                                                                    "systemMaintenance",
                                                                    "preferencePanes",
                                                                    "fonts",
                                                                    "quickTime",
                                                                    "screenSavers",
                                                                    "widgets",
                                                                    "internetPlugins",
                                                                    "kernelExtensions",
                                                                    "extensions",
                                                                    "relics",
                                                                    "mobileDeviceBackups",
                                                                    "mobileDeviceFirmware",
                                                                    "logFiles",
                                                                    "temporaryFiles",
                                                                    "emptyFolders",
                                                                    "duplicateFiles",
                                                                    "oldFiles",
                                                                    "universalBinaries",
                                                                    "diskUsage",
                                                                    "relatedApplications",
                                                                    "freeDiskSpace",
                                                                    "archiveConverter",
                                                                    "restore",
                                                                    "more"}));
    // The positions matter here too: systemMaintenance at index 2 and more at index 3 are fetched
    // by index below and in the test of the two group panes.
    EXPECT_EQ(identifiers(factory.topLevelPaneDescriptions()),
              QStringList({"cleanUp", "applications", "systemMaintenance", "more"}));
    EXPECT_EQ(identifiers(membersOf(factory.morePaneDescriptionGroup())),
              QStringList({"extensions", "freeDiskSpace", "restore"}));
    EXPECT_EQ(identifiers(membersOf(factory.topLevelPaneDescriptions()[2])),
              QStringList({"maintenanceScripts", "filesystem", "permissions", "spotlight"}));
}

TEST(PaneTree, FreeDiskSpaceEndsWithTheFlatListsOwnContainersAndLanguages)
{
    const VTRLPaneDescriptionFactory factory;
    const auto flat = factory.paneDescriptions();
    const auto freeDiskSpace = membersOf(PanePaths::descriptionWithIdentifier("freeDiskSpace", factory));
    // This must be an ASSERT, because the next lines read indexes 11 and 12, which exist only if
    // the group has 13 members.
    ASSERT_EQ(freeDiskSpace.size(), 13);
    // Shared pointers are compared here, not descriptions through isEqual(). Containers and
    // languages must be the same objects in the flat list, in the group and behind the factory's
    // named references; a second description with the same identifier would fail.
    EXPECT_EQ(freeDiskSpace[11], flat[1]);
    EXPECT_EQ(freeDiskSpace[12], flat[2]);
    EXPECT_EQ(factory.containersPaneDescription(), flat[1]);
    EXPECT_EQ(factory.localizationsPaneDescription(), flat[2]);
    // Every description is in the flat list once.
    for (const auto& description : flat)
        EXPECT_EQ(flat.count(description), 1) << description->identifier().toStdString();
}

TEST(PaneTree, NamedReferencesPointIntoTheTree)
{
    const VTRLPaneDescriptionFactory factory;
    // Both sides of the comparison come from the same factory and are compared as pointers, so a
    // reference to a separate description with the right identifier does not pass. The identifier
    // also differs from the method's name in one place: localizationsPaneDescription() is the one
    // called "languages".
    const struct
    {
        VTRLPaneDescriptionPtr reference;
        const char* identifier;
    } cases[] = {
        {factory.mobileDeviceBackupsPaneDescription(), "mobileDeviceBackups"},
        {factory.mobileDeviceFirmwarePaneDescription(), "mobileDeviceFirmware"},
        {factory.logFilesPaneDescription(), "logFiles"},
        {factory.temporaryFilesPaneDescription(), "temporaryFiles"},
        {factory.trashPaneDescription(), "trash"},
        {factory.containersPaneDescription(), "containers"},
        {factory.localizationsPaneDescription(), "languages"},
        {factory.morePaneDescriptionGroup(), "more"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.reference, PanePaths::descriptionWithIdentifier(c.identifier, factory)) << c.identifier;
}

TEST(PaneTree, RowsCarryTheirIconsClassesAndTextsAsTheTableSays)
{
    // Without a string table texts are their keys, so the keys can be read back.
    platform::Bundle::setMainBundlePath(QStringLiteral("/nonexistent"));
    // The guard sets the path back to empty when the test is left, also through the ASSERT in the
    // loop. The path is changed before the factory is made, so the lookups see it whether texts
    // are read at construction or later.
    const auto restore = qScopeGuard([] { platform::Bundle::setMainBundlePath({}); });
    const VTRLPaneDescriptionFactory factory;
    // A nullptr in a row means that the description must have no value in that field at all. The
    // text keys are compared letter for letter with what the factory asked for, so a row has to
    // spell its key exactly as the factory does.
    const struct
    {
        const char* identifier;
        const char* title;
        const char* description;
        const char* icon;
        const char* className;
        const char* dialogTitle;
        const char* dialogDescription;
    } rows[] = {
        {"trash", "_TRASH_PANE_TITLE_", nullptr, "NSApplicationIcon", nullptr, nullptr, nullptr},
        {"languages", "_LOCALIZATIONS_PANE_TITLE_", "_LOCALIZATIONS_PANE_DESCRIPTION_", "LanguagesPane.svg",
         "VTRLLanguagesPaneController", nullptr, "_LANGUAGES_SELECTION_DIALOG_DESCRIPRION_"},
        {"applications", "_APPLICATIONS_PANE_TITLE_", nullptr, "ApplicationsPaneIcon.svg",
         "VTRLApplicationsPaneController", "_APPLICATIONS_PANE_SELECTION_DIALOG_TITLE_",
         "_APPLICATIONS_PANE_SELECTION_DIALOG_DESCRIPRION_"},
        {"maintenanceScripts", "_MAINTENANCE_SCRIPTS_PANE_TITLE_", "_MAINTENANCE_SCRIPTS_PANE_DESCRIPTION_",
         "MaintainceScriptsPane.svg", "VTRLMaintenanceScriptsPaneController", nullptr, nullptr},
        {"permissions", "_PERMISSIONS_PANE_TITLE_", "_PERMISSIONS_PANE_DESCRIPTION_", "PermissionsPane.svg",
         "VTRLPermissionsPane", nullptr, nullptr},
        {"more", "_MORE_PANE_GROUP_TITLE_", nullptr, "MorePaneGroup.svg", "VTRLPaneHostingPaneController",
         nullptr, nullptr},
        {"extensions", "_EXTENSIONS_PANE_GROUP_TITLE_", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"internetPlugins", "_INTERNET_PLUGINS_TITLE_", nullptr, "InternetPluginsPane.svg",
         "VTRLInternetPluginsPaneController", nullptr, nullptr},
        {"logFiles", "_LOG_FILES_PANE_TITLE_", nullptr, "LogFilesPane.svg", "VTRLLogfilesPaneController",
         nullptr, nullptr},
        {"duplicateFiles", "_DUPLICATE_FILES_PANE_TITLE_", nullptr, "DuplicateFilesPane.svg",
         "VTRLDuplicateFilesPaneController", nullptr, "_DUPICATE_FILES_SELECTION_DIALOG_DESCRIPRION_"},
        {"archiveConverter", "_ARCHIVE_CONVERTER_PANE_TITLE_", "_ARCHIVE_CONVERTER_PANE_DESCRIPTION_",
         "ArchiveConverterPane.svg", "VTRLArchiveConverterPaneController",
         "_ARCHIVE_CONVERTER_PANE_SELECTION_DIALOG_TITLE_", nullptr},
    };
    // Turns nullptr into a null QString, not an empty one, so that the expected value matches a
    // field that was never set.
    auto text = [](const char* value) { return value ? QString::fromLatin1(value) : QString(); };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.identifier);
        const auto d = PanePaths::descriptionWithIdentifier(row.identifier, factory);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->title(), text(row.title));
        EXPECT_EQ(d->paneDescription(), text(row.description));
        // QString treats a null and an empty string as equal, so the comparison above passes for
        // both. This line tells them apart: trash, for example, must have a null description and
        // not an empty text.
        EXPECT_EQ(d->paneDescription().isNull(), row.description == nullptr);
        EXPECT_EQ(d->iconName(), text(row.icon));
        EXPECT_EQ(d->controllerClassName(), text(row.className));
        EXPECT_EQ(d->selectionDialogTitle(), text(row.dialogTitle));
        EXPECT_EQ(d->selectionDialogTitle().isNull(), row.dialogTitle == nullptr);
        EXPECT_EQ(d->selectionDialogDescription(), text(row.dialogDescription));
        EXPECT_TRUE(d->alternateIconName().isNull());
    }
}

TEST(PaneTree, TextsComeFromTheApplicationsTableAndEveryKeyIsThere)
{
    platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
    const auto restore = qScopeGuard([] { platform::Bundle::setMainBundlePath({}); });
    const VTRLPaneDescriptionFactory factory;
    // A lookup that finds no text gives back its key, so a whole text of the form
    // _TRASH_PANE_TITLE_ means that the table has no entry for it. The anchors keep a real text
    // that merely contains such a word from matching.
    const QRegularExpression key(QStringLiteral("^_[A-Z_]+_$"));
    for (const auto& d : factory.paneDescriptions()) {
        SCOPED_TRACE(d->identifier().toStdString());
        // Optional texts that a description does not have are null here and do not match the
        // pattern, so they pass. The title is the one text that must be present, which is checked
        // after this loop.
        for (const QString& text :
             {d->title(), d->paneDescription(), d->selectionDialogTitle(), d->selectionDialogDescription()}) {
            EXPECT_FALSE(key.match(text).hasMatch()) << "no text for " << text.toStdString();
        }
        EXPECT_FALSE(d->title().isEmpty());
    }
    // The checks above accept any text that is not a key, so one title is compared with its real
    // wording to show that the application's own table was read.
    EXPECT_EQ(PanePaths::descriptionWithIdentifier("cleanUp", factory)->title(), "Clean Up");
}

TEST(PaneTree, EveryIconOfTheTreeShipsWithTheApplication)
{
    const VTRLPaneDescriptionFactory factory;
    for (const auto& d : factory.paneDescriptions()) {
        // Icon names without this ending are not looked up as files in the bundle. That passes
        // over trash, whose icon is NSApplicationIcon, and the extensions group, which has no icon
        // name.
        if (d->iconName().endsWith(QLatin1String(".svg"))) {
            EXPECT_TRUE(
                QFile::exists(QStringLiteral(VANTREL_APP_BUNDLE "/Contents/Resources/") + d->iconName()))
                << d->iconName().toStdString();
        }
    }
}

TEST(PaneDescription, EqualityFollowsTheClassThenTheIdentifierThenTheMembers)
{
    // Both registrations must last until the loop at the end has run, because isEqual() looks the
    // class up at the time of the comparison. MissingPane is deliberately left out of the
    // registry, so descriptions that name it are compared by identifier.
    const RegisteredName registered("RegisteredPane");
    const RegisteredName groupClass("RegisteredGroupPane");
    const auto a = plain("a", "RegisteredPane");
    const auto b = plain("b", "RegisteredPane");
    const auto unregisteredA = plain("a", "MissingPane");
    const auto unregisteredB = plain("b", "MissingPane");
    const auto noIdentifier = plain(QString(), "MissingPane");
    const auto member1 = plain("m1");
    const auto member2 = plain("m2");
    const auto group12 = group("g", "RegisteredGroupPane", {member1, member2});
    // The members are new objects with the same identifiers as those of group12. They have no
    // class, so m1 matches m1 and m2 matches m2 by identifier, and the groups are equal although
    // their own identifiers "g" and "h" differ.
    const auto otherGroup12 = group("h", "RegisteredGroupPane", {plain("m1"), plain("m2")});
    const auto group21 = group("g", "RegisteredGroupPane", {member2, member1});
    const auto groupShort = group("g", "RegisteredGroupPane", {member1});
    // With a registered class the identifiers do not count: a and b are equal. With MissingPane
    // they decide: "a" against "a" is equal, "a" against "b" is not. A null identifier does not
    // even equal itself. Member lists are compared when both sides are groups, so a group equals a
    // plain description of its class whose identifier is "z".
    const struct
    {
        const char* name;
        VTRLPaneDescriptionPtr receiver;
        VTRLPaneDescriptionPtr argument;
        bool equal;
    } cases[] = {
        {"one registered class, other identifiers", a, b, true},
        {"an unregistered class falls back to the identifier", unregisteredA, plain("a"), true},
        {"an unregistered class, other identifiers", unregisteredA, unregisteredB, false},
        {"a nil identifier equals nothing", noIdentifier, noIdentifier, false},
        {"a nil identifier is not matched", plain("x"), noIdentifier, false},
        {"groups of one class with equal members", group12, otherGroup12, true},
        {"groups whose members differ in order", group12, group21, false},
        {"groups whose member lists differ in length", group12, groupShort, false},
        {"a group and a plain description of its class", group12, plain("z", "RegisteredGroupPane"), true},
        {"no argument", a, nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.receiver->isEqual(c.argument), c.equal) << c.name;
        // The expected result holds in both directions, so each pair is also tried swapped. The
        // row without an argument has to be left out, since a null pointer cannot be the receiver.
        if (c.argument) {
            EXPECT_EQ(c.argument->isEqual(c.receiver), c.equal) << c.name << " (the other way)";
        }
    }
}

TEST(PaneDescription, TheReceiverAsksWhetherTheArgumentsClassExists)
{
    // The class rule looks the argument's class up and compares it with the receiver's
    // name: a receiver without a name falls back to identifiers although the argument's
    // class is registered.
    const RegisteredName registered("RegisteredPane");
    const auto withClass = plain("a", "RegisteredPane");
    const auto withoutClass = plain("b");
    // The argument's class is registered, but the receiver has no class name to match it, so the
    // identifiers "b" and "a" are compared and differ.
    EXPECT_FALSE(withoutClass->isEqual(withClass));
    EXPECT_FALSE(withClass->isEqual(withoutClass));
    // Unregistering the class turns the rule into the identifier rule for both.
    const auto same = plain("c", "OtherPane");
    const auto other = plain("d", "OtherPane");
    EXPECT_FALSE(same->isEqual(other));
    {
        // Registering the name in an inner scope switches the result for the same two objects: "c"
        // and "d" are unequal before, equal inside and unequal again after it. The descriptions
        // therefore must not remember the result of an earlier class lookup.
        const RegisteredName now("OtherPane");
        EXPECT_TRUE(same->isEqual(other));
    }
    EXPECT_FALSE(same->isEqual(other));
}

TEST(PaneTree, SystemMaintenanceAndMoreShareTheirClassButDifferByMembers)
{
    // With this class registered the two groups match by class, so it is their members that must
    // tell them apart: four starting with maintenanceScripts against three starting with
    // extensions.
    const RegisteredName groupPane("VTRLPaneHostingPaneController");
    const VTRLPaneDescriptionFactory factory;
    const auto maintenance = factory.topLevelPaneDescriptions()[2];
    const auto more = factory.topLevelPaneDescriptions()[3];
    EXPECT_FALSE(maintenance->isEqual(more));
    EXPECT_FALSE(more->isEqual(maintenance));
    // A copied group holds the same member objects, so comparing member by member pairs each one
    // with itself and the copy counts as equal.
    EXPECT_TRUE(more->isEqual(more->copy()));
    // The descriptions of unbuilt classes compare by identifier.
    EXPECT_EQ(factory.containersPaneDescription()->paneControllerClass(), nullptr);
    EXPECT_FALSE(factory.containersPaneDescription()->isEqual(factory.localizationsPaneDescription()));
}

TEST(PaneDescription, CopiesKeepEveryFieldAndAGroupCopySharesItsMembers)
{
    // Each field gets a value of its own, so a copy that mixed up two fields, such as the two
    // dialog texts, would fail and not only one that dropped a field.
    auto original = std::make_shared<VTRLPaneDescriptionGroup>();
    original->setTitle("Title");
    original->setIconName("Icon.svg");
    original->setAlternateIconName("Other.svg");
    original->setControllerClassName("SomePane");
    original->setPaneDescription("Text");
    original->setIdentifier("id");
    original->setSelectionDialogTitle("Dialog");
    original->setSelectionDialogDescription("Dialog text");
    const auto member = plain("member");
    original->setPaneDescriptions({member});

    const VTRLPaneDescriptionPtr copy = original->copy();
    ASSERT_NE(copy, original);
    // The copy is held through the base type, so this checks that copying kept the group type and
    // did not reduce it to a plain description.
    EXPECT_TRUE(copy->isGroup());
    EXPECT_EQ(copy->title(), "Title");
    EXPECT_EQ(copy->iconName(), "Icon.svg");
    EXPECT_EQ(copy->alternateIconName(), "Other.svg");
    EXPECT_EQ(copy->controllerClassName(), "SomePane");
    EXPECT_EQ(copy->paneDescription(), "Text");
    EXPECT_EQ(copy->identifier(), "id");
    EXPECT_EQ(copy->selectionDialogTitle(), "Dialog");
    EXPECT_EQ(copy->selectionDialogDescription(), "Dialog text");
    ASSERT_EQ(membersOf(copy).size(), 1);
    // The pointer itself must be the same: copying a group does not copy its members. A later
    // change to a member is therefore seen through the original and the copy alike.
    EXPECT_EQ(membersOf(copy)[0], member);

    const VTRLPaneDescriptionPtr plainCopy = member->copy();
    EXPECT_FALSE(plainCopy->isGroup());
    EXPECT_EQ(plainCopy->identifier(), "member");
    EXPECT_NE(plainCopy, member);
}

TEST(PaneControllerClasses, AnUnregisteredNameHasNoClass)
{
    EXPECT_EQ(plain("x", "VTRLNoSuchPaneController")->paneControllerClass(), nullptr);
    EXPECT_EQ(plain("x")->paneControllerClass(), nullptr);
    const RegisteredName registered("VTRLNoSuchPaneController");
    // The class pointer is looked up while the registration above is in force and is not used
    // after it ends. The two null results before it cover a name nobody registered and a
    // description with no name.
    const VTRLPaneControllerClass* paneClass = plain("x", "VTRLNoSuchPaneController")->paneControllerClass();
    ASSERT_NE(paneClass, nullptr);
    EXPECT_EQ(paneClass->name(), "VTRLNoSuchPaneController");
    // The registration supplied a maker that takes a container and a description but no item, so
    // the class must report that it cannot be created with an item.
    EXPECT_FALSE(paneClass->instancesRespondToInitWithItem());
}

TEST(PanePaths, ResolveComponentByComponent)
{
    const VTRLPaneDescriptionFactory factory;
    // Resolving stops at the first component that does not match and returns what was found so
    // far: "more.bogus" gives just more, and "more..relics" stops at the empty component. The
    // first component may name a description at any depth, as "relics" does, while later ones must
    // be members of the one before. A caller has to compare lengths to learn whether the whole
    // path was resolved.
    const struct
    {
        const char* path;
        QStringList resolved;
    } cases[] = {
        {"applications", {"applications"}},
        {"more.freeDiskSpace.relics", {"more", "freeDiskSpace", "relics"}},
        {"more.bogus", {"more"}},
        {"bogus.x", {}},
        {"applications.x", {"applications"}},
        {"", {}},
        {"more..relics", {"more"}},
        {"more.freeDiskSpace.relics.x", {"more", "freeDiskSpace", "relics"}},
        {"freeDiskSpace.containers", {"freeDiskSpace", "containers"}},
        {"relics", {"relics"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(identifiers(PanePaths::paneDescriptionsForPath(c.path, factory)), c.resolved) << c.path;

    // The short path and the full path must end at the same object, because freeDiskSpace holds
    // the flat list's own containers description and not a second one.
    const auto top = PanePaths::paneDescriptionsForPath("containers", factory);
    const auto deep = PanePaths::paneDescriptionsForPath("more.freeDiskSpace.containers", factory);
    ASSERT_EQ(top.size(), 1);
    ASSERT_EQ(deep.size(), 3);
    EXPECT_EQ(top.last(), deep.last());
}

TEST(LaunchHistory, TheStartedExecutableComesFirstOnce)
{
    const QByteArray self("/opt/Vantrel.app/Contents/MacOS/Vantrel");
    const QByteArray x("/old/Vantrel.app/Contents/MacOS/Vantrel");
    const QByteArray y("/other/Vantrel.app/Contents/MacOS/Vantrel");
    // Occurrences of the started path are removed wherever they stand and one is put in front,
    // while the rest keep their order: {self, x, self, y, self} becomes {self, x, y}. Matching
    // goes by type as well as text, so the same path stored as a QString stays in the list, as
    // does the number 7.
    const struct
    {
        const char* name;
        QVariantList history;
        QVariantList expected;
    } cases[] = {
        {"moved to the front", {x, self, y}, {self, x, y}},
        {"an empty history", {}, {self}},
        {"repeats folded into one", {self, self}, {self}},
        {"repeats anywhere removed", {self, x, self, y, self}, {self, x, y}},
        {"other kinds of entries kept",
         {QString::fromUtf8(self), 7, x},
         {self, QString::fromUtf8(self), 7, x}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LaunchHistory::historyAfterLaunch(c.history, self), c.expected) << c.name;
}
