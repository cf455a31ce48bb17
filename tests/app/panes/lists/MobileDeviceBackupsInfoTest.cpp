// What the backups list shows beside a backup's name.
#include "tests/app/fixtures/BatchDeleteFixtures.h"
#include "tests/support/QtPrinters.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/drawing/ValueTransformers.h"
#include "app/panes/lists/VTRLMobileDeviceBackupsInfoValueTransformer.h"
#include "app/panes/lists/VTRLMobileDeviceBackupsPaneController.h"

#include "core/model/VTRLMobileDeviceBackup.h"
#include "core/model/VTRLPath.h"
#include "core/support/VTRLLanguageAuxiliaries.h"

#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

// Feeds model objects to the transformer registered under a class name and matches the text it
// returns. The transformer is looked up by that name rather than constructed, so registration has
// to come first. Size and date are varied independently, giving four backups, and the closing
// checks pass values that are not backups.
TEST(MobileDeviceBackupsInfo, SizeFirstThenTheDateThePlaceholderWithoutASizeAndNilForOtherValues)
{
    BatchDeleteFixtures::ApplicationStrings strings;
    // The expected date is written in US English, so the locale is fixed before the size or a date
    // is formatted. It is a process-wide setting, put back at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    VTRLMobileDeviceBackupsPaneController::registerValueTransformers();
    const auto transform =
        ValueTransformers::named(QStringLiteral("VTRLMobileDeviceBackupsInfoValueTransformer"));
    ASSERT_TRUE(transform) << "reached by its class name";

    const QString placeholder = KitStrings::localizedString(QStringLiteral("_INFO_PLACEHOLDER_"));
    const QString size = VTRLLanguageAuxiliaries::localizedSizeString(5'000'000);
    // 14:07:09 has to come out as 2:07 PM, with the seconds dropped.
    const QDateTime date(QDate(2024, 3, 5), QTime(14, 7, 9));
    // "_TWO_VALUES_FORMAT_" is "%@, %@"; the space before "PM" varies with the locale data.
    const QString dateText = QStringLiteral("Mar 5, 2024 2:07\\sPM");
    struct Case
    {
        const char* name;
        std::optional<quint64> filesize;
        QDateTime date;
        // Literal parts are escaped, while the date part stays raw because its \s has to work as a
        // character class.
        QString expected; // a pattern
    };
    const Case cases[] = {
        {"neither", std::nullopt, QDateTime(), QRegularExpression::escape(placeholder)},
        {"size only", 5'000'000, QDateTime(), QRegularExpression::escape(size)},
        {"date only", std::nullopt, date, QRegularExpression::escape(placeholder) + ", " + dateText},
        {"both", 5'000'000, date, QRegularExpression::escape(size) + ", " + dateText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto backup = std::make_shared<VTRLMobileDeviceBackup>();
        backup->setURL(QUrl::fromLocalFile(
            QStringLiteral("/home/anna/Library/Application Support/MobileSync/Backup/x")));
        backup->setFilesize(c.filesize);
        backup->setDate(c.date);
        const QVariant shown = transform(VTRLModelObject::variant(backup));
        EXPECT_EQ(shown.typeId(), QMetaType::QString);
        // The anchors make the whole text count, so a stray separator after a lone size fails.
        EXPECT_TRUE(QRegularExpression("^" + c.expected + "$").match(shown.toString()).hasMatch())
            << shown.toString().toStdString();
    }

    // A path has a URL and a size too, so the invalid result comes from its type and not from
    // missing data.
    auto path = std::make_shared<VTRLPath>();
    path->setURL(QUrl::fromLocalFile(QStringLiteral("/tmp/file")));
    path->setFilesize(10);
    EXPECT_FALSE(transform(VTRLModelObject::variant(path)).isValid());
    EXPECT_FALSE(transform(QVariant()).isValid());
    EXPECT_FALSE(transform(QStringLiteral("text")).isValid());
    QLocale::setDefault(QLocale::system());
}
