/*
 * Checks how a backup's record is filled from its property list, including missing, empty,
 * mistyped and broken input. A table pairs the bytes of each list with the expected fields. Every
 * case rewrites the list in one and the same backup folder and asks the controller for that
 * folder's record directly, so no listing has to run and nothing but the list changes between
 * cases.
 */
#include "tests/core/search/ItemFolderTestKit.h"

#include "core/model/VTRLMobileDeviceBackup.h"
#include "core/search/VTRLMobileDeviceBackupsSearchController.h"

#include "platform/plist/PropertyList.h"

#include "tests/support/QtPrinters.h"

#include <QDateTime>
#include <QVariantMap>

#include <optional>

// Each backup's fields come from its Info.plist (XML or binary); the list shows the
// display name with the version, the display name alone, or the folder's name.
TEST_F(ItemFolderSearchTest, TheBackupsDisplayNames)
{
    // A fixed time in UTC, so the comparison does not depend on the machine's time zone.
    const QDateTime date(QDate(2024, 3, 1), QTime(12, 30), Qt::UTC);
    const QVariantMap full{{"Device Name", "Kim's iPad"},
                           {"Display Name", "iPad"},
                           {"Product Version", "17.1"},
                           {"Last Backup Date", date},
                           {"Other", 7}};
    // The variants are copies of the full dictionary with one or two keys changed, so a difference
    // in the result comes from those keys.
    QVariantMap noVersion = full;
    noVersion.remove("Product Version");
    QVariantMap emptyName = full;
    emptyName["Display Name"] = QString();
    // Text in place of a date and a number in place of text: neither may be converted, and the
    // good keys beside them must still be read.
    QVariantMap wrongKinds = full;
    wrongKinds["Last Backup Date"] = "yesterday";
    wrongKinds["Device Name"] = 12;
    QVariantMap nameOnly{{"Display Name", "Phone"}, {"Product Version", QString()}};

    using platform::PropertyList::Format;
    struct Case
    {
        const char* what;
        // An empty array is not the same as nullopt: it writes a file of 0 bytes, where nullopt
        // writes none.
        std::optional<QByteArray> info; // nullopt: no Info.plist
        QString displayName;
        QString deviceName;
        QString deviceDisplayName;
        QString osVersion;
        // False expects an invalid date, whether the key is missing, of the wrong kind or
        // unreadable.
        bool dated;
    };
    // Doubles as the expected display name wherever the list gives no usable one.
    const QString folder = QStringLiteral("0a1b2c");
    const QList<Case> cases = {
        {"both fields", platform::PropertyList::toData(full, Format::Xml), "iPad (17.1)", "Kim's iPad",
         "iPad", "17.1", true},
        {"a binary plist", platform::PropertyList::toData(full, Format::Binary), "iPad (17.1)", "Kim's iPad",
         "iPad", "17.1", true},
        {"no version: the display name alone",
         platform::PropertyList::toData(noVersion, Format::Xml),
         "iPad",
         "Kim's iPad",
         "iPad",
         {},
         true},
        {"an empty version: the display name alone",
         platform::PropertyList::toData(nameOnly, Format::Binary),
         "Phone",
         {},
         "Phone",
         {},
         false},
        {"an empty display name: the folder's, the rest still read",
         platform::PropertyList::toData(emptyName, Format::Xml),
         folder,
         "Kim's iPad",
         {},
         "17.1",
         true},
        {"values of the wrong kind stay null",
         platform::PropertyList::toData(wrongKinds, Format::Binary),
         "iPad (17.1)",
         {},
         "iPad",
         "17.1",
         false},
        {"not a dictionary",
         platform::PropertyList::toData(QVariantList{full}, Format::Xml),
         folder,
         {},
         {},
         {},
         false},
        {"no Info.plist", std::nullopt, folder, {}, {}, {}, false},
        {"an empty Info.plist", QByteArray(), folder, {}, {}, {}, false},
        {"an unparsable Info.plist",
         QByteArray("<?xml version=\"1.0\"?><plist><dict><key>"),
         folder,
         {},
         {},
         {},
         false},
    };
    auto* backups = make<VTRLMobileDeviceBackupsSearchController>();
    // The final "/" makes create build a folder instead of a file.
    const QString backup = create("~/Library/Application Support/MobileSync/Backup/" + folder + "/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's list, which would otherwise still be there in the case
        // without one. In the first case there is nothing to remove, so the result is not checked.
        QFile::remove(backup + "/Info.plist");
        if (c.info)
            tree.writeFile(backup + "/Info.plist", *c.info);
        const std::shared_ptr<VTRLMobileDeviceBackup> item =
            backups->mobileDeviceBackupWithURL(QUrl::fromLocalFile(backup));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->url(), QUrl::fromLocalFile(backup));
        EXPECT_EQ(item->displayName(), c.displayName);
        EXPECT_EQ(item->deviceName(), c.deviceName);
        EXPECT_EQ(item->deviceDisplayName(), c.deviceDisplayName);
        EXPECT_EQ(item->osVersion(), c.osVersion);
        EXPECT_EQ(item->date(), c.dated ? date : QDateTime());
        EXPECT_FALSE(item->modificationDate().isValid());
        // The list is the only file in the folder, so the backup's size is the list's byte count,
        // and 0 when it is missing or empty.
        EXPECT_EQ(item->filesize(), quint64(c.info ? c.info->size() : 0));
    }
}
