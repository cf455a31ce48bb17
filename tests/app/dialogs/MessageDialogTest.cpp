/*
 * Runs message dialogs modally and checks their layout, their button mask and the way a press
 * reaches the result handler. A test responder receives the running dialog and either copies its
 * geometry into a record or presses its buttons, so it has to be installed before the dialog
 * begins. In the layout tests the record is complete once the modal call returns, and the tests
 * compare records with one another instead of with absolute sizes. In the press test the result
 * comes later, so that test waits for the handler before it checks anything.
 */
#include "app/dialogs/VTRLDialogView.h"
#include "app/dialogs/VTRLDialogWindow.h"
#include "app/dialogs/VTRLMessageDialog.h"
#include "app/kit/bindings/KitStrings.h"
#include "tests/app/fixtures/DialogFixtures.h"
#include "tests/support/WaitUntil.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// What a shown message dialog looked like, in its content view's coordinates.
struct Shown
{
    // The button rectangles are measured against this size, which is how the margins at the right
    // and bottom edges are found.
    QSize content;
    bool confirmVisible = false;
    bool denyVisible = false;
    bool checkBoxVisible = false;
    QRect confirm;
    QRect deny;
    QString confirmTitle;
    QString denyTitle;
    QRect titleLabel;
};

struct MessageSetup
{
    // A bit mask: 1 shows the deny button, 2 the confirm button, and 3 both.
    int buttons = 3;
    bool checkBox = false;
    QString title = QStringLiteral("Remove the application?");
    QString message =
        QStringLiteral("The application and the files that belong to it go to the Trash. You can put "
                       "them back from there until you empty it.");
    QString picture; // a review picture's file name, when one is wanted
};

// Leaves the default texts alone, so that differences between two such dialogs come from the mask
// or the check box and not from the wording.
MessageSetup with(int buttons, bool checkBox, const QString& picture = QString())
{
    MessageSetup setup;
    setup.buttons = buttons;
    setup.checkBox = checkBox;
    setup.picture = picture;
    return setup;
}

// A null string keeps the default text. The test is for null and not for empty, so an empty but
// non-null string would replace the default.
MessageSetup withTexts(const QString& title, const QString& message)
{
    MessageSetup setup;
    if (!title.isNull())
        setup.title = title;
    if (!message.isNull())
        setup.message = message;
    return setup;
}

// Shows a message dialog set up so, looks at it, and closes it with Escape or Return.
Shown show(const MessageSetup& setup)
{
    // The responder fills this by reference while the modal call below is running, which is why
    // each call installs a responder of its own.
    Shown shown;
    VTRLDialog::setTestResponder([&](VTRLDialog& d) {
        // The cast holds because the dialog begun below is created as a message dialog.
        auto& dialog = static_cast<VTRLMessageDialog&>(d);
        // Everything is read while the dialog is up: a child widget reports itself invisible once
        // its window is hidden.
        shown.content = dialog.contentView()->size();
        shown.confirmVisible = dialog.confirmButton()->isVisible();
        shown.denyVisible = dialog.denyButton()->isVisible();
        shown.checkBoxVisible = dialog.checkBox()->isVisible();
        shown.confirm = dialog.confirmButton()->geometry();
        shown.deny = dialog.denyButton()->geometry();
        shown.confirmTitle = dialog.confirmButton()->text();
        shown.denyTitle = dialog.denyButton()->text();
        shown.titleLabel = dialog.titleLabel()->geometry();
        if (!setup.picture.isEmpty()) {
            EXPECT_TRUE(
                dialog.dialogWindow()->grab().save(shellReviewFolder() + QLatin1Char('/') + setup.picture));
        }
        // Closing comes last, after the measurements and the picture, and lets the modal call
        // below return.
        dialog.close();
    });
    auto dialog = VTRLMessageDialog::dialog();
    dialog->setButtons(setup.buttons);
    dialog->setShowCheckBox(setup.checkBox);
    dialog->setCheckBoxTitle(QStringLiteral("Do not ask again"));
    dialog->setTitle(setup.title);
    dialog->setMessage(setup.message);
    dialog->beginModalForWindow(nullptr);
    return shown;
}

TEST(MessageDialog, ButtonsFitTheirTitlesKeepTheirRightEdgesAndFollowTheMask)
{
    DialogFixture fixture;
    // The baseline with both buttons and no check box; the other three are compared with it.
    const Shown both = show(with(3, false));
    const Shown withCheckBox = show(with(3, true, QStringLiteral("message-dialog-check-box.png")));
    const Shown confirmOnly = show(with(2, false, QStringLiteral("message-dialog-mask-2.png")));
    const Shown denyOnly = show(with(1, false, QStringLiteral("message-dialog-mask-1.png")));

    // Default titles, each at least 80 wide, confirm at the right, 12 between them.
    EXPECT_EQ(both.confirmTitle, KitStrings::localizedString(QStringLiteral("_YES_")));
    EXPECT_EQ(both.denyTitle, KitStrings::localizedString(QStringLiteral("_NO_")));
    // Rules out a lookup that just hands back its key, which would let the comparison with the
    // localized string pass without any translation.
    EXPECT_NE(both.confirmTitle, QStringLiteral("_YES_"));
    EXPECT_TRUE(both.confirmVisible && both.denyVisible);
    EXPECT_GE(both.confirm.width(), 80);
    EXPECT_GE(both.deny.width(), 80);
    // With a content width of 420, for example, the right edge is 400; a confirm button 80 wide
    // then starts at 320, and the deny button has to end at 308.
    const int rightEdge = both.content.width() - 20;
    EXPECT_EQ(both.confirm.x() + both.confirm.width(), rightEdge);
    EXPECT_EQ(both.deny.x() + both.deny.width(), both.confirm.x() - 12);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. In a content 200
    // high, a button at y 148 with height 32 has its bottom at 179, and 200 - 179 - 1 gives 20.
    EXPECT_EQ(both.content.height() - both.confirm.bottom() - 1, 20);

    // The check box costs its height.
    EXPECT_TRUE(withCheckBox.checkBoxVisible);
    EXPECT_FALSE(both.checkBoxVisible);
    EXPECT_EQ(withCheckBox.content.height() - both.content.height(), 18);

    // Mask 2: the confirm button alone, in its place.
    EXPECT_TRUE(confirmOnly.confirmVisible);
    EXPECT_FALSE(confirmOnly.denyVisible);
    // Compares the whole rectangle, so hiding the deny button may neither move nor resize the
    // confirm button.
    EXPECT_EQ(confirmOnly.confirm, both.confirm);
    // Mask 1: the deny button alone, its right edge where the confirm button's was.
    EXPECT_FALSE(denyOnly.confirmVisible);
    EXPECT_TRUE(denyOnly.denyVisible);
    EXPECT_EQ(denyOnly.deny.x() + denyOnly.deny.width(), rightEdge);
    // The deny button moves to the right edge but keeps the width that its title gave it.
    EXPECT_EQ(denyOnly.deny.width(), both.deny.width());
}

TEST(MessageDialog, TheTitleWidensAndTheMessageSetsTheHeight)
{
    DialogFixture fixture;
    const Shown usual = show(MessageSetup());
    // The null message keeps the default one, so only the title differs from the usual dialog.
    const Shown longTitle = show(withTexts(QString(40, QLatin1Char('W')), QString()));
    const Shown oneLine = show(withTexts(QString(), QStringLiteral("Sure?")));
    const Shown manyLines =
        show(withTexts(QString(), QStringLiteral("A long sentence of the message that wraps. ").repeated(6)));

    const int grown = longTitle.content.width() - usual.content.width();
    EXPECT_GT(grown, 0);
    // The label has to take up the whole growth, so the margins beside it stay as they were.
    EXPECT_EQ(longTitle.titleLabel.width() - usual.titleLabel.width(), grown);
    // The buttons stay at the right edge of the wider dialog.
    EXPECT_EQ(longTitle.confirm.x() + longTitle.confirm.width(), longTitle.content.width() - 20);

    EXPECT_LT(oneLine.content.height(), usual.content.height());
    EXPECT_GT(manyLines.content.height(), usual.content.height());
    // A short message lowers the dialog but does not make it narrower.
    EXPECT_EQ(oneLine.content.width(), usual.content.width());
}

TEST(MessageDialog, APressedButtonDisablesBothAndReachesTheHandlerAfterTheFade)
{
    DialogFixture fixture;
    // The four cases press each button once by click and once by key, and each way of pressing is
    // tried with and without a ticked check box.
    struct Case
    {
        bool confirm;
        bool viaKey;
        bool tick;
    };
    const Case cases[] = {
        {true, false, true}, {false, false, false}, {true, true, false}, {false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("confirm %1 key %2").arg(c.confirm).arg(c.viaKey).toStdString());
        bool bothDisabled = false;
        VTRLDialog::setTestResponder([&](VTRLDialog& d) {
            auto& dialog = static_cast<VTRLMessageDialog&>(d);
            if (c.tick)
                dialog.checkBox()->click();
            if (c.viaKey) {
                // Return presses the confirm button, Escape the deny button.
                QTest::keyClick(dialog.dialogWindow(), c.confirm ? Qt::Key_Return : Qt::Key_Escape);
            } else {
                (c.confirm ? dialog.confirmButton() : dialog.denyButton())->click();
                // Read right after the click, while the fade is still to come and the handler has
                // not run.
                bothDisabled = !dialog.confirmButton()->isEnabled() && !dialog.denyButton()->isEnabled();
                // A second click during the fade changes nothing.
                dialog.denyButton()->click();
                dialog.confirmButton()->click();
            }
        });
        // Empty until the handler runs, so that a missing call can be told from any result code.
        std::optional<int> result;
        // Starts at a value that neither expected state, 0 or 1, can match.
        int checkBoxStateInHandler = -1;
        auto dialog = VTRLMessageDialog::dialog();
        dialog->setShowCheckBox(true);
        dialog->setTitle(QStringLiteral("Send anonymous statistics?"));
        // The handler takes a plain pointer and so does not own the dialog; the local variable
        // keeps the dialog alive until the wait below is over.
        dialog->beginModalForWindow(nullptr, [&, raw = dialog.get()](int code) {
            result = code;
            checkBoxStateInHandler = raw->checkBoxState();
        });
        // The modal call returns before the handler has run, which is why the result has to be
        // waited for.
        EXPECT_FALSE(result.has_value());
        // Asserted and not just expected, because the checks below read the value out of the
        // optional.
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        // Confirm has to give exactly 1, while deny may give any other code.
        if (c.confirm)
            EXPECT_EQ(*result, 1);
        else
            EXPECT_NE(*result, 1);
        EXPECT_EQ(checkBoxStateInHandler, c.tick ? 1 : 0);
        // The key cases never set this flag, so it is checked for clicks alone.
        if (!c.viaKey) {
            EXPECT_TRUE(bothDisabled);
        }
    }
}

} // namespace
