// The general pane: the community-service consent and the reset of the warnings.
#include "app/operations/VTRLPathOperationController.h"
#include "app/preferences/VTRLGeneralPreferencePaneController.h"
#include "platform/bus/NotificationCenter.h"
#include "platform/plist/UserDefaults.h"
#include "tests/app/fixtures/DialogFixtures.h"
#include "tests/app/fixtures/PaneTestSeams.h"
#include "tests/support/FixtureTree.h"
#include "tests/support/QtPrinters.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using platform::UserDefaults;

namespace {

const QString kUseKwivo = QStringLiteral("UseKwivo");
// This key and the next are the two that the reset button sets back to false.
const QString kDoNotAsk = QStringLiteral("DoNotAskWhenDeletingFiles");
const QString kAppDataWarningHidden = QStringLiteral("AppDataPaneWarningHidden");

// A home and user defaults of their own, the main window, the panes' test seams, and the
// general pane built as the window's registration builds it.
class GeneralPreferencePaneTest : public ::testing::Test
{
protected:
    GeneralPreferencePaneTest()
    {
        // Comes before update(), so the check box is filled from this test's own defaults and not
        // from those of another test.
        UserDefaults::setStandardDomain(QStringLiteral("com.example.general"));
        pane.setNibName(QStringLiteral("GeneralPreferencePane"));
        // The controls exist only once the nib is loaded, and update() fills them, so these three
        // calls keep this order.
        pane.loadNib();
        pane.update();
    }
    ~GeneralPreferencePaneTest() override { UserDefaults::setStandardDomain(QString()); }

    FixtureTree fx;
    DialogFixture dialogs;
    PaneTestSeams seams;
    int notices = 0;
    // Listens to any sender, so notices posted by the pane and by the test itself both count.
    platform::NotificationObservation observation{QStringLiteral("KwivoUsageDidChange"), nullptr,
                                                  [this](const platform::Notification&) { ++notices; }};
    VTRLGeneralPreferencePaneController pane;
};

} // namespace

TEST_F(GeneralPreferencePaneTest, TheCheckBoxShowsAndWritesTheConsent)
{
    QCheckBox* box = pane.enableKwivoButton();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(box->text().isEmpty());
    // Seeing the raw key would mean that the label's text was not found.
    EXPECT_NE(box->text(), QStringLiteral("_GENERAL_PREFERENCE_PANE_ENABLE_KWIVO_CHECKBOX_LABEL_"));

    // A click stores the consent and announces it once.
    pane.contentView()->show();
    // The click goes near the left edge, on the box itself: the label may end before the middle of
    // a wide widget, and a click beyond it would not toggle.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(UserDefaults::standard().value(kUseKwivo), QVariant(true));
    EXPECT_EQ(notices, 1);

    // A change made elsewhere (the consent dialog, the first-run assistant) shows.
    UserDefaults::standard().setValue(kUseKwivo, false);
    // The notice is posted by hand, as the other places would do it; the pane reads the stored
    // value again when it arrives.
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("KwivoUsageDidChange"));
    EXPECT_FALSE(box->isChecked());
}

TEST_F(GeneralPreferencePaneTest, ResetWarningsStoresNoAndTheBatchDeleteAsksAgain)
{
    // Both start as true, so the false values checked later can only come from the reset.
    for (const QString& key : {kDoNotAsk, kAppDataWarningHidden})
        UserDefaults::standard().setValue(key, true);
    VTRLPathOperationController* batchDelete = seams.batchDelete();
    ASSERT_NE(batchDelete, nullptr);
    const QVariantList items = {QUrl::fromLocalFile(fx.writeFile(fx.homePath(QStringLiteral("old.txt"))))};
    batchDelete->performDeleteOperation(VTRLPathOperationController::kMoveToTrashOperation, items, {});
    ASSERT_EQ(seams.batches().size(), 1);
    // With the stored "do not ask" the batch starts without a confirmation, which is what the
    // second batch is compared with.
    EXPECT_EQ(seams.batches().last().confirmation, nullptr);
    // Ends the first batch before the second is started on the same controller.
    ASSERT_TRUE(seams.completeLastBatch({}));

    QTest::mouseClick(pane.resetWarningsButton(), Qt::LeftButton);
    // The whole dictionary is read because a missing key would also convert to false; contains()
    // shows that false was really stored.
    const QVariantMap stored = UserDefaults::standard().dictionaryRepresentation();
    for (const QString& key : {kDoNotAsk, kAppDataWarningHidden}) {
        ASSERT_TRUE(stored.contains(key)) << key.toStdString();
        // The type is checked too, since a number 0 would pass the conversion to bool.
        EXPECT_EQ(stored.value(key).metaType(), QMetaType::fromType<bool>()) << key.toStdString();
        EXPECT_FALSE(stored.value(key).toBool()) << key.toStdString();
    }

    // Set before the second delete, so that its dialog finds an answer waiting.
    seams.answerDialogs(PaneTestSeams::Button::Deny);
    batchDelete->performDeleteOperation(VTRLPathOperationController::kMoveToTrashOperation, items, {});
    ASSERT_EQ(seams.batches().size(), 2);
    // The same call with the same items now carries a confirmation, so the stored value is read
    // for each delete and not kept from the first.
    EXPECT_NE(seams.batches().last().confirmation, nullptr);
}
