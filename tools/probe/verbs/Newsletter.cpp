// newsletter: the newsletter sign-up as the sheet sends it, without the sheet: the address
// is checked, the form posted to the newsletter server, and a success remembered as the
// application remembers it.
#include "tools/probe/Probe.h"

#include "app/services/newsletter/OBNewsletterSender.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonObject>

#include <optional>

namespace {

// Consumes its own copy of the arguments option by option, then fills one JSON object as the run
// proceeds. A refused address or an empty server address prints that object with the reason and
// returns before a sender exists, so nothing is posted in those cases.
int runSubscribe(QStringList args)
{
    OBNewsletterSender::Form form;
    std::optional<QString> email;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--german")) {
            form.german = true;
            continue;
        }
        // An option other than --german needs a value after it, so one standing last in the list
        // ends here, whether its name is known or not.
        if (args.isEmpty())
            return probe::usage("newsletter");
        const QString value = args.takeFirst();
        if (option == QLatin1String("--email"))
            email = value;
        else if (option == QLatin1String("--first"))
            form.firstName = value;
        else if (option == QLatin1String("--last"))
            form.lastName = value;
        else
            return probe::usage("newsletter");
    }
    // The optional tells a missing --email from an empty one: `--email ""` passes this test and is
    // left to the address check below.
    if (!email)
        return probe::usage("newsletter");
    form.email = *email;

    QJsonObject object{{QStringLiteral("email"), form.email},
                       {QStringLiteral("source"), OBNewsletterSender::sourceName()},
                       {QStringLiteral("lng"), form.german ? QStringLiteral("de") : QStringLiteral("en")}};
    if (!OBNewsletterSender::emailSymbolsIncludedIn(form.email)) {
        object.insert(QStringLiteral("outcome"), QStringLiteral("invalid address"));
        probe::printJson(object);
        return probe::kFailed;
    }
    if (OBNewsletterSender::subscribeURL().isEmpty()) {
        object.insert(QStringLiteral("outcome"), QStringLiteral("no server address"));
        probe::printJson(object);
        return probe::kFailed;
    }
    OBNewsletterSender sender;
    std::optional<std::pair<bool, int>> outcome;
    sender.send(form, [&outcome](bool subscribed, int status) { outcome = {subscribed, status}; });
    // The callback writes to a local by reference, so the function has to stay here until it has
    // run. Processing events lets the reply arrive, and WaitForMoreEvents sleeps between events. A
    // callback made from inside send() would skip the loop altogether.
    while (!outcome)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    object.insert(QStringLiteral("status"), outcome->second);
    object.insert(QStringLiteral("outcome"),
                  outcome->first ? QStringLiteral("subscribed") : QStringLiteral("failed"));
    // Asked only after the callback, and separately from its result: this is the remembered state,
    // while "outcome" tells how this attempt went.
    object.insert(QStringLiteral("subscribed"), OBNewsletterSender::hasSubscribed());
    probe::printJson(object);
    return outcome->first ? probe::kDone : probe::kFailed;
}

int runNewsletter(const QStringList& arguments)
{
    QStringList args = arguments;
    // The emptiness test must come first, since takeFirst() needs an element. It also removes the
    // word, which leaves runSubscribe() nothing but options.
    if (args.isEmpty() || args.takeFirst() != QLatin1String("subscribe"))
        return probe::usage("newsletter");
    return runSubscribe(args);
}

probe::Registration newsletter{
    "newsletter", "newsletter subscribe --email E [--first F] [--last L] [--german]", &runNewsletter};

} // namespace
