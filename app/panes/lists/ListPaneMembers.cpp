/*
 * Holds the fixed values that set up the list panes built on VTRLListPaneTemplate, one constant
 * row per pane. A pane's constructor takes its row from the matching accessor and hands it to the
 * template base, which receives the pane's names, sort key, transformers, flags and search from
 * there. Rows store functions, not their results, for the search controller and the placeholder's
 * folders, so nothing is looked up until such a function is called. The values go by position, so
 * a new column has to be added at the same place in each row. References and pointers handed out
 * stay valid for the whole run, because the rows have static storage.
 */
#include "app/panes/lists/ListPaneMembers.h"

#include "app/operations/VTRLPathOperationController.h"

#include "core/search/VTRLEmptyFoldersSearchController.h"
#include "core/search/VTRLFontsSearchController.h"
#include "core/search/VTRLInternetPluginsSearchController.h"
#include "core/search/VTRLKernelExtensionsSearchController.h"
#include "core/search/VTRLLogFilesSearchController.h"
#include "core/search/VTRLMobileDeviceBackupsSearchController.h"
#include "core/search/VTRLMobileDeviceFirmwareSearchController.h"
#include "core/search/VTRLPreferencesPaneSearchController.h"
#include "core/search/VTRLQuickTimeComponentsSearchController.h"
#include "core/search/VTRLScreenSaversSearchController.h"
#include "core/search/VTRLTemporaryFilesSearchController.h"
#include "core/search/VTRLWidgetsSearchController.h"

namespace ListPaneMembers {

namespace {

using Template = VTRLListPaneTemplate;

// Gives each search class a function of one common type, so that its address fits the same column
// of a row. For example, searchOf<VTRLFontsSearchController> and
// searchOf<VTRLWidgetsSearchController> are separate functions with the same signature.
template <class T> VTRLPathSearchController* searchOf()
{
    // The caller sees the base type. A pane that needs the concrete search casts back, as
    // VTRLEmptyFoldersPaneController::emptyFoldersSearch() does.
    return VTRLBasePathSearchController::controller<T>();
}

// Wraps the single backups URL in a list, because the placeholder column takes a function that
// returns several URLs. The URL is asked for on each call, not when the row is built.
QList<QUrl> backupsFolders()
{
    return {VTRLMobileDeviceBackupsSearchController::searchDirectoryURL()};
}

// Shared by all the rows, so changing it here changes what deletion does in every list pane.
constexpr int kTrash = VTRLPathOperationController::kMoveToTrashOperation;
// Transformers are named by strings, so a misspelt name still compiles. The rows that sort by
// modification date use this one, and so do the empty folders and kernel extensions rows, which
// sort differently.
constexpr char kModified[] = "VTRLPathSizeAndModificationDateValueTransformer";

// The autosave names are user-defaults keys, spelt as earlier versions stored them.
const Member kEmptyFolders{"EmptyFoldersPane",
                           "emptyFoldersTable",
                           "emptyFoldersController",
                           "",
                           "EmptyFoldersSorting",
                           nullptr,
                           kModified,
                           nullptr,
                           kTrash,
                           Template::NotesDeletions | Template::Proxied,
                           &searchOf<VTRLEmptyFoldersSearchController>,
                           {}};
// The null in the search column means there is no function to call for this row, so code that
// walks rows must test it first. The sort key and the transformer both name the creation date;
// change them together, or the list would be ordered by one date and describe another.
const Member kOldFiles{"OldFilesPane",
                       "oldFIlesTable",
                       "oldFilesController",
                       "_OLD_FILES_PANE_SEARCHING_LABEL_",
                       "OldFilesSorting",
                       "creationDate",
                       "VTRLPathSizeAndCreationDateValueTransformer",
                       nullptr,
                       kTrash,
                       Template::OpensItsOwnWay | Template::SetsItsOwnBar,
                       nullptr,
                       {}};
// Zero flags ask for none of the template's optional behaviour, and the empty braces leave the
// placeholder without a text key or a folder function.
const Member kFonts{"FontsPane",
                    "fontsTable",
                    "fontsController",
                    "_FONTS_PANE_SEARCH_LABEL_",
                    "FontsSorting",
                    "modificationDate",
                    kModified,
                    nullptr,
                    kTrash,
                    0,
                    &searchOf<VTRLFontsSearchController>,
                    {}};
// The sorting name must keep its spelling: under a corrected key, the order a user has already
// saved would no longer be found.
const Member kQuickTimeComponents{"QuickTimeComponentsPane",
                                  "quickTimeComponentsTable",
                                  "quickTimeComponentsController",
                                  "_QUICK_TIME_COMPONENTS_PANE_SEARCH_LABEL_",
                                  "QuickTinmeComponentsSorting",
                                  "modificationDate",
                                  kModified,
                                  nullptr,
                                  kTrash,
                                  Template::NotesDeletions,
                                  &searchOf<VTRLQuickTimeComponentsSearchController>,
                                  {}};
// The last pair joins the placeholder's text key to the function that lists the searched folders.
// The function's address is stored, so the folders are those valid when it is called.
const Member kScreenSavers{
    "ScreenSaversPane",
    "screenSaversTable",
    "screenSaversController",
    "_SCREENSAVERS_PANE_SEARCH_LABEL_",
    "ScreenSaversSorting",
    "modificationDate",
    kModified,
    nullptr,
    kTrash,
    Template::RefusesScreenSaverInUse,
    &searchOf<VTRLScreenSaversSearchController>,
    {"_SCREENSAVERS_PANE_PLACEHOLDER_NO_RESULTS_", &VTRLScreenSaversSearchController::searchDirectoryURLs}};
// Has the same shape as the screen savers row, but with its own in-use flag. The two flags are
// separate bits of one value, so neither pane takes on the other's refusal.
const Member kWidgets{
    "WidgetsPane",
    "widgetsTable",
    "widgetsController",
    "_WIDGETS_PANE_SEARCH_LABEL_",
    "WidgetsSorting",
    "modificationDate",
    kModified,
    nullptr,
    kTrash,
    Template::RefusesWidgetInUse,
    &searchOf<VTRLWidgetsSearchController>,
    {"_WIDGETS_PANE_PLACEHOLDER_NO_RESULTS_", &VTRLWidgetsSearchController::searchDirectoryURLs}};
// Flags and placeholder are independent columns: this row sets no flag but still supplies a text
// and folders for an empty result.
const Member kInternetPlugins{"InternetPluginsPane",
                              "internetPluginsTable",
                              "internetPluginsController",
                              "_INTERNET_PLUGINS_PANE_SEARCH_LABEL_",
                              "InternetPluginsSorting",
                              "modificationDate",
                              kModified,
                              nullptr,
                              kTrash,
                              0,
                              &searchOf<VTRLInternetPluginsSearchController>,
                              {"_INTERNET_PLUGINS_PANE_PLACEHOLDER_NO_RESULTS_",
                               &VTRLInternetPluginsSearchController::searchDirectoryURLs}};
// The date option of the sort popover orders by version.
const Member kKernelExtensions{"KernelExtensionsPane",
                               "kextsTable",
                               "kextsController",
                               "_KERNEL_EXTENSIONS_PANE_SEARCH_LABEL_",
                               "KEXTSSorting",
                               "version",
                               kModified,
                               "VTRLKernelExtensionVersionValueTransformer",
                               kTrash,
                               Template::StartsSearchFirst | Template::VersionColumn,
                               &searchOf<VTRLKernelExtensionsSearchController>,
                               {"_KERNEL_EXTENSIONS_PANE_PLACEHOLDER_NO_RESULTS_",
                                &VTRLKernelExtensionsSearchController::searchDirectoryURLs}};
// The only row with WaitsOnClose. The empty folders pane does the opposite in its own
// willBeClosed(), where it stops its search without waiting.
const Member kPreferencePanes{"PreferencePanesPane",
                              "preferencePanesTable",
                              "preferencePanesController",
                              "_PREFERENCE_PANES_PANE_SEARCH_LABEL_",
                              "PreferencePanesPaneSorting",
                              "modificationDate",
                              kModified,
                              nullptr,
                              kTrash,
                              Template::WaitsOnClose,
                              &searchOf<VTRLPreferencesPaneSearchController>,
                              {"_PREFERENCE_PANES_PANE_PLACEHOLDER_NO_RESULTS_",
                               &VTRLPreferencesPaneSearchController::searchDirectoryURLs}};
// A plain row like those of the fonts and temporary files: no flags, no placeholder values, and
// modification date for both sorting and display.
const Member kLogfiles{"LogfilesPane",
                       "logfilesTable",
                       "logfilesController",
                       "_LOGFILES_PANE_SEARCH_LABEL_",
                       "LogfilesSorting",
                       "modificationDate",
                       kModified,
                       nullptr,
                       kTrash,
                       0,
                       &searchOf<VTRLLogFilesSearchController>,
                       {}};
// Differs from the log files row just in its names and its search, which makes the two a good
// pattern for a further pane without special behaviour.
const Member kTemporaryFiles{"TemporaryFilesPane",
                             "temporaryFilesTable",
                             "temporaryFilesController",
                             "_TEMPORARY_FILES_PANE_SEARCH_LABEL_",
                             "TemporaryFilesSorting",
                             "modificationDate",
                             kModified,
                             nullptr,
                             kTrash,
                             0,
                             &searchOf<VTRLTemporaryFilesSearchController>,
                             {}};
// Sorts by creation date and therefore names the creation date transformer in place of kModified.
// The MobileDevice flag is shared with the backups row, so a change to what it does affects both
// panes.
const Member kMobileDeviceFirmware{"MobileDeviceFirmwarePane",
                                   "firmwareTable",
                                   "firmwareController",
                                   "_MOBILE_DEVICE_FIRMWARE_PANE_SEARCH_LABEL_",
                                   "FirmwareSorting",
                                   "creationDate",
                                   "VTRLPathSizeAndCreationDateValueTransformer",
                                   nullptr,
                                   kTrash,
                                   Template::MobileDevice,
                                   &searchOf<VTRLMobileDeviceFirmwareSearchController>,
                                   {"_MOBILE_DEVICE_FIRMWARE_PANE_PLACEHOLDER_NO_RESULTS_",
                                    &VTRLMobileDeviceFirmwareSearchController::folderURLs}};
// Combines two flags: a test for MobileDevice matches this row and the firmware row, while a test
// for DeviceBackups matches this one alone. The sort key is "date", not a file date, and the row
// has its own transformer. Its folders come through backupsFolders(), since the search offers one
// URL and not a list.
const Member kMobileDeviceBackups{"MobileDeviceBackupsPane",
                                  "backupsTable",
                                  "backupsController",
                                  "_MOBILE_DEVICE_BACKUPS_PANE_SEARCH_LABEL_",
                                  "iOSBackupsSorting",
                                  "date",
                                  "VTRLMobileDeviceBackupsInfoValueTransformer",
                                  nullptr,
                                  kTrash,
                                  Template::MobileDevice | Template::DeviceBackups,
                                  &searchOf<VTRLMobileDeviceBackupsSearchController>,
                                  {"_MOBILE_DEVICE_BACKUPS_PANE_PLACEHOLDER_NO_RESULTS_", &backupsFolders}};

} // namespace

// Like the other accessors, returns the row itself and not a copy, so its address equals the
// matching pointer in all(). Read rows only once static initialisation is over, since the language
// does not fix that order across source files.
const Member& fonts()
{
    return kFonts;
}
const Member& quickTimeComponents()
{
    return kQuickTimeComponents;
}
const Member& screenSavers()
{
    return kScreenSavers;
}
const Member& widgets()
{
    return kWidgets;
}
const Member& internetPlugins()
{
    return kInternetPlugins;
}
// The pane built from this row must also have its version transformer registered under the name
// given there; see VTRLKernelExtensionsPaneController::registerValueTransformers().
const Member& kernelExtensions()
{
    return kKernelExtensions;
}
const Member& preferencePanes()
{
    return kPreferencePanes;
}
const Member& logfiles()
{
    return kLogfiles;
}
const Member& temporaryFiles()
{
    return kTemporaryFiles;
}
const Member& mobileDeviceFirmware()
{
    return kMobileDeviceFirmware;
}
const Member& mobileDeviceBackups()
{
    return kMobileDeviceBackups;
}

const Member& emptyFolders()
{
    return kEmptyFolders;
}

// Callers must expect a null search function in this row.
const Member& oldFiles()
{
    return kOldFiles;
}

// Builds a new list on each call, but its pointers lead to the static rows, so callers may keep
// them and must not delete them.
QList<const Member*> all()
{
    // Eleven of the thirteen rows are listed. A new row does not appear by itself: add it here by
    // hand, at the place that matches the order of the declarations in the header.
    return {&kFonts,           &kQuickTimeComponents,  &kScreenSavers,       &kWidgets,
            &kInternetPlugins, &kKernelExtensions,     &kPreferencePanes,    &kLogfiles,
            &kTemporaryFiles,  &kMobileDeviceFirmware, &kMobileDeviceBackups};
}

} // namespace ListPaneMembers
