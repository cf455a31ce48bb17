#pragma once

#include <QUrl>

#include <functional>

class OrbeckNewsletterDelegateProtocol;
class QWidget;

// What the menu's newsletter command uses: it names the delegate and the social-network
// page and opens the sign-up sheet on a window. The sheet (a window of the service widget
// library, which the application installs as the sheet opener) keeps itself alive while it
// is open, so the facade may go at once.
class OBNewsletterSubscription
{
public:
    OBNewsletterSubscription() = default;
    virtual ~OBNewsletterSubscription() = default;

    // Whether a sign-up has succeeded on this account (the user default
    // "hasSubscribedToNewsletter"; false when absent).
    static bool hasAlreadySubscribedToNewsletter();
    // Tests answer in its place (an empty function restores the default).
    static void setHasAlreadySubscribedAnswer(std::function<bool()> answer);

    // Opens the sheet for a facade on a window. The application installs the sign-up sheet;
    // with none installed openAsSheet() does nothing.
    using SheetOpener = std::function<void(const OBNewsletterSubscription&, QWidget* window)>;
    static void setSheetOpener(SheetOpener opener);

    // Not owned; must outlive the sheet. Null for none.
    OrbeckNewsletterDelegateProtocol* delegate() const { return m_delegate; }
    void setDelegate(OrbeckNewsletterDelegateProtocol* delegate) { m_delegate = delegate; }

    // The maker's page on a social network that the sheet offers; empty for none.
    QUrl facebookURL() const { return m_facebookURL; }
    void setFacebookURL(const QUrl& url) { m_facebookURL = url; }

    // Shows the sheet on the window.
    virtual void openAsSheet(QWidget* window);

private:
    OrbeckNewsletterDelegateProtocol* m_delegate = nullptr;
    QUrl m_facebookURL;
};
