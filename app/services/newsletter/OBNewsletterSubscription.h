#pragma once

#include <QUrl>

#include <functional>

class QWidget;

// The newsletter sign-up sheet.
class OBNewsletterSubscription
{
public:
    OBNewsletterSubscription() = default;
    virtual ~OBNewsletterSubscription() = default;

    // Whether a sign-up has succeeded on this account. False for now.
    static bool hasAlreadySubscribedToNewsletter();
    // Tests answer in its place (an empty function restores the default).
    static void setHasAlreadySubscribedAnswer(std::function<bool()> answer);

    // The maker's page on a social network that the sheet offers; empty for none.
    QUrl facebookURL() const { return m_facebookURL; }
    void setFacebookURL(const QUrl& url) { m_facebookURL = url; }

    // Shows the sheet on the window. Does nothing yet.
    virtual void openAsSheet(QWidget* window);

private:
    QUrl m_facebookURL;
};
