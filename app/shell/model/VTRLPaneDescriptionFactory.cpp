/*
 * Builds the pane tree from rows of literals, in the constructor. A row becomes an object with its
 * texts looked up, is appended to the flat list and is returned, so that the caller can also make
 * it a member of a group or keep it in a field. Flat list, groups and top-level list therefore
 * share the same objects, as comparing by pointer requires. Order matters: members are made before
 * their group, and the containers and languages panes before the free-disk-space group that takes
 * them in again.
 */
#include "app/shell/model/VTRLPaneDescriptionFactory.h"

#include "platform/plist/Bundle.h"

namespace {

// One row of the pane tree: keys of the texts (null: none), the icon and the controller
// class name.
struct PaneRow
{
    // Rows are filled by position and the fields all have one type, so a swapped or missing value
    // still compiles and lands in the wrong field.
    const char* identifier;
    const char* titleKey;
    // The defaults let a row stop early; a nullptr in the middle holds the place of a field left
    // out. The "trash" row has no description, then an icon, and ends there without a controller
    // class.
    const char* descriptionKey = nullptr;
    const char* iconName = nullptr;
    const char* controllerClassName = nullptr;
    const char* selectionDialogTitleKey = nullptr;
    const char* selectionDialogDescriptionKey = nullptr;
};

// A null key answers a null string, which a description reads as "none", and never reaches the
// lookup.
QString text(const char* key)
{
    if (!key)
        return {};
    return platform::Bundle::main().localizedString(QString::fromLatin1(key));
}

// For values used literally and not looked up: identifiers, icon names and class names.
QString plain(const char* value)
{
    return value ? QString::fromLatin1(value) : QString();
}

// Takes the base class, so plain descriptions and groups are filled by the same code.
void fill(VTRLPaneDescription& description, const PaneRow& row)
{
    description.setTitle(text(row.titleKey));
    description.setPaneDescription(text(row.descriptionKey));
    description.setIconName(plain(row.iconName));
    description.setControllerClassName(plain(row.controllerClassName));
    description.setIdentifier(plain(row.identifier));
    description.setSelectionDialogTitle(text(row.selectionDialogTitleKey));
    description.setSelectionDialogDescription(text(row.selectionDialogDescriptionKey));
}

// Each description is appended to the flat list as it is made; a group after its members.
VTRLPaneDescriptionPtr makeDescription(QList<VTRLPaneDescriptionPtr>& flat, const PaneRow& row)
{
    auto description = std::make_shared<VTRLPaneDescription>();
    fill(*description, row);
    flat.append(description);
    return description;
}

// Appends only the group itself, because makeDescription() has already put its members in the flat
// list. For the maintenance group the list grows by "maintenanceScripts", "filesystem",
// "permissions", "spotlight" and then "systemMaintenance".
VTRLPaneDescriptionGroupPtr makeGroup(QList<VTRLPaneDescriptionPtr>& flat, const PaneRow& row,
                                      const QList<VTRLPaneDescriptionPtr>& members)
{
    auto group = std::make_shared<VTRLPaneDescriptionGroup>();
    fill(*group, row);
    group->setPaneDescriptions(members);
    flat.append(group);
    return group;
}

// Named by the "systemMaintenance" and "more" groups. The groups inside "more" name no class, so
// their paneControllerClass() is null.
constexpr char kGroupPaneClass[] = "VTRLPaneHostingPaneController";

} // namespace

VTRLPaneDescriptionFactory::VTRLPaneDescriptionFactory()
{
    buildPaneDescriptions();
}

VTRLPaneDescriptionFactory::~VTRLPaneDescriptionFactory() = default;

void VTRLPaneDescriptionFactory::buildPaneDescriptions()
{
    // A second build would append every description again as a new object, and pointers handed out
    // before would no longer match the fields.
    if (!m_paneDescriptions.isEmpty())
        return;
    auto& flat = m_paneDescriptions;
    // Has no controller class and joins neither a group nor the top-level list; it is reached
    // through the flat list or this field.
    m_trashPaneDescription =
        makeDescription(flat, {"trash", "_TRASH_PANE_TITLE_", nullptr, "NSApplicationIcon"});
    // Kept in a field because buildFreeDiskSpacePaneDescriptionGroup() adds this same object to
    // its members later, so it has to exist before buildMorePaneDescriptionsGroup() runs.
    m_containersPaneDescription =
        makeDescription(flat, {"containers", "_APP_DATA_PANE_TITLE_", "_APP_DATA_PANE_DESCRIPTION_",
                               "AppDataPane.svg", "VTRLAppDataPaneController"});
    // The identifier is "languages", which is what pane paths must use, as in
    // "more.freeDiskSpace.languages". The nullptr before the last key leaves the selection dialog
    // without a title but with a description.
    m_localizationsPaneDescription =
        makeDescription(flat, {"languages", "_LOCALIZATIONS_PANE_TITLE_", "_LOCALIZATIONS_PANE_DESCRIPTION_",
                               "LanguagesPane.svg", "VTRLLanguagesPaneController", nullptr,
                               "_LANGUAGES_SELECTION_DIALOG_DESCRIPRION_"});
    const auto cleanUp = makeDescription(flat, {"cleanUp", "_CLEAN_UP_PANE_TITLE_", nullptr,
                                                "CleanUpPane.svg", "VTRLAutoCleanUpPaneController"});
    const auto applications = makeDescription(
        flat, {"applications", "_APPLICATIONS_PANE_TITLE_", nullptr, "ApplicationsPaneIcon.svg",
               "VTRLApplicationsPaneController", "_APPLICATIONS_PANE_SELECTION_DIALOG_TITLE_",
               "_APPLICATIONS_PANE_SELECTION_DIALOG_DESCRIPRION_"});
    const auto maintenance = buildMaintenancePaneDescriptionGroup();
    // Sets m_morePaneDescriptionGroup, which the next line reads; in the other order the top level
    // would hold a null group. By now the flat list has 33 entries: 5 made above, 5 for
    // maintenance, 8 for extensions, 12 for free disk space, 2 for restore and "more" itself.
    buildMorePaneDescriptionsGroup();
    m_topLevelPaneDescriptions = {cleanUp, applications, maintenance, m_morePaneDescriptionGroup};
}

// Stores nothing in a field of its own: the caller places the returned group in the top-level
// list.
VTRLPaneDescriptionGroupPtr VTRLPaneDescriptionFactory::buildMaintenancePaneDescriptionGroup()
{
    auto& flat = m_paneDescriptions;
    QList<VTRLPaneDescriptionPtr> members;
    members << makeDescription(flat, {"maintenanceScripts", "_MAINTENANCE_SCRIPTS_PANE_TITLE_",
                                      "_MAINTENANCE_SCRIPTS_PANE_DESCRIPTION_", "MaintainceScriptsPane.svg",
                                      "VTRLMaintenanceScriptsPaneController"});
    members << makeDescription(flat,
                               {"filesystem", "_FILESYSTEM_PANE_TITLE_", "_FILESYSTEM_PANE_DESCRIPTION_",
                                "FilesystemPane.svg", "VTRLFilesystemPaneController"});
    members << makeDescription(flat,
                               {"permissions", "_PERMISSIONS_PANE_TITLE_", "_PERMISSIONS_PANE_DESCRIPTION_",
                                "PermissionsPane.svg", "VTRLPermissionsPane"});
    members << makeDescription(flat, {"spotlight", "_SPOTLIGHT_PANE_TITLE_", "_SPOTLIGHT_PANE_DESCRIPTION_",
                                      "SpotlightPane.svg", "VTRLSpotlightPane"});
    return makeGroup(flat,
                     {"systemMaintenance", "_MAINTENANCE_PANE_TITLE_", nullptr, "SystemMaintenancePane.svg",
                      kGroupPaneClass},
                     members);
}

void VTRLPaneDescriptionFactory::buildMorePaneDescriptionsGroup()
{
    // The three groups are made one after another, which fixes their order in the flat list;
    // "more" follows them. Nesting them here is what lets "more.restore.archiveConverter" resolve,
    // one group per component.
    const auto extensions = buildExtensionsPaneDescriptionGroup();
    const auto freeDiskSpace = buildFreeDiskSpacePaneDescriptionGroup();
    const auto restore = buildRestorePaneDescriptionsGroup();
    m_morePaneDescriptionGroup =
        makeGroup(m_paneDescriptions,
                  {"more", "_MORE_PANE_GROUP_TITLE_", nullptr, "MorePaneGroup.svg", kGroupPaneClass},
                  {extensions, freeDiskSpace, restore});
}

VTRLPaneDescriptionGroupPtr VTRLPaneDescriptionFactory::buildExtensionsPaneDescriptionGroup()
{
    auto& flat = m_paneDescriptions;
    // Array order is the member order and the flat list order. Each row passes nullptr for the
    // description, so the icon name lands in its own field.
    const PaneRow rows[] = {
        {"preferencePanes", "_PREFERENCE_PANES_PANE_TITLE_", nullptr, "PreferencePanesPane.svg",
         "VTRLPreferencePanesPaneController"},
        {"fonts", "_FONTS_PANE_TITLE_", nullptr, "FontsPane.svg", "VTRLFontsPane"},
        {"quickTime", "_QUICKTIME_COMPONENTS_PANE_TITLE_", nullptr, "QuickTimeComponentsPane.svg",
         "VTRLQuickTimeComponentsPaneController"},
        {"screenSavers", "_SCREEN_SAVERS_PANE_TITLE_", nullptr, "ScreenSaversPane.svg",
         "VTRLScreenSaversPaneController"},
        {"widgets", "_WIDGETS_PANE_TITLE_", nullptr, "WidgetsPane.svg", "VTRLWidgetsPaneController"},
        {"internetPlugins", "_INTERNET_PLUGINS_TITLE_", nullptr, "InternetPluginsPane.svg",
         "VTRLInternetPluginsPaneController"},
        {"kernelExtensions", "_KERNEL_EXTENSIONS_PANE_TITLE_", nullptr, "KernelExtensionsPane.svg",
         "VTRLKernelExtensionsPaneController"},
    };
    QList<VTRLPaneDescriptionPtr> members;
    for (const PaneRow& row : rows)
        members << makeDescription(flat, row);
    // Without a class name, this group can equal another only by its identifier and members.
    return makeGroup(flat, {"extensions", "_EXTENSIONS_PANE_GROUP_TITLE_"}, members);
}

VTRLPaneDescriptionGroupPtr VTRLPaneDescriptionFactory::buildFreeDiskSpacePaneDescriptionGroup()
{
    auto& flat = m_paneDescriptions;
    QList<VTRLPaneDescriptionPtr> members;
    members << makeDescription(
        flat, {"relics", "_RELICS_PANE_TITLE_", nullptr, "RelicsPane.svg", "VTRLRelicsPaneController"});
    // This pane and the next three are made outside the row table because each is also kept in a
    // field; field and member list hold the same object.
    m_mobileDeviceBackupsPaneDescription =
        makeDescription(flat, {"mobileDeviceBackups", "_MOBILE_DEVICE_BACKUPS_PANE_TITLE_",
                               "_MOBILE_DEVICE_BACKUPS_PANE_DESCRIPTION_", "MobileDeviceBackupsPane.svg",
                               "VTRLMobileDeviceBackupsPaneController"});
    members << m_mobileDeviceBackupsPaneDescription;
    m_mobileDeviceFirmwarePaneDescription =
        makeDescription(flat, {"mobileDeviceFirmware", "_MOBILE_DEVICE_FIRMWARE_PANE_TITLE_",
                               "_MOBILE_DEVICE_FIRMWARE_PANE_DESCRIPTION_", "MobileDeviceFirmwarePane.svg",
                               "VTRLMobileDeviceFirmwarePaneController"});
    members << m_mobileDeviceFirmwarePaneDescription;
    m_logFilesPaneDescription = makeDescription(flat, {"logFiles", "_LOG_FILES_PANE_TITLE_", nullptr,
                                                       "LogFilesPane.svg", "VTRLLogfilesPaneController"});
    members << m_logFilesPaneDescription;
    m_temporaryFilesPaneDescription =
        makeDescription(flat, {"temporaryFiles", "_TEMPORARY_FILES_PANE_TITLE_", nullptr,
                               "TemporaryFilesPane.svg", "VTRLTemporaryFilesPaneController"});
    members << m_temporaryFilesPaneDescription;
    // These panes need no field, so a table and a loop do. Apart from "oldFiles", their
    // identifiers end paths that MountRules.h spells out, such as "more.freeDiskSpace.diskUsage";
    // renaming one here alone would leave its route unresolved.
    const PaneRow rows[] = {
        {"emptyFolders", "_EMPTY_FOLDERS_PANE_TITLE_", nullptr, "EmptyFoldersPane.svg",
         "VTRLEmptyFoldersPaneController", nullptr, "_EMPTY_FOLDERS_SELECTION_DIALOG_DESCRIPRION_"},
        {"duplicateFiles", "_DUPLICATE_FILES_PANE_TITLE_", nullptr, "DuplicateFilesPane.svg",
         "VTRLDuplicateFilesPaneController", nullptr, "_DUPICATE_FILES_SELECTION_DIALOG_DESCRIPRION_"},
        {"oldFiles", "_OLD_FILES_PANE_TITLE_", nullptr, "OldFilesPane.svg", "VTRLOldFilesPaneController"},
        {"universalBinaries", "_UNIVERSAL_BINARIES_PANE_TITLE_", nullptr, "UniversalBinariesPane.svg",
         "VTRLUniversalBinariesPaneController", nullptr, "_UNIVERSAL_BINARIES_SELECTION_DIALOG_DESCRIPRION_"},
        {"diskUsage", "_DISK_USAGE_PANE_TITLE_", nullptr, "DiskUsagePane.svg", "VTRLDiskUsagePaneController",
         nullptr, "_DISK_USAGE_SELECTION_DIALOG_DESCRIPRION_"},
        {"relatedApplications", "_RELATED_APPLICATIONS_PANE_TITLE_", nullptr, "RelatedApplicationsPane.svg",
         "VTRLRelatedApplicationsPaneController", nullptr,
         "_RELATED_APPLICATIONS_SELECTION_DIALOG_DESCRIPRION_"},
    };
    for (const PaneRow& row : rows)
        members << makeDescription(flat, row);
    // The two panes that are also reachable from the top of the tree: the same objects.
    members << m_containersPaneDescription << m_localizationsPaneDescription;
    // The group has 13 members but adds only 12 entries to the flat list, itself included, since
    // the two reused panes are in it already.
    return makeGroup(flat, {"freeDiskSpace", "_FREE_DISK_SPACE_PANE_GROUP_TITLE_"}, members);
}

VTRLPaneDescriptionGroupPtr VTRLPaneDescriptionFactory::buildRestorePaneDescriptionsGroup()
{
    auto& flat = m_paneDescriptions;
    // The reverse of the "languages" row: the selection dialog has a title, and its description is
    // left to the default null.
    const auto archiveConverter = makeDescription(
        flat, {"archiveConverter", "_ARCHIVE_CONVERTER_PANE_TITLE_", "_ARCHIVE_CONVERTER_PANE_DESCRIPTION_",
               "ArchiveConverterPane.svg", "VTRLArchiveConverterPaneController",
               "_ARCHIVE_CONVERTER_PANE_SELECTION_DIALOG_TITLE_"});
    return makeGroup(flat, {"restore", "_RESTORE_PANE_GROUP_TITLE_"}, {archiveConverter});
}
