/*
 * Passes the newsletter menu's question and its request for the sheet on to two replaceable
 * functions kept for the whole process, with the stored user default as the answer when no
 * function is set.
 */
#include "app/services/newsletter/OBNewsletterSubscription.h"

#include "app/services/newsletter/OBNewsletterSender.h"

namespace {

// Created on first use, so it exists however early a setter is called.
std::function<bool()>& subscribedAnswer()
{
    static std::function<bool()> answer;
    return answer;
}

OBNewsletterSubscription::SheetOpener& sheetOpener()
{
    static OBNewsletterSubscription::SheetOpener opener;
    return opener;
}

} // namespace

bool OBNewsletterSubscription::hasAlreadySubscribedToNewsletter()
{
    if (const auto& answer = subscribedAnswer())
        return answer();
    return OBNewsletterSender::hasSubscribed();
}

void OBNewsletterSubscription::setHasAlreadySubscribedAnswer(std::function<bool()> answer)
{
    subscribedAnswer() = std::move(answer);
}

void OBNewsletterSubscription::setSheetOpener(SheetOpener opener)
{
    sheetOpener() = std::move(opener);
}

void OBNewsletterSubscription::openAsSheet(QWidget* window)
{
    if (const SheetOpener& opener = sheetOpener())
        opener(*this, window);
}
