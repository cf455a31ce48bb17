/*
 * Builds and runs the newsletter sign-up sheet, from its hand-placed controls to the alerts that
 * follow the answer. openForSubscription() takes over the facade's settings, and openAsSheet()
 * makes the object hold itself through m_selfHold, so it lives without an outside owner until
 * close() lets go. ok() checks the address, locks the buttons and sends the form;
 * subscriptionEnded() then closes the sheet or unlocks it for another try. Escape and the window's
 * close button arrive in eventFilter() and lead to cancel(), unless the buttons are locked.
 */
#include "app/services/newsletter/widgets/OBNewsletterGuiObject.h"

#include "app/dialogs/VTRLDialogHost.h"
#include "app/dialogs/VTRLMessageDialog.h"
#include "app/dialogs/VTRLProgressSpinner.h"
#include "app/services/newsletter/OBNewsletterSubscription.h"
#include "app/services/newsletter/OrbeckNewsletterDelegateProtocol.h"
#include "core/Classes/Additions/StringAdditions.h"
#include "platform/plist/Bundle.h"
#include "platform/system/Fonts.h"
#include "platform/widgets/Workspace.h"

#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

namespace {

// A frame as the layout is written: from the bottom left of the content, y upwards.
struct Frame
{
    int x, y, width, height;
};

// The rows are laid out bottom-up from a running height: the buttons' margin, then the
// language row, the three field rows and the description, then the top margin.
constexpr int kBottomMargin = 16;
constexpr int kLanguageRow = 54;
constexpr int kRow = 30;
constexpr int kTopMargin = 70;
constexpr int kContentHeight = kBottomMargin + kLanguageRow + 4 * kRow + kTopMargin; // 260

// The y values below follow the row steps: 16 + 54 = 70 is the bottom of the language menu, and 30
// more for each row gives 100, 130, 160 and 190. A row's label starts 2 lower than its field. A
// change to a row height has to be carried into these numbers by hand.
constexpr Frame kIndicatorFrame{24, 24, 24, 24};
constexpr Frame kOkButtonFrame{330, 16, 150, 24};
constexpr Frame kCancelButtonFrame{210, 16, 120, 24};
constexpr Frame kFaceBookButtonFrame{20, 16, 190, 24};
constexpr Frame kLanguageLabelFrame{24, 68, 190, 20};
constexpr Frame kLanguagePopUpFrame{207, 70, 272, 22};
constexpr Frame kEmailLabelFrame{24, 98, 190, 20};
constexpr Frame kEmailFieldFrame{210, 100, 266, 22};
constexpr Frame kLastNameLabelFrame{24, 128, 190, 20};
constexpr Frame kLastNameFieldFrame{210, 130, 266, 22};
constexpr Frame kFirstNameLabelFrame{24, 158, 190, 20};
constexpr Frame kFirstNameFieldFrame{210, 160, 266, 22};
constexpr Frame kDescriptionFrame{24, 190, 476, 50};

constexpr double kButtonFontPoints = 13;

// Turns a bottom-up frame into Qt's top-down geometry: the subscribe button with y 16 and height
// 24 gets its top at 260 - 16 - 24 = 220.
void place(QWidget* widget, const Frame& frame)
{
    widget->setGeometry(frame.x, kContentHeight - frame.y - frame.height, frame.width, frame.height);
}

QLabel* makeLabel(QWidget* parent, const char* key, const Frame& frame)
{
    auto* label = new QLabel(OBNewsletterGuiObject::localized(key), parent);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    place(label, frame);
    return label;
}

QLineEdit* makeField(QWidget* parent, const QLabel* label, const Frame& frame)
{
    auto* field = new QLineEdit(parent);
    // Nothing else ties the separate label to the field, so a screen reader gets the label's text
    // this way.
    field->setAccessibleName(label->text());
    place(field, frame);
    return field;
}

QPushButton* makeButton(QWidget* parent, const char* key, const Frame& frame)
{
    auto* button = new QPushButton(OBNewsletterGuiObject::localized(key), parent);
    button->setFont(platform::systemFont(kButtonFontPoints));
    // Push buttons in a QDialog are auto-default, so one with the focus would take over Return;
    // with this off, Return stays with the button made default in createGUI().
    button->setAutoDefault(false);
    place(button, frame);
    return button;
}

} // namespace

// openAsSheet() calls shared_from_this(), which needs an object already held by a shared_ptr, as
// the one made here is.
std::shared_ptr<OBNewsletterGuiObject> OBNewsletterGuiObject::make()
{
    return std::shared_ptr<OBNewsletterGuiObject>(new OBNewsletterGuiObject);
}

// The settings must be in place before openAsSheet(), because createGUI() makes the page button
// only when there is an address. On return the local reference goes and the object's hold on
// itself keeps it alive; the caller's weak pointer merely watches.
std::weak_ptr<OBNewsletterGuiObject>
OBNewsletterGuiObject::openForSubscription(const OBNewsletterSubscription& subscription, QWidget* window)
{
    const auto gui = make();
    gui->setDelegate(subscription.delegate());
    gui->setFacebookURL(subscription.facebookURL());
    gui->openAsSheet(window);
    return gui;
}

OBNewsletterGuiObject::~OBNewsletterGuiObject()
{
    // Deleted from the event loop, which leaves a running event of the dialog time to finish.
    if (m_window)
        m_window->deleteLater();
}

QString OBNewsletterGuiObject::localized(const char* key)
{
    return platform::Bundle::main().localizedString(QString::fromLatin1(key), QString(),
                                                    QString::fromLatin1(kStringTable));
}

void OBNewsletterGuiObject::createGUI()
{
    if (m_window)
        return;
    auto* window = new QDialog;
    m_window = window;
    window->setObjectName(QStringLiteral("OBNewsletter"));
    window->setFixedSize(kContentWidth, kContentHeight);
    // The filter sees Escape and Close before QDialog does, which would otherwise end the dialog
    // without cancel().
    window->installEventFilter(this);

    m_indicator = new VTRLProgressSpinner(window);
    place(m_indicator, kIndicatorFrame);
    m_indicator->hide();

    m_okButton = makeButton(window, "_NewsletterSubscription_SubscribeButton", kOkButtonFrame);
    m_okButton->setDefault(true); // Return
    connect(m_okButton, &QPushButton::clicked, this, [this] { ok(); });
    m_cancelButton = makeButton(window, "_CANCEL", kCancelButtonFrame); // Escape: eventFilter()
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    if (!m_facebookURL.isEmpty()) {
        m_faceBookButton = makeButton(window, "_VISIT_ON_FACEBOOK", kFaceBookButtonFrame);
        connect(m_faceBookButton, &QPushButton::clicked, this, [this] { facebookAction(); });
    }

    makeLabel(window, "_NewsletterSubscription_LanguageSelectionLabel", kLanguageLabelFrame);
    m_languageSelectionPopUp = new QComboBox(window);
    // Each entry carries its tag as item data, so ok() can read the choice independently of the
    // entry's position and translated text.
    m_languageSelectionPopUp->addItem(localized("_ENGLISH"), kEnglishTag);
    m_languageSelectionPopUp->addItem(localized("_GERMAN"), kGermanTag);
    place(m_languageSelectionPopUp, kLanguagePopUpFrame);

    // Nothing is prefilled: there is no address book to take the user's own card from.
    const QLabel* email = makeLabel(window, "_NewsletterSubscription_EmailLabel", kEmailLabelFrame);
    m_eMailAddressTextField = makeField(window, email, kEmailFieldFrame);
    const QLabel* last = makeLabel(window, "_NewsletterSubscription_LastNameLabel", kLastNameLabelFrame);
    m_lastNameTextField = makeField(window, last, kLastNameFieldFrame);
    const QLabel* first = makeLabel(window, "_NewsletterSubscription_FirstNameLabel", kFirstNameLabelFrame);
    m_firstNameTextField = makeField(window, first, kFirstNameFieldFrame);

    QLabel* description = makeLabel(window, "_NewsletterSubscription_DescriptionLabel", kDescriptionFrame);
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont small = description->font();
    // Shrinks the text in the ratio 11 to 13: a font of 13 points becomes one of 11.
    small.setPointSizeF(small.pointSizeF() * 11 / 13);
    description->setFont(small);

    // Top to bottom as the eye reads.
    QWidget::setTabOrder(m_firstNameTextField, m_lastNameTextField);
    QWidget::setTabOrder(m_lastNameTextField, m_eMailAddressTextField);
    QWidget::setTabOrder(m_eMailAddressTextField, m_languageSelectionPopUp);
}

void OBNewsletterGuiObject::openAsSheet(QWidget* window)
{
    // The object now refers to itself on purpose; close() is what breaks this circle.
    m_selfHold = shared_from_this();
    createGUI();
    // A locale named "de_DE" preselects German; with "en_US" a newly built menu stays on its first
    // entry, English.
    if (QLocale().name().endsWith(QLatin1String("DE")))
        m_languageSelectionPopUp->setCurrentIndex(m_languageSelectionPopUp->findData(kGermanTag));
    m_isOpenAsSheet = true;
    // The sheet belongs to the window: modal for it alone and placed under its bar.
    m_window->setParent(window, m_window->windowFlags() | Qt::Dialog);
    // With no window to belong to, the sheet blocks the whole application instead.
    m_window->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // Placed before it is shown, so the sheet does not jump on screen; without a host its position
    // is left to Qt and the window system.
    if (const VTRLDialogHost* host = VTRLDialogHost::installed())
        host->positionSheet(m_window);
    m_window->show();
    m_firstNameTextField->setFocus();
}

void OBNewsletterGuiObject::ok()
{
    // A copy is kept because the success notice names the address that was sent, while the field
    // stays editable during the sign-up.
    m_emailString = m_eMailAddressTextField->text();
    if (!OBNewsletterSender::emailSymbolsIncludedIn(m_emailString)) {
        m_emailString.clear();
        presentAlert(localized("_EMAIL_INVALID"), localized("_EMAIL_INVALID_INFO"));
        return;
    }
    // Prevents a second sign-up while one runs. The disabled cancel button also tells
    // eventFilter() that Escape and closing have to wait.
    setControlsEnabled(false);
    m_indicator->show();
    m_indicator->startAnimation();
    OBNewsletterSender::Form form;
    form.firstName = m_firstNameTextField->text();
    form.lastName = m_lastNameTextField->text();
    form.email = m_emailString;
    form.german = m_languageSelectionPopUp->currentData().toInt() == kGermanTag;
    // The completion is stored in m_sender, a member of this object; a strong reference in it
    // would make the object keep itself alive.
    const QPointer<OBNewsletterGuiObject> self(this);
    const bool sent = m_sender.send(form, [self](bool subscribed, int) {
        // Outside the network layer's callback: the alert runs a loop of its own.
        QTimer::singleShot(0, self, [self, subscribed] {
            if (self)
                self->subscriptionEnded(subscribed);
        });
    });
    // When send() returns false it does not call the completion, so the failure is reported here,
    // also on a later turn of the event loop.
    if (!sent) // no server to send to
        QTimer::singleShot(0, this, [this] { subscriptionEnded(false); });
}

void OBNewsletterGuiObject::subscriptionEnded(bool subscribed)
{
    const auto hold = shared_from_this(); // through the alert's loop and close()
    if (subscribed) {
        // Without a delegate a success closes the sheet with no notice. With one, the notice comes
        // first, then the delegate's message, then the closing.
        if (m_delegate) {
            presentAlert(localized("_EMAIL_SENT"),
                         StringAdditions::stringWithFormat(localized("_EMAIL_SENT_INFO"), {m_emailString}));
            m_delegate->didSubscribeToNewsletter();
        }
        close();
        return;
    }
    m_indicator->stopAnimation();
    m_indicator->hide();
    // This alert does not go through presentAlert(): the delegate is not asked to show it, and it
    // is modal for the sheet.
    auto alert = VTRLMessageDialog::dialog();
    alert->setButtons(VTRLMessageDialog::kConfirmButton);
    alert->setConfirmButtonTitle(localized("_OK"));
    alert->setTitle(localized("_NewsletterSubscription_SubscriptionFailedMessage"));
    alert->setMessage(localized("_NewsletterSubscription_SubscriptionFailedInformative"));
    // Unlocked before the alert starts. The fields still hold what was typed, so another try needs
    // only a new press of the button.
    setControlsEnabled(true);
    alert->beginModalForWindow(m_window);
}

void OBNewsletterGuiObject::cancel()
{
    if (m_delegate)
        m_delegate->didCancelNewsletterSheet();
    close();
}

void OBNewsletterGuiObject::facebookAction()
{
    // A setting names the page: only web addresses are handed to the desktop.
    const QString scheme = m_facebookURL.scheme().toLower();
    // An address with another scheme, such as "file", is dropped without a message.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        platform::Workspace::openURL(m_facebookURL);
}

// Hides the sheet and gives up the object's own reference. That reference moves into a zero timer,
// so the destructor can run from the event loop at the earliest, not under the method that called
// this. A second call finds m_selfHold empty and starts no timer.
void OBNewsletterGuiObject::close()
{
    if (m_window) {
        // Removed first, so no later event of the hidden window can start another cancel().
        m_window->removeEventFilter(this);
        m_window->hide();
    }
    m_isOpenAsSheet = false;
    // Let go once the caller's stack has unwound.
    if (auto hold = std::exchange(m_selfHold, nullptr))
        QTimer::singleShot(0, [hold] {});
}

bool OBNewsletterGuiObject::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            if (m_cancelButton->isEnabled())
                cancel();
            // Consumed even while the button is disabled; passed on, Escape would make QDialog
            // reject and hide itself during a sign-up.
            return true;
        }
        if (event->type() == QEvent::Close) {
            // Closed by the window's own button: the sheet ends as with Cancel, unless a
            // sign-up is under way.
            if (m_cancelButton->isEnabled())
                QTimer::singleShot(0, this, [this] { cancel(); });
            // The window never closes by itself: when cancelling is allowed, the timer's cancel()
            // hides it through close().
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void OBNewsletterGuiObject::presentAlert(const QString& title, const QString& message)
{
    // The order changes here: presentMessage() takes the message first and the title second.
    if (m_delegate && m_delegate->presentMessage(message, title))
        return;
    auto alert = VTRLMessageDialog::dialog();
    alert->setButtons(VTRLMessageDialog::kConfirmButton);
    alert->setConfirmButtonTitle(localized("_OK"));
    alert->setTitle(title);
    alert->setMessage(message);
    alert->beginModalForWindow(nullptr);
}

// Only the two buttons are switched; the text fields and the language menu stay usable throughout.
void OBNewsletterGuiObject::setControlsEnabled(bool enabled)
{
    m_okButton->setEnabled(enabled);
    m_cancelButton->setEnabled(enabled);
}
