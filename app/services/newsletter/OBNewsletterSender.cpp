/*
 * Turns a filled-in form into a multipart POST and reduces the answer to subscribed or not. send()
 * gets the address, the parts and the request from the static helpers and hands the request to its
 * single connection, keeping the completion until an answer or an error comes back. Both callbacks
 * end in finish(); a success is first stored in the user defaults, where hasSubscribed() reads it.
 */
#include "app/services/newsletter/OBNewsletterSender.h"

#include "core/support/ServiceAddress.h"
#include "platform/plist/Bundle.h"
#include "platform/plist/UserDefaults.h"

#include <QUuid>

OBNewsletterSender::OBNewsletterSender() = default;

OBNewsletterSender::~OBNewsletterSender()
{
    // The connection reports to this object, so a request still running is ended before the
    // members go.
    m_connection.cancel();
}

bool OBNewsletterSender::emailSymbolsIncludedIn(const QString& address)
{
    return address.size() >= 5 && address.contains(u'@') && address.contains(u'.');
}

// "My App" with version "2.1" gives "InAppNewsletter-My_App_2.1". replace() changes a string in
// place, so it works on copies of the arguments.
QString OBNewsletterSender::sourceName(const QString& bundleName, const QString& version)
{
    QString source = QStringLiteral("InAppNewsletter-") + QString(bundleName).replace(u' ', u'_');
    if (!version.isEmpty())
        source += u'_' + QString(version).replace(u' ', u'_');
    return source;
}

QString OBNewsletterSender::sourceName()
{
    const platform::Bundle bundle = platform::Bundle::main();
    return sourceName(
        bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString(),
        bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString());
}

MultipartFormDataAdditions::Parts OBNewsletterSender::formParts(const Form& form, const QString& source)
{
    return {{QStringLiteral("firstname"), form.firstName},
            {QStringLiteral("lastname"), form.lastName},
            {QStringLiteral("email"), form.email},
            {QStringLiteral("source"), source},
            {QStringLiteral("lng"), form.german ? QStringLiteral("de") : QStringLiteral("en")}};
}

VTRLURLRequest OBNewsletterSender::request(const QUrl& url, const MultipartFormDataAdditions::Parts& parts,
                                           const QString& boundary)
{
    VTRLURLRequest request;
    request.URL = url;
    request.HTTPMethod = "POST";
    // The body is split at this boundary and the header below announces it, so both must use the
    // same string or the server cannot find the parts.
    request.HTTPBody = MultipartFormDataAdditions::dataForPOSTWithDictionary(
        parts, {}, boundary, MultipartFormDataAdditions::NumberParts::Omitted);
    request.headerFields = {{"Content-Type", "multipart/form-data; boundary=" + boundary.toUtf8()}};
    request.timeoutInterval = kTimeoutInterval;
    // Left unfollowed so that the 302 itself reaches URLConnectionDidReceiveData(), which counts
    // it as a success.
    request.followRedirects = false;
    request.handlesCookies = false;
    return request;
}

QUrl OBNewsletterSender::subscribeURL()
{
    return VTRLServiceURL(kServerURLEnvironment, kServerURLDefaultsKey, QString::fromLatin1(kSubscribePath));
}

bool OBNewsletterSender::hasSubscribed()
{
    return platform::UserDefaults::standard().boolValue(QString::fromLatin1(kHasSubscribedKey));
}

bool OBNewsletterSender::send(const Form& form, Completion completion)
{
    const QUrl url = subscribeURL();
    // Tested before the completion is stored, so a call refused during a sign-up leaves the
    // completion of the running one in place.
    if (url.isEmpty() || m_connection.isBusy())
        return false;
    // A new random boundary for each request makes it practically impossible that the form's text
    // contains it.
    const QString boundary = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_completion = std::move(completion);
    return m_connection.executeRequest(request(url, formParts(form, sourceName()), boundary));
}

void OBNewsletterSender::URLConnectionDidReceiveData(VTRLURLConnection* connection,
                                                     const std::optional<QByteArray>& data,
                                                     const VTRLURLConnectionContext& context)
{
    (void)data;
    (void)context;
    // The status alone decides; the body of the answer is not looked at.
    const int status = connection->statusCode();
    const bool subscribed = status == 200 || status == 302;
    // Written before finish(), so a completion that asks hasSubscribed() already gets true. A
    // failure writes nothing and leaves an earlier success standing.
    if (subscribed)
        platform::UserDefaults::standard().setValue(QString::fromLatin1(kHasSubscribedKey), true);
    finish(subscribed, status);
}

void OBNewsletterSender::URLConnectionDidFailWithError(VTRLURLConnection* connection,
                                                       const VTRLURLConnectionError& error,
                                                       const VTRLURLConnectionContext& context)
{
    (void)connection;
    (void)error;
    (void)context;
    finish(false, 0);
}

void OBNewsletterSender::finish(bool subscribed, int status)
{
    // The member is emptied before the call, so one completion cannot run twice, and a new one
    // stored during the call is not wiped afterwards.
    if (Completion completion = std::exchange(m_completion, nullptr))
        completion(subscribed, status);
}
