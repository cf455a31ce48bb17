#include "app/services/newsletter/OBNewsletterSubscription.h"

namespace {

std::function<bool()>& subscribedAnswer()
{
    static std::function<bool()> answer;
    return answer;
}

} // namespace

bool OBNewsletterSubscription::hasAlreadySubscribedToNewsletter()
{
    if (const auto& answer = subscribedAnswer())
        return answer();
    return false;
}

void OBNewsletterSubscription::setHasAlreadySubscribedAnswer(std::function<bool()> answer)
{
    subscribedAnswer() = std::move(answer);
}

void OBNewsletterSubscription::openAsSheet(QWidget* window)
{
    (void)window;
}
