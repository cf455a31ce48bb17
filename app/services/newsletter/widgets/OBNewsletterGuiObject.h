#pragma once

#include "app/dialogs/VTRLProgressSpinner.h"
#include "app/services/newsletter/OBNewsletterSender.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include <memory>

class OBNewsletterSubscription;
class OrbeckNewsletterDelegateProtocol;

// The newsletter sign-up sheet: first name, last name, e-mail address and language, with
// Subscribe and Cancel (and a button to the maker's social-network page when one was named
// before the sheet was built). Subscribe checks the address and posts the form; a success
// closes the sheet, a failure shows an alert on it and lets the user try again. The object
// keeps itself alive from openAsSheet() until the sheet closes. Main thread only.
class OBNewsletterGuiObject : public QObject, public std::enable_shared_from_this<OBNewsletterGuiObject>
{
    Q_OBJECT
public:
    static constexpr char kStringTable[] = "OBNewsletter";
    static constexpr int kContentWidth = 500;
    // The language pop-up's item tags.
    static constexpr int kEnglishTag = 0;
    static constexpr int kGermanTag = 1;

    static std::shared_ptr<OBNewsletterGuiObject> make();
    // The application's sheet opener: a new sheet for the facade, on the window. The sheet
    // holds itself; the answer lets a caller look at it while it lives.
    static std::weak_ptr<OBNewsletterGuiObject>
    openForSubscription(const OBNewsletterSubscription& subscription, QWidget* window);

    ~OBNewsletterGuiObject() override;

    OrbeckNewsletterDelegateProtocol* delegate() const { return m_delegate; }
    void setDelegate(OrbeckNewsletterDelegateProtocol* delegate) { m_delegate = delegate; }
    QUrl facebookURL() const { return m_facebookURL; }
    void setFacebookURL(const QUrl& url) { m_facebookURL = url; }

    // Builds the sheet once; the social button only when facebookURL() is set by then.
    void createGUI();
    // Shows the sheet window-modally on the window, placed by the dialog host; German is
    // preselected when the locale's name ends in "DE".
    void openAsSheet(QWidget* window);
    bool isOpenAsSheet() const { return m_isOpenAsSheet; }

    // The button actions.
    void ok();
    void cancel();
    void facebookAction();
    // Orders the sheet out and lets go of the object.
    void close();

    // The text of a key of the "OBNewsletter" table.
    static QString localized(const char* key);

    // The sheet and its controls (null before createGUI()).
    QDialog* window() const { return m_window; }
    QLineEdit* firstNameTextField() const { return m_firstNameTextField; }
    QLineEdit* lastNameTextField() const { return m_lastNameTextField; }
    QLineEdit* eMailAddressTextField() const { return m_eMailAddressTextField; }
    QComboBox* languageSelectionPopUp() const { return m_languageSelectionPopUp; }
    QPushButton* okButton() const { return m_okButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* faceBookButton() const { return m_faceBookButton; }
    VTRLProgressSpinner* indicator() const { return m_indicator; }
    // The address of the sign-up under way; empty once an invalid one was refused.
    QString emailString() const { return m_emailString; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OBNewsletterGuiObject() = default;
    // The delegate's notice, else an alert over the application's window.
    void presentAlert(const QString& title, const QString& message);
    void subscriptionEnded(bool subscribed);
    void setControlsEnabled(bool enabled);

    QPointer<QDialog> m_window;
    QPointer<QLineEdit> m_firstNameTextField;
    QPointer<QLineEdit> m_lastNameTextField;
    QPointer<QLineEdit> m_eMailAddressTextField;
    QPointer<QComboBox> m_languageSelectionPopUp;
    QPointer<QPushButton> m_okButton;
    QPointer<QPushButton> m_cancelButton;
    QPointer<QPushButton> m_faceBookButton;
    QPointer<VTRLProgressSpinner> m_indicator;
    OrbeckNewsletterDelegateProtocol* m_delegate = nullptr;
    QUrl m_facebookURL;
    QString m_emailString;
    bool m_isOpenAsSheet = false;
    OBNewsletterSender m_sender;
    std::shared_ptr<OBNewsletterGuiObject> m_selfHold;
};
