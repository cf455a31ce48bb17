#pragma once

#include "app/services/utilities/MultipartFormDataAdditions.h"
#include "core/support/VTRLURLConnection.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

// Posts a newsletter sign-up to the maker's web server and remembers a success. The form
// goes as multipart form data to "<server>/_newsletter/subscribe", without cookies; a
// redirect is not followed: 200 and 302 are a success, any other status or no answer a
// failure. Main thread only.
class OBNewsletterSender : public VTRLURLConnectionDelegate
{
public:
    // Where the server is: the environment variable, else the user default.
    static constexpr char kServerURLEnvironment[] = "VANTREL_NEWSLETTER_URL";
    static constexpr char kServerURLDefaultsKey[] = "OBNewsletterServerURL";
    static constexpr char kSubscribePath[] = "/_newsletter/subscribe";
    static constexpr std::chrono::seconds kTimeoutInterval{60};
    // The user default that is true after a successful sign-up.
    static constexpr char kHasSubscribedKey[] = "hasSubscribedToNewsletter";

    struct Form
    {
        QString firstName;
        QString lastName;
        QString email;
        bool german = false;
    };

    // The outcome: subscribed or not, and the answer's HTTP status (0 when none came).
    using Completion = std::function<void(bool subscribed, int status)>;

    OBNewsletterSender();
    ~OBNewsletterSender() override;

    // At least 5 characters, with an "@" and a ".".
    static bool emailSymbolsIncludedIn(const QString& address);
    // "InAppNewsletter-<name>", then "_<version>" when there is one; spaces become "_".
    static QString sourceName(const QString& bundleName, const QString& version);
    // The same for the running program's main bundle.
    static QString sourceName();
    // The form's parts in the order they are sent.
    static MultipartFormDataAdditions::Parts formParts(const Form& form, const QString& source);
    // The POST of the parts to the address, with the boundary in its content type.
    static VTRLURLRequest request(const QUrl& url, const MultipartFormDataAdditions::Parts& parts,
                                  const QString& boundary);
    // The sign-up address, or an empty URL when no server is set.
    static QUrl subscribeURL();

    static bool hasSubscribed();

    // Sends the form (the address is not checked here). False when no server is set or a
    // sign-up is under way; nothing is sent then and the completion is not called. Otherwise
    // the completion runs once, later, after the flag was stored on a success.
    bool send(const Form& form, Completion completion);
    bool isSending() const { return m_connection.isBusy(); }

    void URLConnectionDidReceiveData(VTRLURLConnection* connection, const std::optional<QByteArray>& data,
                                     const VTRLURLConnectionContext& context) override;
    void URLConnectionDidFailWithError(VTRLURLConnection* connection, const VTRLURLConnectionError& error,
                                       const VTRLURLConnectionContext& context) override;

private:
    void finish(bool subscribed, int status);

    VTRLURLConnection m_connection{this};
    Completion m_completion;
};
