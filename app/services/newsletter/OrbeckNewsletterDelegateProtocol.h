#pragma once

#include <QString>

// What a newsletter sheet tells whoever set itself as its delegate. Every message is
// optional: the defaults do nothing.
class OrbeckNewsletterDelegateProtocol
{
public:
    virtual ~OrbeckNewsletterDelegateProtocol() = default;

    // Shows a notice in place of the sheet's own alert; false when the delegate does not
    // take notices (the sheet then shows its alert).
    virtual bool presentMessage(const QString& message, const QString& title)
    {
        (void)message;
        (void)title;
        return false;
    }
    virtual void didSubscribeToNewsletter() {}
    virtual void didCancelNewsletterSheet() {}
};
